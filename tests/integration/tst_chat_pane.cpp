// One open conversation pane over a signed-in store: the new-messages bar and divider, the
// count of messages that arrive while the reader is away, paging back to the first new message,
// the typing line, and a history the store replaces.
#include "chat_format.h"
#include "chat_pane.h"
#include "mirror_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

namespace {

QJsonObject messageEvent(qint64 id, qint64 channelId, qint64 authorId, const QString &text)
{
    return eventOf("message_create",
                   {{"message", QJsonObject{{"id", QJsonValue(id)},
                                            {"channelId", QJsonValue(channelId)},
                                            {"author", QJsonObject{{"id", QJsonValue(authorId)},
                                                                   {"username", "boris"},
                                                                   {"displayName", "Борис"},
                                                                   {"avatarColor", 1}}},
                                            {"content", text},
                                            {"createdAt", QDateTime::currentDateTimeUtc().toString(
                                                              Qt::ISODateWithMs)}}}});
}

} // namespace

class TestChatPane : public QObject {
    Q_OBJECT

    DemoService m_service;
    std::unique_ptr<Mirror> m_mirror;
    qint64 m_channel = 0;
    qint64 m_boris = 0;

    // A pane on the channel, its first page loaded.
    std::unique_ptr<ChatPane> openPane()
    {
        auto pane = std::make_unique<ChatPane>();
        pane->setState(m_mirror->state.get());
        m_mirror->state->selectChannel(*m_mirror->state->channelById(m_channel));
        pane->setChannelId(m_channel);
        if (!QTest::qWaitFor([&] { return pane->loaded() && !pane->loading(); }, 10'000))
            return nullptr;
        return pane;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_channel = m_service.channel(QStringLiteral("общий")).id;
        m_boris = m_service.userId(QStringLiteral("boris"));
    }

    void init()
    {
        m_mirror = std::make_unique<Mirror>();
        QVERIFY(m_mirror->open(m_service, QStringLiteral("anna")));
    }

    void cleanup() { m_mirror.reset(); }

    // The bar counts the loaded new messages; reaching the divider hides only the bar,
    // "Прочитано" both, and opening the channel again brings the bar back.
    void newMessagesBarAndDivider()
    {
        auto pane = openPane();
        QVERIFY(pane);
        const ChannelMessagesPtr history = m_mirror->state->messagesFor(m_channel);
        const QList<Message> &messages = history->messages();
        QVERIFY(messages.size() >= 5);
        const Message &firstNew = messages.at(messages.size() - 3);
        history->setNewAfterId(messages.at(messages.size() - 4).id);
        QVERIFY(pane->newBarShown());
        QCOMPARE(pane->newBarText(), chatformat::newMessagesBar(3, false, firstNew.createdAt,
                                                                QDateTime::currentDateTimeUtc(),
                                                                QTimeZone::systemTimeZone()));
        QVERIFY(pane->newBarText().startsWith(QStringLiteral("3 новых сообщения с ")));
        const int divider = pane->rows()->dividerRow();
        QVERIFY(divider >= 0);
        QCOMPARE(
            pane->rows()->index(divider - 1).data(MessageListModel::MessageIdRole).toLongLong(),
            firstNew.id);

        pane->dividerReached();
        QVERIFY(!pane->newBarShown());
        QVERIFY(pane->rows()->dividerRow() >= 0);
        history->bumpOpenSerial();
        QVERIFY(pane->newBarShown());

        pane->markRead();
        QVERIFY(!pane->newBarShown());
        QCOMPARE(pane->rows()->dividerRow(), -1);
    }

    // Older unread messages that are not loaded make the count "N+".
    void newMessagesBeyondTheLoadedPage()
    {
        auto pane = openPane();
        QVERIFY(pane);
        const ChannelMessagesPtr history = m_mirror->state->messagesFor(m_channel);
        QVERIFY(history->hasMore());
        history->setNewAfterId(0);
        const QString count = QString::number(history->size());
        QVERIFY2(pane->newBarText().startsWith(count + QStringLiteral("+ ")),
                 qPrintable(pane->newBarText()));
    }

    // While away from the present, others' new messages count and play their entry; one's own
    // do not count; coming back resets the count.
    void arrivalsWhileAway()
    {
        auto pane = openPane();
        QVERIFY(pane);
        const ChannelMessagesPtr history = m_mirror->state->messagesFor(m_channel);
        const qint64 newest = history->messages().back().id;
        QVERIFY(!pane->appearing(newest)); // the first page plays nothing
        QCOMPARE(pane->jumpLabel(), QStringLiteral("К последним сообщениям"));

        pane->setAwayFromPresent(true);
        m_mirror->state->onEvent(messageEvent(newest + 1000, m_channel, m_boris, "раз"));
        m_mirror->state->onEvent(messageEvent(newest + 1001, m_channel, m_boris, "два"));
        m_mirror->state->onEvent(
            messageEvent(newest + 1002, m_channel, m_mirror->state->me()->id, "моё"));
        QCOMPARE(pane->unseenCount(), 2);
        QCOMPARE(pane->jumpLabel(), QStringLiteral("2 новых сообщения"));
        QVERIFY(pane->appearing(newest + 1000));
        QCOMPARE(pane->rows()->rowOfMessage(newest + 1002), 0);

        pane->setAwayFromPresent(false);
        QCOMPARE(pane->unseenCount(), 0);
        m_mirror->state->onEvent(messageEvent(newest + 1003, m_channel, m_boris, "три"));
        QCOMPARE(pane->unseenCount(), 0);
    }

    // "Перейти" pages back until the first new message is loaded, then asks for it; a page
    // already on its way is waited for, not fetched again.
    void jumpToFirstNewPagesBack()
    {
        auto pane = openPane();
        QVERIFY(pane);
        const ChannelMessagesPtr history = m_mirror->state->messagesFor(m_channel);
        QVERIFY(history->hasMore());
        const qint64 loadedOldest = history->messages().front().id;
        history->setNewAfterId(0);
        QSignalSpy scroll(pane.get(), &ChatPane::scrollToMessage);
        pane->loadOlder(); // a page in flight when the jump starts
        QVERIFY(history->loading());
        await(pane->jumpToFirstNewTask());
        QCOMPARE(scroll.size(), 1);
        QVERIFY(history->messages().front().id < loadedOldest);
        QCOMPARE(static_cast<qint64>(scroll.front().front().toDouble()),
                 history->messages().front().id);
        QVERIFY(!history->hasMore());
        QVERIFY(!pane->newBarShown());
        QVERIFY(pane->complete());
    }

    // A view that fetches more at the list's end pages through the store.
    void fetchMorePages()
    {
        auto pane = openPane();
        QVERIFY(pane);
        const ChannelMessagesPtr history = m_mirror->state->messagesFor(m_channel);
        const qsizetype first = history->size();
        QVERIFY(pane->rows()->canFetchMore({}));
        pane->rows()->fetchMore({});
        QVERIFY(history->loading());
        QVERIFY(!pane->rows()->canFetchMore({})); // one page at a time
        QTRY_VERIFY_WITH_TIMEOUT(!history->loading(), 10'000);
        QVERIFY(history->size() > first);
    }

    // A store's jump to a message of this channel reaches the pane; others do not.
    void jumpsOfThisChannel()
    {
        auto pane = openPane();
        QVERIFY(pane);
        QSignalSpy scroll(pane.get(), &ChatPane::scrollToMessage);
        emit m_mirror->state->jumps(m_channel + 1, 5);
        emit m_mirror->state->jumps(m_channel, 7);
        QCOMPARE(scroll.size(), 1);
        QCOMPARE(scroll.front().front().toDouble(), 7.0);
        pane->highlight(7);
        QCOMPARE(pane->highlightId(), 7);
        QTRY_COMPARE_WITH_TIMEOUT(pane->highlightId(), 0, ChatPane::kHighlightMs + 1000);
    }

    void typingLine()
    {
        auto pane = openPane();
        QVERIFY(pane);
        QSignalSpy typing(pane.get(), &ChatPane::typingChanged);
        m_mirror->state->onEvent(eventOf(
            "typing", {{"channelId", QJsonValue(m_channel)}, {"userId", QJsonValue(m_boris)}}));
        QCOMPARE(pane->typingText(), QStringLiteral("Борис Петров печатает…"));
        QCOMPARE(typing.size(), 1);
    }

    // The history a resynchronisation or a deletion drops is let go: the pane takes the new
    // one, with its own rows.
    void replacedHistory()
    {
        auto pane = openPane();
        QVERIFY(pane);
        QVERIFY(pane->rows()->count() > 0);
        const ChannelMessagesPtr before = m_mirror->state->messagesFor(m_channel);
        m_mirror->state->onEvent(
            eventOf("channel_delete",
                    {{"channelId", QJsonValue(m_channel)},
                     {"guildId", QJsonValue(m_service.guild(QStringLiteral("Орвелл Клуб")).id)}}));
        QVERIFY(m_mirror->state->messagesFor(m_channel) != before);
        QCOMPARE(pane->rows()->count(), 0);
        QVERIFY(!pane->loaded());
    }

    // Up in an empty composer edits the newest own message that has text.
    void lastOwnEditable()
    {
        auto pane = openPane();
        QVERIFY(pane);
        const ChannelMessagesPtr history = m_mirror->state->messagesFor(m_channel);
        const qint64 newest = history->messages().back().id;
        const qint64 me = m_mirror->state->me()->id;
        m_mirror->state->onEvent(messageEvent(newest + 10, m_channel, me, "моё"));
        m_mirror->state->onEvent(messageEvent(newest + 11, m_channel, me, ""));
        m_mirror->state->onEvent(messageEvent(newest + 12, m_channel, m_boris, "чужое"));
        QCOMPARE(static_cast<qint64>(pane->lastOwnEditable()), newest + 10);
    }
};

QTEST_MAIN(TestChatPane)
#include "tst_chat_pane.moc"
