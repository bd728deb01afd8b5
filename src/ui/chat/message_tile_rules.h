#pragma once

// What a message tile shows that follows from rules rather than from one field: which actions
// its bar offers, the author's colour, the one-line preview of a replied-to message, the
// tooltip of a reaction chip, and how a link preview lays out its picture.

#include "records/attachment.h"
#include "records/guild.h"
#include "records/user.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace orvell::tile {

// The quick reactions of the action bar, in order (the heart with the emoji variation
// selector).
QStringList quickReactions();

// What decides the action bar's entries.
struct ActionFacts {
    bool mine = false;        // the author is the current user
    bool canModerate = false; // in this channel
    bool canPin = false;      // in this channel
    bool textChannel = false; // a server's text channel (not a conversation, voice or thread)
    bool hasThread = false;
    bool hasContent = false;
    bool pinned = false;
};

// The action bar's entries left to right: "react" once per quick reaction, then
// "addReaction", "reply", "thread", "forward", "pin" or "unpin", "edit", "delete", each only
// when it applies.
QStringList actions(const ActionFacts &facts);
// The entry's label, which is also its tooltip ("Ответить", …); for a quick reaction
// "Реакция " + the emoji.
QString actionLabel(const QString &action, const QString &emoji = {});

// The author's name colour: the colour of the highest of their roles in the server that has
// one, else the user's own colour. Opaque ARGB.
quint32 authorColor(const Guild *guild, const User &author);

// One line of a replied-to message: "Вложение" when it has no text; otherwise mentions named,
// custom emoji as ":name:", markup markers removed and line breaks made spaces.
QString replyPreview(const QString &content, const std::function<QString(qint64 userId)> &nameOf);

// "Анна, Борис и ещё 3 — 👍": the first eight names (more are not read), then how many more
// of `count` reacted.
QString reactionTooltip(const QStringList &names, qsizetype count, const QString &emoji);
// The reactors' names to pass to reactionTooltip.
constexpr qsizetype kTooltipNames = 8;

// How a link preview card lays out.
struct EmbedLayout {
    QString site;  // the site line; empty when there is none
    QString title; // the title, or the address
    bool sideImage = false;
    bool largeImage = false;
    double aspect = 0; // a large image's width / height, within 1.2 … 2.4
    int descriptionLines = 8;
};
EmbedLayout embedLayout(const Embed &embed);

} // namespace orvell::tile
