// The server and channel dialogs' rules: slow-mode steps and labels, the invite's usage line,
// the texts forms start with, who may manage a server, the picture size limit, and the invite
// dialog's view following its server.
#include "dialog_rules.h"
#include "invite_view.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace orvell;
using namespace orvell::test;

namespace {

// Compared letter for letter with what readPicture returns, so a change of wording has to be made
// in both places.
const QString kTooLarge = QStringLiteral("Картинка должна быть меньше 30 МБ");

// Something that happens to the store.
using Change = std::function<void(Store &)>;

} // namespace

// Lets a function be the type of a test column and be fetched by QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Change)

class TestDialogRules : public QObject {
    Q_OBJECT

private slots:
    // The label of an interval and where the slider starts for it.
    void slowmode_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("step");
        QTest::newRow("off") << 0 << QStringLiteral("Выключен") << 0;
        QTest::newRow("5 s") << 5 << QStringLiteral("5 с") << 1;
        // An interval that is not one of the slider's steps, though valid and labelled as it is,
        // puts the slider at position 0.
        QTest::newRow("45 s is no step") << 45 << QStringLiteral("45 с") << 0;
        QTest::newRow("59 s") << 59 << QStringLiteral("59 с") << 0;
        QTest::newRow("60 s") << 60 << QStringLiteral("1 мин") << 5;
        // The label drops the remainder: 90 s is one whole minute and 30 s that are not shown.
        QTest::newRow("90 s rounds down") << 90 << QStringLiteral("1 мин") << 0;
        // 59 whole minutes and 59 s; rounding up would show 60 minutes here.
        QTest::newRow("3599 s stays in minutes") << 3599 << QStringLiteral("59 мин") << 0;
        QTest::newRow("3600 s") << 3600 << QStringLiteral("1 ч") << 11;
        QTest::newRow("5400 s rounds down") << 5400 << QStringLiteral("1 ч") << 0;
        QTest::newRow("7200 s") << 7200 << QStringLiteral("2 ч") << 12;
        // Index 13 is the last of the 14 positions counted in slowmodeSlider, so a new step moves
        // both numbers.
        QTest::newRow("21600 s, the last step") << 21600 << QStringLiteral("6 ч") << 13;
    }

    void slowmode()
    {
        QFETCH(int, seconds);
        QFETCH(QString, label);
        QFETCH(int, step);
        QCOMPARE(DialogRules::slowmodeLabel(seconds), label);
        QCOMPARE(DialogRules::slowmodeStepIndex(seconds), step);
        // A step saves exactly its own interval; anything else opens at (and saves) "off".
        const bool isStep = dialogs::slowmodeSteps().contains(seconds);
        // For example, 3600 gives step 11, which gives 3600 again, while 45 gives step 0 and so 0.
        QCOMPARE(DialogRules::slowmodeStepSeconds(step), isStep ? seconds : 0);
    }

    void slowmodeSlider()
    {
        QCOMPARE(DialogRules::slowmodeStepCount(), 14);
        const QList<int> &steps = dialogs::slowmodeSteps();
        // The slider addresses the steps by index, so they must ascend for a move to the right to
        // mean a longer interval.
        QVERIFY(std::is_sorted(steps.cbegin(), steps.cend()));
        QCOMPARE(steps.front(), 0);
        // A position past either end (a slider mid-drag) reads as the nearest step.
        QCOMPARE(DialogRules::slowmodeStepSeconds(-1), 0);
        // Valid positions are 0 to 13, so 14 is the first one past the end.
        QCOMPARE(DialogRules::slowmodeStepSeconds(14), 21600);
    }

    void usageLine_data()
    {
        QTest::addColumn<int>("uses");
        QTest::addColumn<int>("maxUses"); // -1: none
        // An invalid date stands for an invite that does not expire.
        QTest::addColumn<QDateTime>("expiresAt");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QString>("line");
        // Fixed offsets from UTC, so the expected lines depend neither on the machine's time zone
        // nor on daylight saving.
        const QTimeZone moscow(3 * 3600);
        const QTimeZone newYork(-5 * 3600);
        QTest::newRow("no limit, no expiry")
            << 3 << -1 << QDateTime() << moscow
            << QStringLiteral("Использовано 3 раз. Без срока действия.");
        QTest::newRow("with a limit")
            << 3 << 10 << QDateTime() << moscow
            << QStringLiteral("Использовано 3 из 10 раз. Без срока действия.");
        // A stored limit of 0 must not come out as "0 of 0"; the line is the same as without a
        // limit.
        QTest::newRow("a limit of 0 is none")
            << 0 << 0 << QDateTime() << moscow
            << QStringLiteral("Использовано 0 раз. Без срока действия.");
        // 15:30 UTC plus three hours is 18:30. The milliseconds are printed even when they are
        // zero.
        QTest::newRow("expiry in local time")
            << 1 << 5 << QDateTime::fromString("2025-03-01T15:30:00Z", Qt::ISODate) << moscow
            << QStringLiteral("Использовано 1 из 5 раз. Действует до 2025-03-01 18:30:00.000.");
        // 02:00 UTC less five hours is 21:00 of the previous day, which also takes the date back
        // from March to February.
        QTest::newRow("local time on the day before, milliseconds kept")
            << 0 << -1 << QDateTime::fromString("2025-03-01T02:00:00.250Z", Qt::ISODateWithMs)
            << newYork
            << QStringLiteral("Использовано 0 раз. Действует до 2025-02-28 21:00:00.250.");
    }

    void usageLine()
    {
        QFETCH(int, uses);
        QFETCH(int, maxUses);
        QFETCH(QDateTime, expiresAt);
        QFETCH(QTimeZone, zone);
        QFETCH(QString, line);
        // Only the negative placeholder becomes an empty optional. A limit of 0 is passed on as 0,
        // so that row tests how the function itself treats it.
        const std::optional<int> max = maxUses < 0 ? std::nullopt : std::optional<int>(maxUses);
        const std::optional<QDateTime> expiry =
            expiresAt.isValid() ? std::optional<QDateTime>(expiresAt) : std::nullopt;
        QCOMPARE(dialogs::inviteUsageLine(uses, max, expiry, zone), line);
    }

    // The drop-downs start at their first entry, which must be the default.
    void choicesStartAtTheirDefaults()
    {
        const DialogRules rules;
        // A role's value at a row, by the role's name as QML reads it.
        const auto at = [](const QAbstractItemModel *model, int row, const QByteArray &role) {
            // roleNames maps numbers to names, hence the search by value. A name the model does
            // not have gives 0, which is Qt::DisplayRole.
            return model->data(model->index(row, 0), model->roleNames().key(role));
        };
        QCOMPARE(at(rules.expiryChoices(), 0, "value").toInt(), 0);
        QCOMPARE(at(rules.expiryChoices(), 0, "label").toString(), QStringLiteral("Без срока"));
        QCOMPARE(at(rules.useLimitChoices(), 0, "value").toInt(), 0);
        QCOMPARE(at(rules.useLimitChoices(), 0, "label").toString(), QStringLiteral("Без лимита"));
        QStringList keys;
        for (int row = 0; row < rules.templates()->rowCount(); ++row)
            keys.append(at(rules.templates(), row, "key").toString());
        // Both the keys and their order are fixed. The extra parentheses keep the macro from
        // splitting its arguments at the commas inside the braces.
        QCOMPARE(keys, (QStringList{"friends", "gaming", "study"}));
    }

    void defaultGuildName_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("name");
        QTest::newRow("a user") << QStringLiteral("Анна") << QStringLiteral("Сервер Анна");
        QTest::newRow("no user") << QString() << QStringLiteral("Сервер");
        // Blank is judged after trimming, so the result is the bare word without a trailing space.
        QTest::newRow("a blank name") << QStringLiteral("   ") << QStringLiteral("Сервер");
        // Only the outer spaces go; the one between the two names stays.
        QTest::newRow("spaces around")
            << QStringLiteral("  Анна Петрова ") << QStringLiteral("Сервер Анна Петрова");
    }

    void defaultGuildName()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, name);
        QCOMPARE(DialogRules::defaultGuildName(displayName), name);
    }

    // What the join form sends for what was typed or pasted.
    void inviteCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // Trimmed, with upper and lower case kept as typed.
        QTest::newRow("a code") << QStringLiteral(" AbC12345 ") << QStringLiteral("AbC12345");
        QTest::newRow("a link") << QStringLiteral("https://chat.example/invite/AbC12345")
                                << QStringLiteral("AbC12345");
        // Trimming has to follow the cut at the last slash: trimming only the whole text would
        // leave " AbC" with its leading space.
        QTest::newRow("spaces after the last slash")
            << QStringLiteral("host/invite/ AbC ") << QStringLiteral("AbC");
        // Nothing follows the last slash, so the code is empty; the word "invite" must not be
        // taken for one.
        QTest::newRow("a link without a code")
            << QStringLiteral("https://chat.example/invite/") << QString();
    }

    void inviteCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(DialogRules::inviteCode(text), code);
    }

    void joinHint()
    {
        // The word "например" (for example), then exactly eight Latin letters or digits.
        static const QRegularExpression shape(QStringLiteral("^например, [A-Za-z0-9]{8}$"));
        // A fixed seed gives the same fifty codes on every run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (int i = 0; i < 50; ++i)
            QVERIFY(shape.match(dialogs::joinHint(dialogs::sampleInviteCode(random))).hasMatch());
        // This form takes no generator, so only the shape of its result can be checked.
        QVERIFY(shape.match(DialogRules::joinHint()).hasMatch());
    }

    // Permissions are a bit mask. Bit 1 (administrator) or bit 2 (manage server) is enough alone,
    // and no other bit helps.
    void canManage_data()
    {
        QTest::addColumn<qint64>("permissions");
        QTest::addColumn<bool>("canManage");
        QTest::newRow("none") << qint64(0) << false;
        QTest::newRow("administrator") << qint64(1) << true;
        QTest::newRow("manage server") << qint64(2) << true;
        QTest::newRow("manage channels and messages only") << qint64(4 | 32) << false;
        // 511 has the nine lowest bits set; clearing bits 1 and 2 leaves 508, every other one of
        // them.
        QTest::newRow("everything else") << qint64(511 & ~3) << false;
        QTest::newRow("administrator among others") << qint64(1 | 256) << true;
    }

    void canManage()
    {
        QFETCH(qint64, permissions);
        QFETCH(bool, canManage);
        QCOMPARE(DialogRules::canManageGuild(permissions), canManage);
    }

    // Sizes around the limit, as the chooser reads them; a refused file is never read.
    void picture_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("error");
        QTest::newRow("small") << qint64(5) << QString();
        QTest::newRow("empty") << qint64(0) << QString();
        // The limit itself is still accepted; the first refused size is one byte above it.
        QTest::newRow("exactly 30 MiB") << dialogs::kMaxPictureBytes << QString();
        QTest::newRow("one byte more") << dialogs::kMaxPictureBytes + 1 << kTooLarge;
    }

    void picture()
    {
        QFETCH(qint64, size);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("аватар.png"));
        {
            // The inner block closes the file before it is read, so everything written is on disk
            // by then.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("\x89PNG\r");
            // Cuts or extends the five bytes written above to the row's size: 5 keeps exactly
            // those, 0 drops them, and the large rows grow without 30 MiB being written from here.
            QVERIFY(file.resize(size));
        }
        const QVariantMap picture = DialogRules::readPicture(QUrl::fromLocalFile(path));
        QCOMPARE(picture.value("error").toString(), error);
        if (error.isEmpty()) {
            // The name must come back unchanged from the file URL, where Cyrillic letters may be
            // percent-encoded.
            QCOMPARE(picture.value("name").toString(), QStringLiteral("аватар.png"));
            QCOMPARE(picture.value("bytes").toByteArray().size(), size);
        } else {
            // The key is absent altogether, not present with an empty value, which is what an
            // accepted empty file has.
            QVERIFY(!picture.contains("bytes"));
        }
    }

    void pictureThatCannotBeRead_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("missing") << QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.png"));
        // The path exists, but a folder cannot be read as a file.
        QTest::newRow("a folder") << QUrl::fromLocalFile(QDir::tempPath());
        QTest::newRow("not a local file") << QUrl(QStringLiteral("https://example.com/a.png"));
        QTest::newRow("nothing") << QUrl();
    }

    void pictureThatCannotBeRead()
    {
        QFETCH(QUrl, url);
        const QVariantMap picture = DialogRules::readPicture(url);
        // Only the presence of a text is required, since the wording may depend on why the read
        // failed.
        QVERIFY(!picture.value("error").toString().isEmpty());
        QVERIFY(!picture.contains("bytes"));
    }

    // The invite dialog's view announces a change of its own server's invite, name or the
    // user's rights, and nothing else.
    void inviteViewFollowsItsServer_data()
    {
        QTest::addColumn<Change>("change");
        // How many times viewChanged must fire for the one change.
        QTest::addColumn<int>("announced");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<bool>("canManage");

        const QString unused = QStringLiteral("Использовано 0 раз. Без срока действия.");
        // Returns a function that sends the update later. The guild is captured by value because
        // the row runs after this slot has returned.
        const auto update = [](QJsonObject guild) {
            return [guild](Store &s) { s.send(storeEvent("guild_update", {{"guild", guild}})); };
        };
        // Wrapped in Change because a column accepts only its declared type, and a lambda has a
        // type of its own. Four invite fields change in one event and must be announced once. The
        // expiry is shown three hours after UTC, the zone the test gives the view.
        QTest::newRow("a new code")
            << Change(update(QJsonObject{{"id", 1},
                                         {"inviteCode", "Zx81Qa7P"},
                                         {"inviteUses", 4},
                                         {"inviteMaxUses", 25},
                                         {"inviteExpiresAt", "2025-03-01T15:30:00Z"}}))
            << 1 << true << QStringLiteral("Alpha") << QStringLiteral("Zx81Qa7P")
            << QStringLiteral("Использовано 4 из 25 раз. Действует до 2025-03-01 18:30:00.000.")
            << false;
        // The event carries only the name; the code and usage it leaves out keep their seeded
        // values.
        QTest::newRow("renamed") << Change(update(QJsonObject{{"id", 1}, {"name", "Alef"}})) << 1
                                 << true << QStringLiteral("Alef") << QStringLiteral("c") << unused
                                 << false;
        QTest::newRow("may now manage it")
            << Change(update(QJsonObject{{"id", 1}, {"permissions", 2}})) << 1 << true
            << QStringLiteral("Alpha") << QStringLiteral("c") << unused << true;
        // The server does change, but in a field this view does not show, so no signal may follow.
        QTest::newRow("a change that shows nothing here")
            << Change(update(QJsonObject{{"id", 1}, {"welcomeMessage", "Привет"}})) << 0 << true
            << QStringLiteral("Alpha") << QStringLiteral("c") << unused << false;
        QTest::newRow("another server's new code")
            << Change(update(QJsonObject{{"id", 2}, {"inviteCode", "x"}})) << 0 << true
            << QStringLiteral("Alpha") << QStringLiteral("c") << unused << false;
        // Losing the server is announced once too, and every text then reads as empty instead of
        // keeping the old server's values.
        QTest::newRow("the server is gone") << Change([](Store &s) {
            s.send(storeEvent("guild_delete", {{"guildId", 1}}));
        }) << 1 << false << QString() << QString()
                                            << QString() << false;
    }

    void inviteViewFollowsItsServer()
    {
        QFETCH(Change, change);
        QFETCH(int, announced);
        QFETCH(bool, exists);
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, usage);
        QFETCH(bool, canManage);

        // Declared before the view, so it is destroyed after it; the view is given a pointer to
        // this store's state.
        Store store;
        store.seed();
        InviteView view;
        view.setZone(QTimeZone(3 * 3600));
        view.setGuildId(1);
        // An id alone is not enough: until a state is set there is nothing to look it up in.
        QVERIFY(!view.exists());
        view.setState(store.state.get());
        QVERIFY(view.exists());
        QCOMPARE(view.code(), QStringLiteral("c"));

        // Attached after the set-up, so signals from setting the zone, id and state are not
        // counted.
        QSignalSpy spy(&view, &InviteView::viewChanged);
        change(store);
        QCOMPARE(spy.count(), announced);
        QCOMPARE(view.exists(), exists);
        QCOMPARE(view.name(), name);
        QCOMPARE(view.code(), code);
        QCOMPARE(view.usageLine(), usage);
        QCOMPARE(view.canManage(), canManage);
    }
};

QTEST_GUILESS_MAIN(TestDialogRules)
#include "tst_dialog_rules.moc"
