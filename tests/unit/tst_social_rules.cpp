// The home side's rules: friend tabs and rows, conversation tiles, the contact chooser and the
// add-friend line.
#include "social_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::social;

namespace {

// Fills in just the id and the status, which is what the badge and tab rules need here; the other
// fields keep their defaults.
Friend entry(qint64 id, const QString &status)
{
    Friend f;
    f.user.id = id;
    f.status = status;
    return f;
}

// Both ends are included: ids(1, 8) holds eight ids. A start above the end gives an empty list.
QList<qint64> ids(int from, int to)
{
    QList<qint64> list;
    for (int id = from; id <= to; ++id)
        list.append(id);
    return list;
}

} // namespace

// The functions under test take values and return values, so the tests share no state and can run
// in any order. A slot ending in _data supplies the rows for the slot of the same name.
class TestSocialRules : public QObject {
    Q_OBJECT

private slots:
    void tabs_data();
    void tabs();
    void friendRow_data();
    void friendRow();
    void pendingBadgeCountsIncomingOnly();
    void tile_data();
    void tile();
    void search_data();
    void search();
    void chooser_data();
    void chooser();
    void addMemberCandidates();
    void addFriendLine_data();
    void addFriendLine();
    void titleWithNobodyElse();
};

// Which entries each tab lists, with its caption and empty title.
void TestSocialRules::tabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("presence");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("empty");

    const QString onlineEmpty = QStringLiteral("Никого из друзей нет в сети");
    const QString allEmpty = QStringLiteral("У вас пока нет друзей");
    const QString pendingEmpty = QStringLiteral("Нет заявок в друзья");
    // Presence travels through the table as an int, which needs no meta type of its own, and is
    // cast back where it is used.
    const auto on = int(Presence::online);
    const auto off = int(Presence::offline);
    QTest::newRow("online: friend online")
        << 0 << "friend" << on << true << QStringLiteral("В СЕТИ — 4") << onlineEmpty;
    // Being in the online tab does not require the exact status online: an idle friend belongs
    // there too.
    QTest::newRow("online: idle counts") << 0 << "friend" << int(Presence::idle) << true
                                         << QStringLiteral("В СЕТИ — 4") << onlineEmpty;
    QTest::newRow("online: friend offline")
        << 0 << "friend" << off << false << QStringLiteral("В СЕТИ — 4") << onlineEmpty;
    // Presence alone is not enough, since someone who has merely sent a request is not yet a
    // friend.
    QTest::newRow("online: request online")
        << 0 << "incoming" << on << false << QStringLiteral("В СЕТИ — 4") << onlineEmpty;
    QTest::newRow("all: friend offline")
        << 1 << "friend" << off << true << QStringLiteral("ВСЕ ДРУЗЬЯ — 4") << allEmpty;
    QTest::newRow("all: outgoing")
        << 1 << "outgoing" << on << false << QStringLiteral("ВСЕ ДРУЗЬЯ — 4") << allEmpty;
    // Presence plays no part in the pending tab: an offline sender is listed just as an online
    // recipient is.
    QTest::newRow("pending: incoming")
        << 2 << "incoming" << off << true << QStringLiteral("ОЖИДАНИЕ — 4") << pendingEmpty;
    QTest::newRow("pending: outgoing")
        << 2 << "outgoing" << on << true << QStringLiteral("ОЖИДАНИЕ — 4") << pendingEmpty;
    QTest::newRow("pending: friend")
        << 2 << "friend" << on << false << QStringLiteral("ОЖИДАНИЕ — 4") << pendingEmpty;
    // Tab 3 has a form instead of a list, so its caption and empty title are empty strings.
    QTest::newRow("add friend lists nobody")
        << 3 << "friend" << on << false << QString() << QString();
}

void TestSocialRules::tabs()
{
    QFETCH(int, tab);
    QFETCH(QString, status);
    QFETCH(int, presence);
    QFETCH(bool, listed);
    QFETCH(QString, caption);
    QFETCH(QString, empty);
    QCOMPARE(inTab(tab, status, static_cast<Presence>(presence)), listed);
    // The count is fixed at 4 and does not depend on the row, which is why each non-empty caption
    // in the table ends in 4.
    QCOMPARE(tabCaption(tab, 4), caption);
    QCOMPARE(emptyTitle(tab), empty);
}

