// A server's emoji and sticker lists over a store: rows follow the server's emoji and stickers
// by differences, the upload limit follows the count, and an empty name never reaches the
// service.
#include "emoji_admin_lists.h"
#include "row_signals.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

namespace {

// "id=name" items, as a server's list in an event.
QJsonArray items(qint64 guildId, const QStringList &entries)
{
    QJsonArray list;
    for (const QString &entry : entries) {
        // Only the first "=" separates, so "1=a=b" gives id 1 and the name "a=b". An entry without
        // a number before it would get id 0.
        const qint64 id = entry.section(QLatin1Char('='), 0, 0).toLongLong();
        // The file id is the id padded with zeros to 32 digits, which keeps it distinct for each
        // id: 7 becomes 31 zeros and a 7.
        list.append(QJsonObject{{"id", id},
                                {"guildId", guildId},
                                {"name", entry.section(QLatin1Char('='), 1)},
                                {"fileId", QStringLiteral("%1").arg(id, 32, 10, QLatin1Char('0'))},
                                {"animated", false}});
    }
    return list;
}

// The event carries the server's whole list, not a change to it, so a test deletes an emoji by
// sending the list without it.
QJsonObject guildEmojis(qint64 guildId, const QStringList &entries)
{
    return {{"type", "guild_emojis"}, {"guildId", guildId}, {"emojis", items(guildId, entries)}};
}

QJsonObject guildStickers(qint64 guildId, const QStringList &entries)
{
    return {
        {"type", "guild_stickers"}, {"guildId", guildId}, {"stickers", items(guildId, entries)}};
}

// Both %1 markers take the same number: numbered(3) gives "1=e1", "2=e2", "3=e3". Ids start at 1,
// and a count of 0 gives an empty list.
QStringList numbered(int count)
{
    QStringList entries;
    for (int i = 1; i <= count; ++i)
        entries.append(QStringLiteral("%1=e%1").arg(i));
    return entries;
}

// The rows as "id=name", in order.
QStringList shown(const QAbstractItemModel &model)
{
    const QHash<int, QByteArray> roles = model.roleNames();
    // Roles are looked up by name so that one helper serves both models. A model without an
    // "emojiId" role is read as a sticker list. QHash::key() returns 0 for a name it does not
    // find, so a renamed role would show up as wrong rows rather than as an error here.
    const int idRole = roles.key(roles.values().contains("emojiId") ? "emojiId" : "stickerId");
    const int nameRole = roles.key("name");
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row, 0);
        rows.append(QStringLiteral("%1=%2")
                        .arg(at.data(idRole).toLongLong())
                        .arg(at.data(nameRole).toString()));
    }
    return rows;
}

// How a call the page started ended: its error, or "ok".
QString outcome(PendingCall *call)
{
    // The spy sees only signals sent after it is made, so the call must still be unfinished at
    // this point. One that finished inside add() or rename() would be missed, and the result would
    // be "no answer" after five seconds.
    QSignalSpy finished(call, &PendingCall::finished);
    if (!finished.wait(5000))
        return QStringLiteral("no answer");
    const QList<QVariant> args = finished.takeFirst();
    // The signal's first argument tells success and the second carries the error text.
    return args.at(0).toBool() ? QStringLiteral("ok") : args.at(1).toString();
}

} // namespace

