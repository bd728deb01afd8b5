#pragma once

// The texts and choices of forwarding, search and pinned messages that follow from rules: how a
// forward target is labelled and found, what the send button and the result say, the footer of
// a forwarded quote, and what a result card shows.

#include "records/channel.h"
#include "records/guild.h"
#include "records/message.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace orvell::lookup {

// A forward target's title: a conversation's title for the user, a thread under a known
// parent as "parent › thread", else the channel's name. `parent` is null when unknown.
QString targetTitle(const Channel &target, const Channel *parent, qint64 myId);
// "Личные сообщения", "Группа", or the server's name ("" when the server is unknown).
QString targetSubtitle(const Channel &target, const Guild *guild);
// "at" for conversations, "forum" for threads, "hash" for text channels.
QString targetIcon(const Channel &target);
// Whether a target shows for the search text: every target for a blank text, otherwise those
// whose title and subtitle contain it, case ignored.
bool targetMatches(const QString &title, const QString &subtitle, const QString &query);

// "Переслать", or with two or more chosen "Переслать (n)".
QString sendLabel(int chosen);
// "чат", "чата" or "чатов" after the number n.
QString chatsWord(int n);
// What the snack bar says once `sent` targets (at least one) received the message.
QString forwardResult(int sent);
// Shown when every chosen target had gone by the time of sending.
QString targetsGone();

// The forwarded quote's footer: the source ("#" + channel, or "личные сообщения") and its time.
QString forwardedSource(const std::optional<QString> &channelName);
QString forwardedFooter(const Forwarded &forwarded);

// A result card's text: at most the first kMaxCardChars characters, then "…".
constexpr int kMaxCardChars = 400;
QString cardContent(const QString &content);
// The muted line of a card without text: "📎 " + the first file's name when it is an ordinary
// file, otherwise the message's attachment label; "" for a message with text.
QString cardAttachmentLine(const Message &message);
// "#" + the channel's name among the server's loaded channels, or "#?".
QString resultLabel(const Guild *guild, qint64 channelId);
// dd.MM.yyyy in local time.
QString cardDate(const QDateTime &time);

} // namespace orvell::lookup
