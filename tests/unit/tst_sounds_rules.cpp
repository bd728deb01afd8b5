// The soundboard's rules (panel geometry, texts, suggested names, limits, who may manage) and
// its lists: the sounds follow the store, and a refused trigger becomes the right toast while
// any other failure is only logged.
#include "api/api_exception.h"
#include "sound_lists.h"
#include "sound_rules.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace orvell;
using namespace orvell::test;

namespace {

// One sound as the server describes it. The file id is derived from the sound id: 11 gives "f11".
QJsonObject sound(qint64 id, const QString &name, int durationMs, const QString &emoji = {})
{
    QJsonObject o{{"id", id},
                  {"guildId", 1},
                  {"name", name},
                  {"fileId", "f" + QString::number(id)},
                  {"durationMs", durationMs}};
    // Without an emoji the key is absent, not empty, which lets the tests see the list's default.
    if (!emoji.isEmpty())
        o.insert("emoji", emoji);
    return o;
}

// The event holds a server's complete set of sounds, so a rename is sent by repeating the
// unchanged ones too.
QJsonObject guildSounds(qint64 guildId, const QJsonArray &sounds)
{
    return {{"type", "guild_sounds"}, {"guildId", guildId}, {"sounds", sounds}};
}

QJsonObject guildWithPermissions(qint64 id, qint64 permissions)
{
    QJsonObject event = guildCreate(id, "Gamma", {}, {member(1, "Ann")});
    // toObject returns a copy, so the edited object has to be put back into the event below;
    // otherwise the permissions would be lost.
    QJsonObject guild = event.value("guild").toObject();
    guild.insert("permissions", permissions);
    event.insert("guild", guild);
    return event;
}

} // namespace

class TstSoundsRules : public QObject {
    Q_OBJECT

private slots:
    void panelSize_data()
    {
        QTest::addColumn<int>("count");
        // Test data must have exactly the column's type, hence 1200.0 and not 1200 in the rows.
        QTest::addColumn<qreal>("screenWidth");
        QTest::addColumn<QSizeF>("size");
        // An empty panel has a fixed height of its own, greater than the 130 of a single row.
        QTest::newRow("no sounds") << 0 << 1200.0 << QSizeF(340, 220);
        QTest::newRow("one sound: the minimum") << 1 << 1200.0 << QSizeF(340, 130);
        // Sounds sit three to a row, so seven already need the third row and the panel is as tall
        // as for nine.
        QTest::newRow("seven sounds") << 7 << 1200.0 << QSizeF(340, 246);
        QTest::newRow("nine sounds, three full rows") << 9 << 1200.0 << QSizeF(340, 246);
        // Ten rows would need more than 380, so the height stops there.
        QTest::newRow("thirty: the maximum") << 30 << 1200.0 << QSizeF(340, 380);
        // The width gives way to the screen, with 8 left free on each side: 300 - 16 = 284.
        QTest::newRow("narrow screen") << 3 << 300.0 << QSizeF(284, 130);
    }
    void panelSize()
    {
        QFETCH(int, count);
        QFETCH(qreal, screenWidth);
        QFETCH(QSizeF, size);
        QCOMPARE(sounds::panelSize(count, screenWidth), size);
    }

    void panelPosition_data()
    {
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QPointF>("topLeft");
        // A 340×246 panel on a 1200×800 screen.
        QTest::newRow("centred above") << QPointF(600, 700) << QPointF(430, 446);
        // Centring would put the left edge at 20 - 170 = -150, so it stops at the margin of 8.
        QTest::newRow("near the left edge") << QPointF(20, 700) << QPointF(8, 446);
        // Centring gives 1190 - 170 = 1020, but the furthest left edge that fits is 1200 - 340 - 8
        // = 852.
        QTest::newRow("near the right edge") << QPointF(1190, 700) << QPointF(852, 446);
        // The top would be 100 - 246 - 8 = -154. It stops at 8, and the panel covers the anchor
        // instead of moving below it.
        QTest::newRow("no room above") << QPointF(600, 100) << QPointF(430, 8);
    }
    void panelPosition()
    {
        QFETCH(QPointF, anchor);
        QFETCH(QPointF, topLeft);
        // For the anchor (600, 700): x = 600 - 340 / 2 = 430 and y = 700 - 246 - 8 = 446, the 8
        // being the gap above the anchor.
        QCOMPARE(sounds::panelPosition(anchor, QSizeF(340, 246), QSizeF(1200, 800)), topLeft);
    }

