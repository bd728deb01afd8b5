#pragma once

// What the server rail shows, without a window: a server's abbreviation, the home tile's badge,
// which conversations get a shortcut, and a server tile's pill and badge.

#include "records/channel.h"

#include <QList>
#include <QString>

namespace orvell::rail {

inline constexpr int kMaxShortcuts = 5;

// "?" for a blank name; the first two characters of a single word; otherwise the first
// character of each of the first three words. Characters are code points, case kept.
QString serverAbbreviation(const QString &name);

// Pending friend requests plus the unread messages of every conversation that is not muted.
int homeBadge(int pendingRequests, const QList<ChannelPtr> &conversations);

// The first five conversations, in the given order, with unread messages and not muted.
QList<ChannelPtr> shortcuts(const QList<ChannelPtr> &conversations);

// Whether "Прочитать все личные сообщения" has anything to do.
bool anyConversationUnread(const QList<ChannelPtr> &conversations);

// A server tile's badge (0: none) and its short unread pill.
int serverBadge(bool muted, int mentions);
bool serverPill(bool muted, bool hasUnread);

} // namespace orvell::rail
