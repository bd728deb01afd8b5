#pragma once

// The quick switcher's and the keyboard shortcuts' rules: which places the switcher offers and
// in what order, how a query narrows them, how the highlight and the server and channel steps
// move, and the table of shortcuts the help dialog lists.

#include "records/channel.h"
#include "records/guild.h"
#include "records/user.h"

#include <QList>
#include <QString>
#include <optional>

namespace orvell::switcher {

// What choosing a place does.
enum class Action { selectDM, selectChannel, joinVoice, selectGuild, openDM };
// The small picture before a place's title.
enum class Picture { avatar, group, hash, speaker, server };

struct Target {
    QString title;
    QString kindLabel;
    Picture picture = Picture::hash;
    Action action = Action::selectChannel;
    // The conversation, channel, server or user the action is about.
    qint64 id = 0;
    // The person shown when the picture is an avatar.
    User user;
    // Title, a space and the kind label, lower-cased.
    QString matchText;
};

// At most this many places are shown, however many match.
inline constexpr int kShownLimit = 12;

// Every place, in the order shown: conversations, then per server its loaded channels (threads
// included) followed by the server itself, then friends without a one-to-one conversation.
QList<Target> buildTargets(const QList<ChannelPtr> &conversations, const QList<GuildPtr> &guilds,
                           const QList<Friend> &friends, qint64 myId);

// The places whose match text holds the trimmed, lower-cased query, in build order, at most
// kShownLimit of them. An empty query keeps all.
QList<Target> filterTargets(const QList<Target> &targets, const QString &query);

// A step through `count` items from `current` by +1 or -1, wrapping at both ends. From no item
// (-1, or anything out of range) a step forward goes to the first and back to the last. -1
// when there are no items.
int stepIndex(int current, int count, int step);

// The highlight after the shown list changed to `count` rows: out of range becomes 0.
int keepHighlight(int highlight, int count);

// The server after a step: home (0) and then the servers in `guildIds`' order, wrapping.
// `selected` is the selected server, none for home.
qint64 guildAfterStep(const QList<qint64> &guildIds, std::optional<qint64> selected, int step);

// The channels the channel step walks: the server's text channels as the sidebar orders them,
// uncategorised first, then each category in the server's order; each group by position, then
// id. No threads, no voice channels; empty while the channels are not loaded.
QList<ChannelPtr> stepChannels(const Guild &guild);

// The channel after a step from `selected` (none, or not one of the list: nothing selected);
// null when the list is empty.
ChannelPtr channelAfterStep(const Guild &guild, std::optional<qint64> selected, int step);

struct ShortcutEntry {
    QString keys;
    QString description;
    bool operator==(const ShortcutEntry &) const = default;
};

// The rows of the shortcuts help, in order.
const QList<ShortcutEntry> &shortcutTable();

} // namespace orvell::switcher