    // The panel is larger than the screen, so the far limit, 200 - 300 - 8 = -108, lies before the
    // near one, 8. The near margin must win; std::clamp with its bounds crossed like this would be
    // undefined.
    void panelOnATinyScreenStaysAtTheMargin()
    {
        QCOMPARE(sounds::panelPosition(QPointF(-50, 100), QSizeF(300, 300), QSizeF(200, 200)),
                 QPointF(8, 8));
        // Here the top would be 500 - 300 - 8 = 192, so it is the lower limit, not the upper one,
        // that brings it back to 8.
        QCOMPARE(sounds::panelPosition(QPointF(400, 500), QSizeF(300, 300), QSizeF(200, 200)),
                 QPointF(8, 8));
    }

    void tooltips_data()
    {
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("2300 ms") << 2300 << QStringLiteral("Boom · 2,3 с");
        // A length of zero is still written out instead of being left off.
        QTest::newRow("unknown length") << 0 << QStringLiteral("Boom · 0,0 с");
        QTest::newRow("whole seconds") << 5000 << QStringLiteral("Boom · 5,0 с");
        // 2250 ms lies exactly halfway between 2,2 and 2,3 and goes up; one millisecond less goes
        // down.
        QTest::newRow("rounds half up") << 2250 << QStringLiteral("Boom · 2,3 с");
        QTest::newRow("rounds down") << 2249 << QStringLiteral("Boom · 2,2 с");
    }
    void tooltips()
    {
        QFETCH(int, durationMs);
        QFETCH(QString, text);
        QCOMPARE(sounds::tooltip(QStringLiteral("Boom"), durationMs), text);
    }