// The second line and the buttons of a row; only removing a friend asks first.
void TestSocialRules::friendRow_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("customStatus"); // "-": none
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("confirmed");

    // Shared by all the friend rows below, because the buttons depend on the status and not on the
    // presence.
    const QStringList friendActions{"message", "call", "remove"};
    // The custom status is set here on purpose: for a request the line describing the request
    // takes its place.
    QTest::newRow("incoming") << "incoming"
                              << "на море" << int(Presence::online)
                              << QStringLiteral("Входящая заявка в друзья")
                              << QStringList{"accept", "decline"} << QStringList{};
    // The user's own request offers one button, and withdrawing it asks no question.
    QTest::newRow("outgoing") << "outgoing"
                              << "-" << int(Presence::online)
                              << QStringLiteral("Исходящая заявка в друзья")
                              << QStringList{"cancel"} << QStringList{};
    // A custom status is shown in place of the presence text, even for do not disturb.
    QTest::newRow("custom status wins")
        << "friend"
        << "на море" << int(Presence::dnd) << QStringLiteral("на море") << friendActions
        << QStringList{"remove"};
    // A status that is set but empty counts as none, so the presence text comes back. Because ""
    // is a case of its own, the table marks a missing status with "-".
    QTest::newRow("empty custom status")
        << "friend"
        << "" << int(Presence::dnd) << QStringLiteral("Не беспокоить") << friendActions
        << QStringList{"remove"};
    QTest::newRow("online") << "friend"
                            << "-" << int(Presence::online) << QStringLiteral("В сети")
                            << friendActions << QStringList{"remove"};
    QTest::newRow("idle") << "friend"
                          << "-" << int(Presence::idle) << QStringLiteral("Неактивен")
                          << friendActions << QStringList{"remove"};
    // An offline friend keeps the same three buttons, the call included.
    QTest::newRow("offline") << "friend"
                             << "-" << int(Presence::offline) << QStringLiteral("Не в сети")
                             << friendActions << QStringList{"remove"};
}

void TestSocialRules::friendRow()
{
    QFETCH(QString, status);
    QFETCH(QString, customStatus);
    QFETCH(int, presence);
    QFETCH(QString, subtitle);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, confirmed);
    // Keeps the two cases apart: "-" becomes no value at all, while "" stays a value that happens
    // to be empty.
    const std::optional<QString> custom =
        customStatus == "-" ? std::nullopt : std::optional<QString>(customStatus);
    QCOMPARE(friendSubtitle(status, custom, static_cast<Presence>(presence)), subtitle);
    QCOMPARE(friendActions(status), actions);
    // Runs each button the row offers through confirmsFirst, so the expected list also proves that
    // the others, such as "decline" and "cancel", act at once.
    QStringList asking;
    for (const QString &action : friendActions(status)) {
        if (confirmsFirst(action))
            asking.append(action);
    }
    QCOMPARE(asking, confirmed);
    // The name is put into the question exactly as given, without being inflected.
    QCOMPARE(removeQuestion(QStringLiteral("Анна")), QStringLiteral("Удалить Анна из друзей?"));
}

// The badge counts requests to the user, while the pending tab also lists the user's own.
void TestSocialRules::pendingBadgeCountsIncomingOnly()
{
    // One friend, two incoming and two outgoing requests: the badge must say 2, while the pending
    // tab lists 4.
    const QList<Friend> friends{entry(1, "friend"), entry(2, "incoming"), entry(3, "outgoing"),
                                entry(4, "outgoing"), entry(5, "incoming")};
    QCOMPARE(incomingRequests(friends), 2);
    int listed = 0;
    // Here pending is the tab constant, not a list. The presence passed is arbitrary, as that tab
    // ignores it.
    for (const Friend &f : friends)
        listed += inTab(pending, f.status, Presence::online) ? 1 : 0;
    QCOMPARE(listed, 4);
    QCOMPARE(incomingRequests({}), 0);
}

