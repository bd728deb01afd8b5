#pragma once

// The home side's rules: which friend entries each tab lists and how a row reads, what a
// conversation tile shows, how the contact chooser filters and picks, and the add-friend line.

#include "records/channel.h"
#include "records/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace orvell::social {

// The friends view's tabs, in the order the header shows them.
enum Tab { online = 0, all = 1, pending = 2, addFriend = 3 };

// A group holds the user and at most this many chosen people.
inline constexpr int kMaxChosen = 9;

bool inTab(int tab, const QString &status, Presence presence);
// "В СЕТИ — 3"; empty for the add-friend tab.
QString tabCaption(int tab, int rows);
QString emptyTitle(int tab);
// The row's second line: the request's direction, else the custom status, else the presence.
QString friendSubtitle(const QString &status, const std::optional<QString> &customStatus,
                       Presence presence);
// The round buttons of a row, as names: "message", "call", "remove"; "accept", "decline";
// "cancel".
QStringList friendActions(const QString &status);
// Only removing a friend asks first; declining and cancelling a request do not.
bool confirmsFirst(const QString &action);
QString removeQuestion(const QString &displayName);
// What the friends entry and the pending tab's badge count: requests to the user only.
int incomingRequests(const QList<Friend> &friends);

// A tile reads as unread (semi-bold title, badge) only while it is not the open one.
bool dmUnread(int unreadCount, bool selected);
// For a group its size; for a one-to-one conversation the other person's custom status.
QString dmSubtitle(bool group, int memberCount, const std::optional<QString> &customStatus);

// The chooser's filter: the trimmed query, case ignored, inside the display name or the login.
bool contactMatches(const QString &displayName, const QString &login, const QString &query);
// Adds `userId` while fewer than kMaxChosen are chosen; removing always works.
QList<qint64> toggleChosen(QList<qint64> chosen, qint64 userId);
QString groupButtonLabel(int chosen);
bool groupButtonEnabled(int chosen, bool busy);
// The contacts who are not yet in the conversation, in the contacts' order.
QList<User> addMemberCandidates(const QList<User> &contacts, const Channel &conversation);

// The login a request goes to: the trimmed text, or none when blank.
std::optional<QString> friendLogin(const QString &text);
QString requestSentText(const QString &login);

} // namespace orvell::social

namespace orvell {

// The rules above for QML, as the singleton "SocialRules".
class SocialRules : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE static QString tabCaption(int tab, int rows)
    {
        return social::tabCaption(tab, rows);
    }
    Q_INVOKABLE static QString emptyTitle(int tab) { return social::emptyTitle(tab); }
    Q_INVOKABLE static bool confirmsFirst(const QString &action)
    {
        return social::confirmsFirst(action);
    }
    Q_INVOKABLE static QString removeQuestion(const QString &displayName)
    {
        return social::removeQuestion(displayName);
    }
    // The trimmed login, or "" when nothing should be sent.
    Q_INVOKABLE static QString friendLogin(const QString &text)
    {
        return social::friendLogin(text).value_or(QString());
    }
    Q_INVOKABLE static QString requestSentText(const QString &login)
    {
        return social::requestSentText(login);
    }
    Q_INVOKABLE static QString groupButtonLabel(int chosen)
    {
        return social::groupButtonLabel(chosen);
    }
    Q_INVOKABLE static bool groupButtonEnabled(int chosen, bool busy)
    {
        return social::groupButtonEnabled(chosen, busy);
    }
};

} // namespace orvell
