// The profile card's rules (placement, role chips, actions, the friendship button, the mutual
// servers line) and its view over a store.
#include "profile_rules.h"
#include "profile_view.h"
#include "store_fixture.h"

#include <QTest>

// Lets QTest carry a CardActions in a data column, which addColumn and QFETCH in the actions test
// need. The macro specialises a Qt template, so it stands at global scope and ahead of the first
// use.
Q_DECLARE_METATYPE(orvell::profiles::CardActions)

using namespace orvell;
using namespace orvell::profiles;
using namespace orvell::test;

namespace {

// The viewer in the rule tests. It differs from kOwner so that a rule about one's own card cannot
// be mistaken for a rule about the owner's card.
constexpr qint64 kMe = 1;
constexpr qint64 kOwner = 7;

Role role(qint64 id, const QString &name, int position, std::optional<int> color = {})
{
    Role r;
    r.id = id;
    r.name = name;
    r.position = position;
    r.color = color;
    return r;
}

// Owned by user 7; user 2 holds "Low" and "High", user 3 nothing.
Guild fixture(qint64 permissions = 0)
{
    // The permissions are set on the guild itself, and the actions test passes them as bits. The
    // default of 0 grants nothing and serves the role chip test, which does not look at rights.
    Guild guild;
    guild.id = 1;
    guild.ownerId = kOwner;
    guild.permissions = permissions;
    // The lower role is listed first, and user 2 gets the ids in that order too. A result starting
    // with "High" therefore has to come from ordering by position, 9 before 1.
    guild.roles = {role(10, QStringLiteral("Low"), 1), role(11, QStringLiteral("High"), 9, 0xff00)};
    // The casts give every id the same type as kMe; a braced list in a range-for does not compile
    // when its element types differ.
    for (const qint64 id : {kMe, qint64(2), qint64(3), kOwner}) {
        Member member;
        member.user.id = id;
        guild.members.emplace(id, member);
    }
    // at() throws for a missing key, so this has to follow the loop that adds the members.
    guild.members.at(2).roleIds = {10, 11};
    return guild;
}

} // namespace

// Qt Test calls each slot once per row of the slot named the same plus _data, and the values of a
// row must follow the order of its addColumn calls. The rule tests call plain functions on small
// values, while the last two tests drive a ProfileView over a seeded store.
class ProfileRulesTest : public QObject {
    Q_OBJECT

private slots:
    void placement_data()
    {
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<bool>("anchored");
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QRectF>("card");

        // The card opens 12 to the right of the anchor and 40 above it: 300 + 12 = 312 and 200 -
        // 40 = 160.
        QTest::newRow("beside the anchor")
            << QSizeF(1280, 800) << true << QPointF(300, 200) << QRectF(312, 160, 320, 460);
        // 1200 + 12 = 1212 would run off the screen, so x is held at 1280 - 320 - 8 = 952.
        QTest::newRow("near the right edge: pushed left to stay 8 from it")
            << QSizeF(1280, 800) << true << QPointF(1200, 300) << QRectF(952, 260, 320, 460);
        // 700 - 40 = 660 is too low for a card 460 high, so y is held at 800 - 460 - 8 = 332.
        QTest::newRow("near the bottom: pushed up")
            << QSizeF(1280, 800) << true << QPointF(100, 700) << QRectF(112, 332, 320, 460);
        // 10 - 40 = -30 lies above the screen, so y becomes the margin of 8.
        QTest::newRow("near the top: pushed down")
            << QSizeF(1280, 800) << true << QPointF(100, 10) << QRectF(112, 8, 320, 460);
        QTest::newRow("no anchor: the middle")
            << QSizeF(1280, 800) << false << QPointF() << QRectF(812, 130, 320, 460);
        // A margin of 8 on both sides leaves 300 - 16 = 284 by 400 - 16 = 384, less than the usual
        // 320 by 460.
        QTest::newRow("small window: the card shrinks to fit")
            << QSizeF(300, 400) << false << QPointF() << QRectF(8, 8, 284, 384);
    }

    void placement()
    {
        QFETCH(QSizeF, screen);
        QFETCH(bool, anchored);
        QFETCH(QPointF, anchor);
        QFETCH(QRectF, card);
        // Rows without an anchor pass nullopt, so their empty QPointF is not taken for an anchor
        // at (0, 0).
        QCOMPARE(cardPlacement(screen, anchored ? std::optional(anchor) : std::nullopt), card);
    }