    void suggestedNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");
        const QString cyrillic40 = QString(40, QChar(0x0436));
        const QString emoji = QStringLiteral("😀");
        // Only what follows the last dot is taken as the extension; earlier dots and punctuation
        // stay.
        QTest::newRow("last dot") << "Boom!.final.mp3"
                                  << "Boom!.final";
        QTest::newRow("no dot") << "fanfare"
                                << "fanfare";
        // A dot in first place does not start an extension, or nothing would be left of the name.
        QTest::newRow("leading dot") << ".hidden"
                                     << ".hidden";
        QTest::newRow("trailing dot") << "clip."
                                      << "clip";
        // Each of these letters takes two bytes in UTF-8, so a limit counted in bytes would cut
        // after 16.
        QTest::newRow("cut to 32") << cyrillic40 + ".ogg" << QString(32, QChar(0x0436));
        // The emoji is character 32 but takes two UTF-16 units, 32 and 33. Cutting a QString at 32
        // units would leave half of it.
        QTest::newRow("emoji astride the cut")
            << QString(31, 'a') + emoji + "b.mp3" << QString(31, 'a') + emoji;
        // 32 emoji are 64 UTF-16 units, so the limit counts code points, not the length of the
        // QString.
        QTest::newRow("emoji counted as one") << emoji.repeated(33) + ".wav" << emoji.repeated(32);
    }
    void suggestedNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        QCOMPARE(sounds::suggestedName(fileName), name);
    }

    void limits_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("canUpload");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << 0 << true << QStringLiteral("Звуки — 0 из 30");
        QTest::newRow("29") << 29 << true << QStringLiteral("Звуки — 29 из 30");
        // The limit of 30 is reached, so there is no room for another upload.
        QTest::newRow("30") << 30 << false << QStringLiteral("Звуки — 30 из 30");
    }
    void limits()
    {
        QFETCH(int, count);
        QFETCH(bool, canUpload);
        QFETCH(QString, title);
        QCOMPARE(sounds::canUpload(count), canUpload);
        QCOMPARE(sounds::title(count), title);
    }

    void fileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("tooLarge");
        // 4 × 1024 × 1024 = 4194304. The limit itself is still accepted.
        QTest::newRow("exactly 4 MiB") << qint64(4194304) << false;
        QTest::newRow("one byte more") << qint64(4194305) << true;
    }
    void fileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, tooLarge);
        QCOMPARE(sounds::fileTooLarge(bytes), tooLarge);
    }

    void readSoundRefusesLargeFiles()
    {
        QTemporaryDir dir;
        QFile big(dir.filePath("big.mp3"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Resizing makes the file one byte too large without writing 4 MiB from the test.
        QVERIFY(big.resize(4194305));
        big.close();
        QFile small(dir.filePath("Boom!.final.mp3"));
        QVERIFY(small.open(QIODevice::WriteOnly));
        small.write("ID3");
        // Closing writes out the buffered bytes, so readSound finds them in the file.
        small.close();

        SoundRules rules;
        // Failures come back in the map under "error"; a successful read has "name", "suggested"
        // and "bytes" instead.
        const QVariantMap refused = rules.readSound(QUrl::fromLocalFile(big.fileName()));
        QCOMPARE(refused.value("error").toString(), QStringLiteral("Файл должен быть меньше 4 МБ"));
        const QVariantMap read = rules.readSound(QUrl::fromLocalFile(small.fileName()));
        QVERIFY(!read.contains("error"));
        QCOMPARE(read.value("name").toString(), QStringLiteral("Boom!.final.mp3"));
        QCOMPARE(read.value("suggested").toString(), QStringLiteral("Boom!.final"));
        QCOMPARE(read.value("bytes").toByteArray(), QByteArray("ID3"));
        // A file that cannot be opened is reported in the same way as one that is too large.
        QVERIFY(
            rules.readSound(QUrl::fromLocalFile(dir.filePath("missing.mp3"))).contains("error"));
    }

    void managers_data()
    {
        // Permissions are a bit mask. Bit 1 or bit 128 is enough by itself, while 64 grants
        // nothing here.
        QTest::addColumn<qint64>("permissions");
        QTest::addColumn<bool>("canManage");
        QTest::newRow("none") << qint64(0) << false;
        QTest::newRow("administrator") << qint64(1) << true;
        QTest::newRow("sounds") << qint64(128) << true;
        QTest::newRow("roles only") << qint64(64) << false;
    }
    void managers()
    {
        QFETCH(qint64, permissions);
        QFETCH(bool, canManage);
        QCOMPARE(sounds::canManage(permissions), canManage);

        // And as the panel's "Добавить" reads it from the server's record.
        Store store;
        // The same mask now goes through the store, so the list must reach the same answer as the
        // plain function.
        store.send(guildWithPermissions(7, permissions));
        SoundListModel list;
        list.setAppState(store.state.get());
        list.setGuildId(7);
        QCOMPARE(list.canManage(), canManage);
    }

    void customEmojiTokens()
    {
        // A custom emoji is written as a name and 32 hexadecimal digits between "<:" and ">". An
        // ordinary emoji and an empty string are not of that form.
        QVERIFY(sounds::isCustomEmoji(QStringLiteral("<:party:0123456789abcdef0123456789abcdef>")));
        QVERIFY(!sounds::isCustomEmoji(QStringLiteral("🎉")));
        QVERIFY(!sounds::isCustomEmoji(QString()));
    }

    void listFollowsTheStore()
    {
        Store store;
        store.seed();
        SoundListModel list;
        // Attached while the list is empty, so the first fill is checked too.
        QAbstractItemModelTester tester(&list);
        list.setAppState(store.state.get());
        list.setGuildId(1);
        QCOMPARE(list.count(), 0);
        // A known server without sounds differs from no server at all, though both have a count of
        // 0.
        QVERIFY(list.guildKnown());

        store.send(guildSounds(1, {sound(11, "Boom", 2300, "💥"), sound(12, "Honk", 800)}));
        list.flush();
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.rows().at(0).emoji, QStringLiteral("💥"));
        // The second sound was sent without an emoji and gets the default one.
        QCOMPARE(list.rows().at(1).emoji, QStringLiteral("🔊"));
        QCOMPARE(list.rows().at(1).tooltip, QStringLiteral("Honk · 0,8 с"));
        QCOMPARE(list.title(), QStringLiteral("Звуки — 2 из 30"));

        // A rename patches one row; another server's sounds touch nothing here.
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        store.send(guildSounds(1, {sound(11, "Boom", 2300, "💥"), sound(12, "Horn", 800)}));
        // Both events arrive before a single flush, and just the renamed row may be reported:
        // sound 11 was repeated unchanged, and server 2 is not the one shown.
        store.send(guildSounds(2, {sound(21, "Other", 100)}));
        list.flush();
        QCOMPARE(list.rows().at(1).name, QStringLiteral("Horn"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reset.count(), 0);

        // No server (a conversation's call): nothing, and the panel says why.
        list.setGuildId(0);
        QCOMPARE(list.count(), 0);
        QVERIFY(!list.guildKnown());
        // The count of 0 is below the limit, yet without a server there is nowhere to upload to.
        QVERIFY(!list.canUpload());
    }

    // How a trigger's failure reaches the user.
    void playErrors_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("played") << "" << QStringList{};
        // This code has a text of its own, shown in place of the exception's "Too many requests".
        QTest::newRow("too fast") << "too_fast"
                                  << QStringList{
                                         QStringLiteral("Не так часто — подождите пару секунд")};
        // Other refusals from the server show the exception's message as it stands.
        QTest::newRow("other refusal") << "forbidden" << QStringList{QStringLiteral("Нет доступа")};
        // An exception that is not an ApiException must produce no toast.
        QTest::newRow("unexpected error, only logged") << "crash" << QStringList{};
    }
    void playErrors()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, toasts);
        Store store;
        store.seed();
        store.send(guildSounds(1, {sound(11, "Boom", 2300)}));
        SoundListModel list;
        list.setAppState(store.state.get());
        list.setGuildId(1);
        list.flush();
        QList<qint64> asked;
        // Stands in for the request, so no network is needed, and notes which sounds were asked
        // for.
        list.setPlayer([&asked, failure](qint64 soundId) -> QCoro::Task<void> {
            asked.append(soundId);
            if (failure == "too_fast")
                throw ApiException(429, QStringLiteral("Too many requests"),
                                   QStringLiteral("too_fast"));
            if (failure == "forbidden")
                throw ApiException(403, QStringLiteral("Нет доступа"), QStringLiteral("forbidden"));
            if (failure == "crash")
                throw std::runtime_error("boom");
            // co_return makes the lambda a coroutine, so an exception thrown above is kept in the
            // task and reaches whoever awaits it, instead of leaving the call directly.
            co_return;
        });
        QStringList seen;
        connect(&list, &SoundListModel::refused, this, [&seen](const QString &t) { seen << t; });

        list.play(11);
        // The highlight is there as soon as play returns, before the outcome has been checked.
        QCOMPARE(list.highlightedId(), 11);
        // Keeps the event loop running while it waits, as the toast may arrive after play has
        // returned.
        QTRY_COMPARE(seen, toasts);
        // One request for the tapped sound, with no second try after a failure.
        QCOMPARE(asked, QList<qint64>{11});
        // The highlight ends 600 ms after the request, whatever its outcome.
        QTest::qWait(300);
        QCOMPARE(list.highlightedId(), 11);
        // The wait may last far longer than 600 ms, so a slow machine does not fail the test.
        QTRY_COMPARE_WITH_TIMEOUT(list.highlightedId(), 0, 2000);
    }

    void aLaterTapKeepsItsHighlight()
    {
        Store store;
        store.seed();
        store.send(guildSounds(1, {sound(11, "Boom", 2300), sound(12, "Honk", 800)}));
        SoundListModel list;
        list.setAppState(store.state.get());
        list.setGuildId(1);
        list.flush();
        list.setPlayer([](qint64) -> QCoro::Task<void> { co_return; });
        list.play(11);
        // Short of 600 ms, so the first highlight is still on when the second sound is tapped.
        QTest::qWait(400);
        list.play(12);
        QTest::qWait(350); // past the first sound's 600 ms
        // About 750 ms after the first tap its time is over, but the second highlight lasts until
        // about 1000 ms. The end of the first must not clear it.
        QCOMPARE(list.highlightedId(), 12);
        // The second highlight must still end by itself.
        QTRY_COMPARE_WITH_TIMEOUT(list.highlightedId(), 0, 2000);
    }
};

// Creates the application object whose event loop drives the highlight timing and the waits above.
QTEST_MAIN(TstSoundsRules)
#include "tst_sounds_rules.moc"
