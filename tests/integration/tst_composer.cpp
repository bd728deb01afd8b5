// The message box over a signed-in store and the local service: suggestions and what sending
// makes of the text, a failed send putting things back where they belong, drafts per channel
// and across a restart, the refusals before sending, and the keys that leave the field.
#include "composer.h"
#include "mirror_fixture.h"
#include "prefs/prefs.h"

#include <QSignalSpy>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

namespace {

// What the field would report after the user typed `text` with the caret at its end.
void type(Composer &composer, const QString &text)
{
    const auto end = static_cast<int>(text.size());
    composer.edited(text, end, end, end);
}

// The newest message of the channel on the service.
const devserver::Message *newestOnService(DemoService &service, const QString &channel)
{
    const auto &messages = service.channel(channel).messages;
    return messages.empty() ? nullptr : &messages.back();
}

} // namespace

class TestComposer : public QObject {
    Q_OBJECT

    DemoService m_service;
    std::unique_ptr<Mirror> m_mirror;
    qint64 m_general = 0;
    qint64 m_news = 0;

    std::unique_ptr<Composer> open(qint64 channelId)
    {
        auto composer = std::make_unique<Composer>();
        composer->setState(m_mirror->state.get());
        composer->setChannelId(channelId);
        return composer;
    }

    devserver::FaultRule failSend(qint64 channelId, int delayMs = 0)
    {
        devserver::FaultRule rule;
        rule.method = "POST";
        rule.path =
            QRegularExpression(QStringLiteral("^/api/channels/%1/messages$").arg(channelId));
        rule.status = 500;
        rule.body = R"({"message":"Сбой на сервере"})";
        rule.delayMs = delayMs;
        return rule;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_general = m_service.channel(QStringLiteral("общий")).id;
        m_news = m_service.channel(QStringLiteral("новости")).id;
    }

    void init()
    {
        m_mirror = std::make_unique<Mirror>();
        QVERIFY(m_mirror->open(m_service, QStringLiteral("anna")));
    }

    void cleanup()
    {
        m_service.server.clearFaults();
        m_mirror.reset();
    }

    // "@" lists members without the user; ":" with two letters lists the server's emoji first;
    // a finished standard shortcode turns into its emoji; the chosen member and the custom
    // emoji leave as tokens, and the draft goes once the message is out.
    void sendEncodesMentionsAndEmoji()
    {
        auto composer = open(m_general);
        QSignalSpy sent(composer.get(), &Composer::sent);
        QSignalSpy replaced(composer.get(), &Composer::fieldReplaced);

        type(*composer, QStringLiteral("@бор"));
        QCOMPARE(composer->suggestionsTitle(), QStringLiteral("УЧАСТНИКИ"));
        QCOMPARE(composer->suggestions()->rowCount(), 1);
        QCOMPARE(composer->suggestions()->index(0, 0).data(Qt::UserRole + 2).toString(),
                 QStringLiteral("Борис Петров"));
        type(*composer, QStringLiteral("@"));
        const int everyone = composer->suggestions()->rowCount();
        QVERIFY(everyone >= 5);
        for (int row = 0; row < everyone; ++row)
            QVERIFY(composer->suggestions()->index(row, 0).data(Qt::UserRole + 2).toString() !=
                    QStringLiteral("Анна Смирнова"));
        type(*composer, QStringLiteral("@бор"));
        composer->applySuggestion(0);
        QCOMPARE(composer->text(), QStringLiteral("@Борис Петров "));
        QCOMPARE(replaced.last().at(0).toString(), composer->text());
        QCOMPARE(replaced.last().at(1).toInt(), 14);
        QCOMPARE(composer->suggestions()->rowCount(), 0);

        type(*composer, composer->text() + QStringLiteral("гляди :o"));
        QCOMPARE(composer->suggestions()->rowCount(), 0);
        type(*composer, composer->text() + QStringLiteral("r"));
        QCOMPARE(composer->suggestionsTitle(), QStringLiteral("ЭМОДЗИ"));
        QCOMPARE(composer->suggestions()->index(0, 0).data(Qt::UserRole + 2).toString(),
                 QStringLiteral(":orvell_party:"));
        QCOMPARE(composer->suggestions()->index(1, 0).data(Qt::UserRole + 2).toString(),
                 QStringLiteral(":orvell_cool:"));
        QVERIFY(composer->suggestions()->rowCount() <= Composer::kMaxSuggestions);
        composer->applySuggestion(0);
        QCOMPARE(composer->text(), QStringLiteral("@Борис Петров гляди :orvell_party: "));

        type(*composer, composer->text() + QStringLiteral(":smile:"));
        QCOMPARE(composer->text(), QStringLiteral("@Борис Петров гляди :orvell_party: 😄"));
        QTest::qWait(Composer::kDraftDelayMs + 100);
        QVERIFY(m_mirror->prefs->draft(m_general));

        composer->send();
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 10'000);
        QCOMPARE(composer->text(), QString());
        const devserver::Message *out = newestOnService(m_service, QStringLiteral("общий"));
        QVERIFY(out);
        const qint64 boris = m_service.userId(QStringLiteral("boris"));
        QString party;
        for (const devserver::Emoji &emoji :
             m_service.guild(QStringLiteral("Орвелл Клуб")).emojis) {
            if (emoji.name == QLatin1String("orvell_party"))
                party = QStringLiteral("<:orvell_party:%1>").arg(emoji.fileId);
        }
        QCOMPARE(out->content, QStringLiteral("<@%1> гляди %2 😄").arg(boris).arg(party));
        QTRY_VERIFY_WITH_TIMEOUT(!m_mirror->prefs->draft(m_general), Composer::kDraftDelayMs * 3);
        QVERIFY(composer->mentions().isEmpty());
    }