    void roleChips_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("ownerHasRoles");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<bool>("noRoles");

        QTest::newRow("roles highest first")
            << qint64(2) << false << QStringList{"High", "Low"} << false;
        QTest::newRow("no roles") << qint64(3) << false << QStringList{} << true;
        // The owner chip counts as a chip, so an owner who holds no role at all still does not get
        // the "no roles" state.
        QTest::newRow("owner without roles") << kOwner << false << QStringList{"Владелец"} << false;
        QTest::newRow("owner's chip comes first")
            << kOwner << true << QStringList{"Владелец", "High", "Low"} << false;
    }

    void roleChips()
    {
        QFETCH(qint64, userId);
        QFETCH(bool, ownerHasRoles);
        QFETCH(QStringList, chips);
        QFETCH(bool, noRoles);

        Guild guild = fixture();
        if (ownerHasRoles)
            guild.members.at(kOwner).roleIds = {10, 11};
        QStringList names;
        // The namespace is spelled out because the slot of the same name hides the function inside
        // this class. The friendButton and mutualLine tests do so for the same reason.
        for (const RoleChip &chip : profiles::roleChips(guild, userId))
            names.append(chip.name);
        QCOMPARE(names, chips);
        QCOMPARE(showsNoRoles(guild, userId), noRoles);
    }

    void actions_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("inGuild");
        QTest::addColumn<qint64>("permissions");
        QTest::addColumn<bool>("withRoles");
        QTest::addColumn<CardActions>("expected");

        // { message, kick, ban, roleEditor }
        QTest::newRow("own card: no actions")
            << kMe << true << qint64(1) << true << CardActions{false, false, false, true};
        // inGuild being false passes a null guild, so even permission 1 yields nothing but the
        // message action.
        QTest::newRow("outside a server")
            << qint64(2) << false << qint64(1) << true << CardActions{true, false, false, false};
        QTest::newRow("no rights")
            << qint64(2) << true << qint64(0) << true << CardActions{true, false, false, false};
        QTest::newRow("kick right")
            << qint64(2) << true << qint64(8) << true << CardActions{true, true, false, false};
        QTest::newRow("ban right")
            << qint64(2) << true << qint64(16) << true << CardActions{true, false, true, false};
        QTest::newRow("administrator")
            << qint64(2) << true << qint64(1) << true << CardActions{true, true, true, true};
        QTest::newRow("manage roles")
            << qint64(2) << true << qint64(64) << true << CardActions{true, false, false, true};
        // The same right as in the row above, but with no role to hand out the editor is not
        // offered.
        QTest::newRow("manage roles in a server without roles")
            << qint64(2) << true << qint64(64) << false << CardActions{true, false, false, false};
        // Permission 1 gives kick and ban over user 2, yet not over the owner. The role editor is
        // still offered here, as it is on the viewer's own card.
        QTest::newRow("owner: never kicked or banned")
            << kOwner << true << qint64(1) << true << CardActions{true, false, false, true};
    }

    void actions()
    {
        QFETCH(qint64, userId);
        QFETCH(bool, inGuild);
        QFETCH(qint64, permissions);
        QFETCH(bool, withRoles);
        QFETCH(CardActions, expected);

        Guild guild = fixture(permissions);
        if (!withRoles)
            guild.roles.clear();
        const CardActions got = cardActions(kMe, userId, inGuild ? &guild : nullptr);
        // Comparing field by field makes a failure name the action that differs.
        QCOMPARE(got.message, expected.message);
        QCOMPARE(got.kick, expected.kick);
        QCOMPARE(got.ban, expected.ban);
        QCOMPARE(got.roleEditor, expected.roleEditor);
    }

    void friendButton_data()
    {
        QTest::addColumn<QString>("status"); // empty: no entry
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("action");

        QTest::newRow("friend") << "friend"
                                << "Удалить из друзей"
                                << "remove";
        QTest::newRow("incoming") << "incoming"
                                  << "Принять заявку в друзья"
                                  << "accept";
        // Withdrawing one's own request uses the same "remove" action as ending a friendship; only
        // the label differs.
        QTest::newRow("outgoing") << "outgoing"
                                  << "Отменить заявку"
                                  << "remove";
        QTest::newRow("stranger") << ""
                                  << "Добавить в друзья"
                                  << "add";
    }

    void friendButton()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, action);
        // Stays empty for the stranger row, since having no entry is how a stranger is
        // represented.
        std::optional<Friend> entry;
        if (!status.isEmpty())
            entry = Friend{User{}, status, Presence::online};
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(profiles::friendButton(entry), (FriendButton{label, action}));
    }

    void mutualLine_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<int>("count"); // -1: the profile has not arrived
        QTest::addColumn<QString>("line");

        QTest::newRow("arrived") << qint64(2) << 3 << "Общих серверов: 3";
        // Zero is a real answer and gets its line, unlike a missing profile, which leaves the line
        // empty.
        QTest::newRow("none shared") << qint64(2) << 0 << "Общих серверов: 0";
        QTest::newRow("not arrived") << qint64(2) << -1 << "";
        QTest::newRow("own card") << kMe << 3 << "";
    }

    void mutualLine()
    {
        QFETCH(qint64, userId);
        QFETCH(int, count);
        QFETCH(QString, line);
        QCOMPARE(profiles::mutualLine(kMe, userId, count < 0 ? std::nullopt : std::optional(count)),
                 line);
    }

    // The card shows the store's record, then the profile's; an answer naming someone else is
    // a failure, not another person's name on the card.
    void viewFollowsTheProfile()
    {
        // Declared before the views, so it is destroyed after them; all three are given a raw
        // pointer to its state.
        Store store;
        store.seed();
        ProfileView view;
        view.setState(store.state.get());
        view.setGuildId(1);
        view.setUserId(3); // Cid, online, in server 1 (owned by Ann)

        QVERIFY(view.known());
        QCOMPARE(view.displayName(), QStringLiteral("Cid"));
        QCOMPARE(view.presenceLabel(), QStringLiteral("В сети"));
        QVERIFY(!view.owner());
        QVERIFY(view.noRoles());
        QVERIFY(view.canMessage());
        QCOMPARE(view.friendLabel(), QStringLiteral("Добавить в друзья"));
        // No profile has been applied yet, so the number of shared servers is unknown rather than
        // 0.
        QCOMPARE(view.mutualText(), QString());

        QJsonObject profile = user(3, "Cid Renamed");
        profile.insert("customStatus", "away");
        // The id matches the view's user, so the name and status are taken over, and the two
        // entries in mutualGuilds become the count.
        view.applyProfile({{"user", profile}, {"mutualGuilds", QJsonArray{1, 2}}});
        QCOMPARE(view.displayName(), QStringLiteral("Cid Renamed"));
        QCOMPARE(view.customStatus(), QStringLiteral("away"));
        QCOMPARE(view.mutualText(), QStringLiteral("Общих серверов: 2"));
        QVERIFY(view.error().isEmpty());

        ProfileView other;
        other.setState(store.state.get());
        other.setUserId(2);
        // The answer names user 5 while the view shows user 2. The whole answer is refused: the
        // name stays Bob, and even the server list does not produce a count.
        other.applyProfile({{"user", user(5, "Eve")}, {"mutualGuilds", QJsonArray{}}});
        QCOMPARE(other.displayName(), QStringLiteral("Bob"));
        QVERIFY(!other.error().isEmpty());
        QCOMPARE(other.mutualText(), QString());

        // The owner's card: the owner chip, and friendship follows the store.
        ProfileView owner;
        owner.setState(store.state.get());
        owner.setGuildId(1);
        owner.setUserId(1);
        QVERIFY(owner.owner());
        QVERIFY(!owner.noRoles());
        const QAbstractItemModel *chips = owner.roles();
        QCOMPARE(chips->rowCount(), 1);
        // Looks the model role up by its name, so the test does not depend on the role's number.
        QCOMPARE(chips->data(chips->index(0, 0), chips->roleNames().key("chipName")).toString(),
                 QStringLiteral("Владелец"));
        QVERIFY(!owner.canKick());
        QVERIFY(!owner.canBan());
        QCOMPARE(owner.friendLabel(), QStringLiteral("Удалить из друзей"));
    }

    // Nobody the store knows and no profile: the error takes the card's place.
    void unknownPersonShowsTheError()
    {
        Store store;
        store.seed();
        ProfileView view;
        view.setState(store.state.get());
        view.setUserId(99);
        QVERIFY(!view.known());
        // The failure arrives through the event loop, which this macro keeps running while it
        // waits. Both conditions are needed, because an error counts as final only once loading
        // has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!view.loading() && !view.error().isEmpty(), 10000);
        QVERIFY(!view.known());
    }
};

QTEST_GUILESS_MAIN(ProfileRulesTest)
#include "tst_profile_rules.moc"