// The row tests share one order: seed the store, send the first list, attach the model with
// setAppState() and setGuildId(), start recording, then send the next list and flush. Recording
// starts after the first fill so that only the change under test is seen.
class EmojiAdminListsTest : public QObject {
    Q_OBJECT

private slots:
    // The expected column holds the recorded signals as text: "+2-2" is an insertion of rows 2 to
    // 2, "-1-1" a removal, "data 1-1" a change in place and "move 2->0" a move with its source and
    // target.
    void emojiRowsFollowTheStore_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("added at the end")
            << QStringList{"1=a", "2=b"} << QStringList{"1=a", "2=b", "3=c"} << QStringList{"+2-2"};
        QTest::newRow("removed in the middle")
            << QStringList{"1=a", "2=b", "3=c"} << QStringList{"1=a", "3=c"} << QStringList{"-1-1"};
        QTest::newRow("renamed") << QStringList{"1=a", "2=b"} << QStringList{"1=a", "2=bee"}
                                 << QStringList{"data 1-1"};
        // Putting row 2 first turns a, b, c into c, a, b, so one move is enough. A removal
        // followed by an insertion would end with the same rows but fail on the signals.
        QTest::newRow("the server's order")
            << QStringList{"1=a", "2=b", "3=c"} << QStringList{"3=c", "1=a", "2=b"}
            << QStringList{"move 2->0"};
        QTest::newRow("the same list again")
            << QStringList{"1=a", "2=b"} << QStringList{"1=a", "2=b"} << QStringList{};
        QTest::newRow("the last one deleted")
            << QStringList{"1=a"} << QStringList{} << QStringList{"-0-0"};
    }

    void emojiRowsFollowTheStore()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, expected);

        Store store;
        store.seed();
        store.send(guildEmojis(1, before));
        GuildEmojiListModel model;
        // The tester is attached while the model is still empty, so it also checks the signals of
        // the first fill. Any broken model rule is reported as a failure of the running test.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setAppState(store.state.get());
        model.setGuildId(1);
        QCOMPARE(shown(model), before);

        test::RowSignals recorder(model);
        store.send(guildEmojis(1, after));
        // Nothing here returns to the event loop between the event and the checks, so flush() has
        // to come first for the rows to be up to date.
        model.flush();
        QCOMPARE(shown(model), after);
        // The rows alone would also be right after a full reset; the recorded signals prove that
        // only the difference was applied.
        QCOMPARE(recorder.seen, expected);
    }

    // Another server's emoji, or a change to this server's other fields, moves no row.
    void otherChangesLeaveTheRows()
    {
        Store store;
        store.seed();
        store.send(guildEmojis(1, {"1=a"}));
        GuildEmojiListModel model;
        model.setAppState(store.state.get());
        model.setGuildId(1);
        test::RowSignals recorder(model);
        QSignalSpy summary(&model, &GuildEmojiListModel::summaryChanged);

        store.send(guildEmojis(2, {"7=other"}));
        store.send(message(5000, 101));
        // Without the flush the checks for silence could pass simply because the model had not yet
        // looked at the events.
        model.flush();
        QCOMPARE(recorder.seen, QStringList());
        QCOMPARE(summary.count(), 0);
        QCOMPARE(shown(model), QStringList{"1=a"});
    }

    void uploadFollowsTheLimit()
    {
        Store store;
        store.seed();
        // One below the limit of 50: the last count at which an upload is still open.
        store.send(guildEmojis(1, numbered(49)));
        GuildEmojiListModel model;
        model.setAppState(store.state.get());
        model.setGuildId(1);
        QVERIFY(model.canUpload());
        QCOMPARE(model.title(), QStringLiteral("Эмодзи — 49 из 50"));

        QSignalSpy summary(&model, &GuildEmojiListModel::summaryChanged);
        store.send(guildEmojis(1, numbered(50)));
        model.flush();
        QVERIFY(!model.canUpload());
        QCOMPARE(model.title(), QStringLiteral("Эмодзи — 50 из 50"));
        // At least one notification is required, not an exact number, so the model may announce
        // the change more than once.
        QVERIFY(summary.count() > 0);

        // Deleting one opens the upload again.
        QStringList fewer = numbered(50);
        // Index 10 holds "11=e11". The remaining ids still run up to 50 with a gap, so the
        // expected 49 has to come from the number of emoji and not from the highest id.
        fewer.removeAt(10);
        // Cleared so that the signal from reaching 50 cannot satisfy the check after the deletion.
        summary.clear();
        store.send(guildEmojis(1, fewer));
        model.flush();
        QVERIFY(model.canUpload());
        QCOMPARE(model.title(), QStringLiteral("Эмодзи — 49 из 50"));
        QVERIFY(summary.count() > 0);
    }

    void unknownOrLostServer()
    {
        Store store;
        store.seed();
        store.send(guildEmojis(1, {"1=a"}));
        GuildEmojiListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setAppState(store.state.get());
        // With a store but no server chosen, the model must keep the upload closed, although a
        // count of 0 is below the limit.
        QVERIFY(!model.guildKnown());
        QVERIFY(!model.canUpload());

        // An id the store does not know behaves like no id at all: no rows and no upload.
        model.setGuildId(99);
        QVERIFY(!model.guildKnown());
        QCOMPARE(model.count(), 0);

        QSignalSpy summary(&model, &GuildEmojiListModel::summaryChanged);
        model.setGuildId(1);
        // Choosing a server takes effect at once: the rows, the known flag and the upload state
        // are read with no flush in between.
        QVERIFY(model.guildKnown());
        QVERIFY(model.canUpload());
        QCOMPARE(model.count(), 1);
        QVERIFY(summary.count() > 0);

        // The model keeps its server id while the server itself goes away; it must drop the rows
        // and close the upload rather than show the last known list.
        store.send(storeEvent("guild_delete", {{"guildId", 1}}));
        model.flush();
        QVERIFY(!model.guildKnown());
        QVERIFY(!model.canUpload());
        QCOMPARE(model.count(), 0);
    }

    void stickerRowsAndLimit()
    {
        Store store;
        store.seed();
        store.send(guildStickers(1, {"1=cat", "2=dog"}));
        GuildStickerListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setAppState(store.state.get());
        model.setGuildId(1);
        QCOMPARE(shown(model), (QStringList{"1=cat", "2=dog"}));
        QCOMPARE(model.title(), QStringLiteral("Стикеры — 2 из 30"));

        test::RowSignals recorder(model);
        // Removing id 1 takes away row 0, and "2=dog" moves up without a signal of its own.
        store.send(guildStickers(1, {"2=dog"}));
        model.flush();
        QCOMPARE(recorder.seen, QStringList{"-0-0"});

        store.send(guildStickers(1, numbered(30)));
        model.flush();
        // Stickers have their own limit: 30 closes the upload here, while emoji stay open up to
        // 49.
        QVERIFY(!model.canUpload());
        QCOMPARE(model.title(), QStringLiteral("Стикеры — 30 из 30"));
        store.send(guildStickers(1, numbered(29)));
        model.flush();
        QVERIFY(model.canUpload());
    }

    // A name with nothing but colons or blanks is the form's empty field; nothing is sent.
    void emptyNamesAreRefusedHere_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("name");

        QTest::newRow("emoji of colons") << "addEmoji"
                                         << "::";
        QTest::newRow("emoji of colons and a blank") << "addEmoji"
                                                     << ": :";
        QTest::newRow("rename to colons") << "renameEmoji"
                                          << "::::";
        QTest::newRow("rename to blanks") << "renameEmoji"
                                          << "   ";
        QTest::newRow("blank sticker") << "addSticker"
                                       << "  ";
    }

    void emptyNamesAreRefusedHere()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);

        Store store;
        store.seed();
        // Emoji 1 exists, so a refused rename can only be due to the name and not to an unknown
        // id.
        store.send(guildEmojis(1, {"1=a"}));
        GuildEmojiListModel emojis;
        emojis.setAppState(store.state.get());
        emojis.setGuildId(1);
        GuildStickerListModel stickers;
        stickers.setAppState(store.state.get());
        stickers.setGuildId(1);

        // Only the chosen branch is evaluated, so each row starts a single call. Any action other
        // than the two emoji ones goes to the sticker list.
        PendingCall *call = action == "addEmoji"      ? emojis.add(name, "a.png", "png")
                            : action == "renameEmoji" ? emojis.rename(1, name)
                                                      : stickers.add(name, "a.png", "png");
        // A refusal arrives through the same finished signal as a real answer, and only after
        // add() or rename() has returned, so a page handles both in one place.
        QCOMPARE(outcome(call), QStringLiteral("Введите название"));
    }

    // The control for the refusals above: a real name does go to the store, whose own failure
    // (no session here) comes back instead.
    void aRealNameGoesToTheStore()
    {
        Store store;
        store.seed();
        GuildEmojiListModel emojis;
        emojis.setAppState(store.state.get());
        emojis.setGuildId(1);
        const QString answer = outcome(emojis.add(":party:", "a.png", "png"));
        // The store's own error text is not fixed here. It is enough that the answer is not the
        // refusal and that one came at all.
        QVERIFY(answer != QStringLiteral("Введите название"));
        QVERIFY(answer != QStringLiteral("no answer"));
    }
};

QTEST_GUILESS_MAIN(EmojiAdminListsTest)
#include "tst_emoji_admin_lists.moc"