    // A failed send puts the text and files back in its own channel: in the field when still
    // shown, otherwise in that channel's draft and queue for the user's return.
    void failedSendRestoresWhereItBelongs()
    {
        auto composer = open(m_general);
        QSignalSpy notices(composer.get(), &Composer::notice);
        m_service.server.addFault(failSend(m_general));
        type(*composer, QStringLiteral("не дойдёт"));
        composer->send();
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10'000);
        QCOMPARE(notices.last().at(0).toString(),
                 QStringLiteral("Не удалось отправить: Сбой на сервере"));
        QCOMPARE(composer->text(), QStringLiteral("не дойдёт"));
        QVERIFY(!composer->sending());

        // Moved on while the answer was on its way.
        m_service.server.addFault(failSend(m_general, 300));
        composer->queue()->addFiles({{QStringLiteral("заметка.txt"), QByteArray("текст")}});
        QTRY_VERIFY_WITH_TIMEOUT(!composer->queue()->anyUploading(), 10'000);
        QCOMPARE(composer->queue()->readyIds().size(), 1);
        composer->send();
        QTRY_VERIFY(composer->sending());
        composer->setChannelId(m_news);
        type(*composer, QStringLiteral("другое"));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 10'000);
        QCOMPARE(composer->text(), QStringLiteral("другое"));
        QCOMPARE(composer->queue()->count(), 0);
        composer->setChannelId(m_general);
        QCOMPARE(composer->text(), QStringLiteral("не дойдёт"));
        QCOMPARE(composer->queue()->count(), 1);
        QCOMPARE(composer->queue()->readyIds().size(), 1);
    }

    // A draft follows its channel, survives a new composer (a restart) with its mentions, and a
    // blank text removes it; files do not follow the user to another channel.
    void draftsFollowTheChannel()
    {
        {
            auto composer = open(m_general);
            type(*composer, QStringLiteral("@бор"));
            composer->applySuggestion(0);
            type(*composer, composer->text() + QStringLiteral("черновик"));
            composer->queue()->addFiles({{QStringLiteral("a.txt"), QByteArray("a")}});
            composer->setChannelId(m_news);
            QCOMPARE(composer->text(), QString());
            QCOMPARE(composer->queue()->count(), 0);
            QVERIFY(composer->mentions().isEmpty());
            type(*composer, QStringLiteral("в новостях"));
        } // closed with the save still due: saved at once
        QCOMPARE(composer::parseDraft(*m_mirror->prefs->draft(m_news))->text,
                 QStringLiteral("в новостях"));

        auto restarted = open(m_general);
        QCOMPARE(restarted->text(), QStringLiteral("@Борис Петров черновик"));
        QCOMPARE(restarted->mentions().value(QStringLiteral("Борис Петров")),
                 m_service.userId(QStringLiteral("boris")));
        type(*restarted, QStringLiteral("   "));
        QTRY_VERIFY_WITH_TIMEOUT(!m_mirror->prefs->draft(m_general), Composer::kDraftDelayMs * 3);

        m_mirror->prefs->setDraft(m_news, QStringLiteral("{не json"));
        restarted->setChannelId(m_news);
        QCOMPARE(restarted->text(), QString());
    }

    // Nothing leaves while a file uploads, past 4000 code units (mentions counted as tokens),
    // or during a slow-mode wait, whose countdown the chip and the hint show.
    void refusalsBeforeSending()
    {
        auto composer = open(m_general);
        QSignalSpy notices(composer.get(), &Composer::notice);
        QSignalSpy sent(composer.get(), &Composer::sent);

        devserver::FaultRule slowUpload;
        slowUpload.method = "POST";
        slowUpload.path = QRegularExpression(QStringLiteral("^/api/upload"));
        slowUpload.delayMs = 1500;
        m_service.server.addFault(slowUpload);
        composer->queue()->addFiles({{QStringLiteral("b.txt"), QByteArray("b")}});
        type(*composer, QStringLiteral("подпись"));
        composer->send();
        QCOMPARE(notices.last().at(0).toString(),
                 QStringLiteral("Дождитесь окончания загрузки файлов"));
        composer->queue()->remove(0);

        type(*composer, QString(4001, QLatin1Char('x')));
        composer->send();
        QCOMPARE(notices.last().at(0).toString(),
                 QStringLiteral("Сообщение длиннее 4000 символов"));
        type(*composer, QStringLiteral("@бор"));
        composer->applySuggestion(0);
        type(*composer, composer->text() + QString(3990, QLatin1Char('x')));
        QVERIFY(composer->text().size() <= 4010);
        composer->send();
        QCOMPARE(notices.last().at(0).toString(),
                 QStringLiteral("Сообщение длиннее 4000 символов"));
        type(*composer, QString(4000, QLatin1Char('y')));
        composer->send();
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 10'000);

        // Slow mode binds a plain member.
        m_service.channel(QStringLiteral("новости")).slowmodeSeconds = 30;
        const auto restore = qScopeGuard(
            [this] { m_service.channel(QStringLiteral("новости")).slowmodeSeconds = 0; });
        Mirror grisha;
        QVERIFY(grisha.open(m_service, QStringLiteral("grisha")));
        Composer slow;
        slow.setState(grisha.state.get());
        slow.setChannelId(m_news);
        QSignalSpy slowNotices(&slow, &Composer::notice);
        QSignalSpy slowSent(&slow, &Composer::sent);
        QVERIFY(slow.slowmodeShown());
        QCOMPARE(slow.slowmodeTip(), QStringLiteral("Медленный режим: одно сообщение в 30 с"));
        QCOMPARE(slow.placeholder(), QStringLiteral("Написать в #новости"));
        type(slow, QStringLiteral("первое"));
        slow.send();
        QTRY_COMPARE_WITH_TIMEOUT(slowSent.size(), 1, 10'000);
        QTRY_VERIFY(!slow.slowmodeCountdownText().isEmpty());
        QCOMPARE(slow.placeholder(), QStringLiteral("Медленный режим — подождите"));
        type(slow, QStringLiteral("второе"));
        slow.send();
        QCOMPARE(slowNotices.size(), 1);
        QVERIFY(slowNotices.last().at(0).toString().startsWith(
            QStringLiteral("Медленный режим: следующее сообщение через 0:")));
        QCOMPARE(slow.text(), QStringLiteral("второе"));
    }

    // Up in an empty field edits the last own message; Escape closes the suggestions first and
    // cancels the reply on the next press; Enter applies a suggestion instead of sending.
    void keysThatLeaveTheField()
    {
        auto composer = open(m_general);
        QSignalSpy editLast(composer.get(), &Composer::editLast);
        QSignalSpy cancelReply(composer.get(), &Composer::cancelReply);
        QSignalSpy sent(composer.get(), &Composer::sent);

        QVERIFY(composer->key(Qt::Key_Up, Qt::NoModifier, false));
        QCOMPARE(editLast.size(), 1);
        type(*composer, QStringLiteral("текст"));
        QVERIFY(!composer->key(Qt::Key_Up, Qt::NoModifier, false));
        QCOMPARE(editLast.size(), 1);

        composer->setReplyToId(1);
        type(*composer, QStringLiteral("@"));
        QVERIFY(composer->suggestions()->rowCount() > 1);
        QVERIFY(composer->key(Qt::Key_Down, Qt::NoModifier, false));
        QCOMPARE(composer->selected(), 1);
        QVERIFY(composer->key(Qt::Key_Up, Qt::NoModifier, true));
        QVERIFY(composer->key(Qt::Key_Up, Qt::NoModifier, false));
        QCOMPARE(composer->selected(), composer->suggestions()->rowCount() - 1);
        QVERIFY(composer->key(Qt::Key_Escape, Qt::NoModifier, false));
        QCOMPARE(composer->suggestions()->rowCount(), 0);
        QCOMPARE(cancelReply.size(), 0);
        QVERIFY(composer->key(Qt::Key_Escape, Qt::NoModifier, false));
        QCOMPARE(cancelReply.size(), 1);

        type(*composer, QStringLiteral("@бор"));
        QVERIFY(composer->key(Qt::Key_Return, Qt::NoModifier, false));
        QCOMPARE(composer->text(), QStringLiteral("@Борис Петров "));
        QVERIFY(!composer->key(Qt::Key_Return, Qt::ShiftModifier, false));
        QCOMPARE(sent.size(), 0);
    }
};

QTEST_MAIN(TestComposer)
#include "tst_composer.moc"
