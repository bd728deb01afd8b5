// The home side's rules: friend tabs and rows, conversation tiles, the contact chooser and the
// add-friend line.
#include "social_rules.h"

namespace orvell::social {

namespace {

// Compared as exact, case-sensitive text, so these must match the status strings in the friend
// entries.
const QString kFriend = QStringLiteral("friend");
const QString kIncoming = QStringLiteral("incoming");
const QString kOutgoing = QStringLiteral("outgoing");

} // namespace

// An unlisted tab number gives no rows, the same as the add-friend tab.
bool inTab(int tab, const QString &status, Presence presence)
{
    switch (tab) {
    case online:
        return status == kFriend && presence != Presence::offline;
    case all:
        return status == kFriend;
    case pending:
        // Both request directions land here, as would any status other than "friend".
        return status != kFriend;
    default:
        return false;
    }
}

// The count is shown even at zero: tab 2 with no rows reads "ОЖИДАНИЕ — 0".
QString tabCaption(int tab, int rows)
{
    QString head;
    switch (tab) {
    case online:
        head = QStringLiteral("В СЕТИ");
        break;
    case all:
        head = QStringLiteral("ВСЕ ДРУЗЬЯ");
        break;
    case pending:
        head = QStringLiteral("ОЖИДАНИЕ");
        break;
    default:
        return {};
    }
    return head + QStringLiteral(" — ") + QString::number(rows);
}

QString emptyTitle(int tab)
{
    switch (tab) {
    case online:
        return QStringLiteral("Никого из друзей нет в сети");
    case all:
        return QStringLiteral("У вас пока нет друзей");
    case pending:
        return QStringLiteral("Нет заявок в друзья");
    default:
        return {};
    }
}

// The request checks come first, so a request's direction hides the person's custom status. An
// empty custom status counts as none and falls through to the presence.
QString friendSubtitle(const QString &status, const std::optional<QString> &customStatus,
                       Presence presence)
{
    if (status == kIncoming)
        return QStringLiteral("Входящая заявка в друзья");
    if (status == kOutgoing)
        return QStringLiteral("Исходящая заявка в друзья");
    if (customStatus && !customStatus->isEmpty())
        return *customStatus;
    return presenceLabel(presence);
}

QStringList friendActions(const QString &status)
{
    if (status == kIncoming)
        return {QStringLiteral("accept"), QStringLiteral("decline")};
    if (status == kOutgoing)
        return {QStringLiteral("cancel")};
    return {QStringLiteral("message"), QStringLiteral("call"), QStringLiteral("remove")};
}

bool confirmsFirst(const QString &action)
{
    return action == QLatin1String("remove");
}

QString removeQuestion(const QString &displayName)
{
    return QStringLiteral("Удалить ") + displayName + QStringLiteral(" из друзей?");
}

// Outgoing requests are skipped, so this can be lower than the pending tab's row count: two
// incoming and one outgoing give 2 here but three rows there.
int incomingRequests(const QList<Friend> &friends)
{
    return static_cast<int>(std::count_if(friends.cbegin(), friends.cend(),
                                          [](const Friend &f) { return f.status == kIncoming; }));
}

bool dmUnread(int unreadCount, bool selected)
{
    return unreadCount >= 1 && !selected;
}

QString dmSubtitle(bool group, int memberCount, const std::optional<QString> &customStatus)
{
    if (group)
        return QString::number(memberCount) + QStringLiteral(" участников");
    return customStatus.value_or(QString());
}

// An empty needle matches everyone, so a blank query leaves the list unfiltered. " AN " becomes
// "an" and finds "Ivan".
bool contactMatches(const QString &displayName, const QString &login, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    return needle.isEmpty() || displayName.toLower().contains(needle) ||
           login.toLower().contains(needle);
}

QList<qint64> toggleChosen(QList<qint64> chosen, qint64 userId)
{
    // removeAll both removes and tells whether the person was chosen: a nonzero result skips the
    // append, otherwise a removed person would be added straight back. With nine chosen, a tenth
    // id returns the list unchanged.
    if (chosen.removeAll(userId) == 0 && chosen.size() < kMaxChosen)
        chosen.append(userId);
    return chosen;
}

QString groupButtonLabel(int chosen)
{
    if (chosen < 2)
        return QStringLiteral("Выберите минимум двоих");
    // The user is added to the count: two chosen people make a group of 3.
    return QStringLiteral("Создать группу (") + QString::number(chosen + 1) + QLatin1Char(')');
}

// The minimum of two must stay equal to the one in groupButtonLabel, or the button's text and
// state would disagree.
bool groupButtonEnabled(int chosen, bool busy)
{
    return chosen >= 2 && !busy;
}

// People are matched by user id, so two contacts sharing a display name are told apart.
QList<User> addMemberCandidates(const QList<User> &contacts, const Channel &conversation)
{
    QList<User> candidates;
    for (const User &user : contacts) {
        const bool member =
            std::any_of(conversation.dmMembers.cbegin(), conversation.dmMembers.cend(),
                        [&](const Member &m) { return m.user.id == user.id; });
        if (!member)
            candidates.append(user);
    }
    return candidates;
}

std::optional<QString> friendLogin(const QString &text)
{
    const QString login = text.trimmed();
    if (login.isEmpty())
        return std::nullopt;
    return login;
}

QString requestSentText(const QString &login)
{
    return QStringLiteral("Заявка отправлена пользователю ") + login;
}

} // namespace orvell::social