void TestSocialRules::tile_data()
{
    QTest::addColumn<int>("unreadCount");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("members");
    QTest::addColumn<QString>("customStatus"); // "-": none
    QTest::addColumn<bool>("unread");
    QTest::addColumn<QString>("subtitle");

    QTest::newRow("unread") << 1 << false << false << 2 << "-" << true << QString();
    // Five unread messages, but the conversation is open, so the tile is not marked.
    QTest::newRow("unread but open") << 5 << true << false << 2 << "-" << false << QString();
    QTest::newRow("read") << 0 << false << false << 2 << "занят" << false
                          << QStringLiteral("занят");
    // The member count wins over the custom status in a group, and the unread mark works as it
    // does for two people.
    QTest::newRow("group") << 3 << false << true << 4 << "занят" << true
                           << QStringLiteral("4 участников");
}

void TestSocialRules::tile()
{
    QFETCH(int, unreadCount);
    QFETCH(bool, selected);
    QFETCH(bool, group);
    QFETCH(int, members);
    QFETCH(QString, customStatus);
    QFETCH(bool, unread);
    QFETCH(QString, subtitle);
    // Two separate rules share a row: the mark depends on the count and the selection, the
    // subtitle on the other three inputs.
    QCOMPARE(dmUnread(unreadCount, selected), unread);
    const std::optional<QString> custom =
        customStatus == "-" ? std::nullopt : std::optional<QString>(customStatus);
    QCOMPARE(dmSubtitle(group, members, custom), subtitle);
}

void TestSocialRules::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");

    // The person: display name "Анна Петрова", login "anna_p".
    QTest::newRow("empty finds all") << "" << true;
    // Trimming leaves an empty query, which filters nobody out.
    QTest::newRow("blank finds all") << "   " << true;
    QTest::newRow("login in capitals") << "ANNA_" << true;
    // Part of a word is enough: "петров" is found inside "Петрова", and the capital letter does
    // not matter.
    QTest::newRow("name lower-cased") << "петров" << true;
    // Ignoring case has to work beyond ASCII, since names may be Cyrillic.
    QTest::newRow("name in capitals") << "АННА" << true;
    // After trimming, "na_p" matches in the middle of "anna_p", so a match need not start at the
    // beginning.
    QTest::newRow("trimmed") << "  na_p " << true;
    QTest::newRow("neither") << "boris" << false;
    // Each word would match by itself, one in the name and one in the login, but the query is
    // looked for as a whole within one field.
    QTest::newRow("across fields") << "петрова anna" << false;
}

void TestSocialRules::search()
{
    QFETCH(QString, query);
    QFETCH(bool, found);
    QCOMPARE(contactMatches(QStringLiteral("Анна Петрова"), QStringLiteral("anna_p"), query),
             found);
}

// The group chooser: at most nine chosen, removing always possible, and the button.
void TestSocialRules::chooser_data()
{
    QTest::addColumn<QList<qint64>>("before");
    QTest::addColumn<qint64>("tapped");
    QTest::addColumn<QList<qint64>>("after");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("first") << QList<qint64>{} << qint64(1) << QList<qint64>{1}
                           << QStringLiteral("Выберите минимум двоих") << false;
    // The label counts the user as well: two chosen make a group of 3. Two is also the smallest
    // choice that enables the button.
    QTest::newRow("second") << QList<qint64>{1} << qint64(2) << QList<qint64>{1, 2}
                            << QStringLiteral("Создать группу (3)") << true;
    // Dropping below two brings back the hint and disables the button again.
    QTest::newRow("untick to one") << QList<qint64>{1, 2} << qint64(1) << QList<qint64>{2}
                                   << QStringLiteral("Выберите минимум двоих") << false;
    // Nine chosen people and the user make the largest group, 10.
    QTest::newRow("ninth") << ids(1, 8) << qint64(9) << ids(1, 9)
                           << QStringLiteral("Создать группу (10)") << true;
    // The list comes back unchanged: the tenth neither joins nor pushes out an earlier choice, and
    // the button still works.
    QTest::newRow("tenth is refused")
        << ids(1, 9) << qint64(10) << ids(1, 9) << QStringLiteral("Создать группу (10)") << true;
    // The limit blocks adding but not removing. The remaining ids keep their order.
    QTest::newRow("untick at the limit")
        << ids(1, 9) << qint64(5) << QList<qint64>{1, 2, 3, 4, 6, 7, 8, 9}
        << QStringLiteral("Создать группу (9)") << true;
}

