#pragma once

// The channel sidebar's rules: what the user may do in a server, which channels and threads
// show, the rows in display order, the menus' entries, and what a drop moves where.

#include "records/guild.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace orvell::sidebar {

struct Rights {
    bool manageChannels = false;
    bool openSettings = false;
    bool manageServer = false;
    bool owner = false;
    bool operator==(const Rights &) const = default;
};
Rights rightsOf(qint64 permissions, qint64 ownerId, qint64 myId);

// The white marker and the semi-bold name: unread, not the open one, not muted.
bool unreadMark(const Channel &channel, bool active);
// A channel of a collapsed category shows only while it has something to say.
bool channelShown(const Channel &channel, bool collapsed, bool active, int peopleInVoice);
bool threadShown(const Channel &thread, bool selected, bool collapsed, const QDateTime &now);

enum class RowKind { empty, category, channel, thread, voiceMember };
QString rowKindName(RowKind kind);

struct Row {
    qint64 key = 0;
    RowKind kind = RowKind::channel;
    qint64 itemId = 0; // category, channel or thread; the voice channel of a member row
    QString name;      // a member's display name
    bool voice = false;
    qint64 categoryId = 0; // 0: none
    bool active = false;
    bool unread = false; // the unread mark
    bool muted = false;
    int mentions = 0;
    bool collapsed = false; // a category's own state
    int slowmode = 0;
    // A voice member.
    qint64 userId = 0;
    QVariantMap user; // { displayName, avatarColor, avatarId }
    bool speaking = false;
    bool micMuted = false; // muted but not deafened
    bool deafened = false;
    bool operator==(const Row &) const = default;
};

// Distinct across kinds: ids of channels and categories may meet, and a member row belongs to
// one channel and one person, so a person moving channel is a new row.
qint64 rowKey(RowKind kind, qint64 id, qint64 userId = 0);

struct View {
    qint64 selectedId = 0;     // the open channel or thread
    qint64 voiceChannelId = 0; // the voice channel the user is connected to
    QSet<qint64> collapsed;
    QDateTime now;
    // Whether a person in the user's own voice channel is speaking.
    std::function<bool(qint64)> speaking;
};

// Uncategorised channels first, then each category's header and channels; threads after their
// channel, members after their voice channel. A server with neither channels nor categories
// gives one empty row.
QList<Row> rows(const Guild &guild, const View &view);

// Menu entries as the names the views draw: "invite", "markRead", "settings", "createText",
// "createVoice", "createCategory", "divider", "notify:all", "notify:mentions", "notify:none",
// "mute" or "unmute", "delete" or "leave".
QStringList serverMenu(const Guild &guild, const Rights &rights);
// "mute" or "unmute" (text channels), then for managers "rename", "slowmode", "delete".
QStringList channelMenu(const Channel &channel, const Rights &rights);
// Only managers get one: "createText", "createVoice", "rename", "delete".
QStringList categoryMenu(const Rights &rights);

struct Dragged {
    bool category = false;
    qint64 id = 0;
};
struct DropTarget {
    bool category = false;
    qint64 id = 0;
};
struct Move {
    bool category = false;
    qint64 id = 0;
    std::optional<qint64> categoryId; // a channel's new category
    int index = 0;
};
bool accepts(const Guild &guild, const Dragged &dragged, const DropTarget &target);
// The store call a drop makes, or none when the target refuses it.
std::optional<Move> dropMove(const Guild &guild, const Dragged &dragged, const DropTarget &target);

// The user panel's microphone button: muted counts deafened too; with push-to-talk the tooltip
// says so, and the icon turns green while the key is held.
struct MicButton {
    bool muted = false;
    bool talking = false;
    QString tooltip;
    bool operator==(const MicButton &) const = default;
};
MicButton micButton(bool muted, bool deafened, bool pushToTalk, bool keyHeld);

} // namespace orvell::sidebar