void TestSocialRules::chooser()
{
    QFETCH(QList<qint64>, before);
    QFETCH(qint64, tapped);
    QFETCH(QList<qint64>, after);
    QFETCH(QString, label);
    QFETCH(bool, enabled);
    // The result is a new list; the original is still needed below to tell whether the choice had
    // been at the limit.
    const QList<qint64> chosen = toggleChosen(before, tapped);
    QCOMPARE(chosen, after);
    const int n = static_cast<int>(chosen.size());
    QCOMPARE(groupButtonLabel(n), label);
    QCOMPARE(groupButtonEnabled(n, false), enabled);
    // A true second argument disables the button, however many are chosen.
    QVERIFY(!groupButtonEnabled(n, true));
    // After untick at the limit another can be chosen.
    if (before.size() == kMaxChosen && after.size() < kMaxChosen)
        QCOMPARE(toggleChosen(chosen, 10).size(), kMaxChosen);
}

void TestSocialRules::addMemberCandidates()
{
    QList<User> contacts;
    // Contacts 2 to 5 against members 1, 3 and 5 leave 2 and 4. Member 1 is not a contact and so
    // has no effect on the result.
    for (qint64 id : {2, 3, 4, 5}) {
        User u;
        u.id = id;
        contacts.append(u);
    }
    Channel group;
    group.kind = ChannelKind::group;
    for (qint64 id : {1, 3, 5}) {
        Member m;
        m.user.id = id;
        group.dmMembers.append(m);
    }
    QList<qint64> left;
    // The social:: prefix is required: inside this class the plain name finds the test slot, which
    // hides the free function.
    for (const User &u : social::addMemberCandidates(contacts, group))
        left.append(u.id);
    QCOMPARE(left, (QList<qint64>{2, 4}));
    group.dmMembers.clear();
    // With no members there is nobody to leave out, so the four contacts all remain.
    QCOMPARE(social::addMemberCandidates(contacts, group).size(), 4);
}

void TestSocialRules::addFriendLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("login"); // empty: nothing is sent

    QTest::newRow("plain") << "anna"
                           << "anna";
    // Tabs are trimmed along with spaces, at both ends.
    QTest::newRow("trimmed") << "  anna \t"
                             << "anna";
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("blank") << "   \n" << QString();
}

void TestSocialRules::addFriendLine()
{
    QFETCH(QString, text);
    QFETCH(QString, login);
    const std::optional<QString> sent = friendLogin(text);
    // An empty expected login means that no value may be returned, which is different from
    // returning an empty one.
    QCOMPARE(sent.has_value(), !login.isEmpty());
    // Reading the optional is valid only when it holds a value, so the text is checked just for
    // logins that would be sent.
    if (sent) {
        QCOMPARE(*sent, login);
        QCOMPARE(requestSentText(*sent), QStringLiteral("Заявка отправлена пользователю ") + login);
    }
}

void TestSocialRules::titleWithNobodyElse()
{
    Channel group;
    group.kind = ChannelKind::group;
    Member me;
    me.user.id = 1;
    me.user.displayName = QStringLiteral("Я");
    group.dmMembers = {me};
    // User 1 is left out of the title as the viewer. Nobody remains, so a fixed text is shown
    // instead of an empty title or the user's own name.
    QCOMPARE(group.dmTitle(1), QStringLiteral("Только вы"));
}

// Runs without an application object, as these rules need neither an event loop nor a GUI.
QTEST_APPLESS_MAIN(TestSocialRules)
#include "tst_social_rules.moc"
