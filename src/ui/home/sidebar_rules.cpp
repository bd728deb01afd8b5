/*
 * Decides which sidebar rows a server gets, what the menus offer and where a dragged item may
 * land, using only the arguments passed in. rows walks the uncategorised channels and then each
 * category, asking channelShown and threadShown what survives a collapsed category. dropMove goes
 * through accepts first and then works out a position among channels of the same type. The results
 * are plain values, so callers apply the moves and menu choices themselves.
 */
#include "sidebar_rules.h"

#include <QHash>
#include <algorithm>

namespace orvell::sidebar {

namespace {

bool isVoice(const Channel &channel)
{
    return channel.kind == ChannelKind::voice;
}

// Muting silences a channel's unread state for the mark and for the collapsed-category exception
// alike, since both go through here.
bool says(const Channel &channel)
{
    return channel.hasUnread() && !channel.muted;
}

// Channels of a category (or of none) that share `voice`, in display order.
QList<ChannelPtr> run(const Guild &guild, std::optional<qint64> categoryId, bool voice)
{
    QList<ChannelPtr> result = guild.channelsIn(categoryId);
    result.removeIf([voice](const ChannelPtr &c) { return isVoice(*c) != voice; });
    return result;
}

int indexOf(const QList<ChannelPtr> &list, qint64 id)
{
    // Gives -1 when the id is not in the list.
    const auto it =
        std::find_if(list.cbegin(), list.cend(), [id](const ChannelPtr &c) { return c->id == id; });
    return it == list.cend() ? -1 : static_cast<int>(it - list.cbegin());
}

int categoryIndex(const Guild &guild, qint64 id)
{
    for (qsizetype i = 0; i < guild.categories.size(); ++i) {
        if (guild.categories[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

Rights rightsOf(qint64 permissions, qint64 ownerId, qint64 myId)
{
    const auto has = [permissions](Permission bit) { return hasPermission(permissions, bit); };
    Rights rights;
    rights.manageChannels = has(Permission::manageChannels);
    rights.manageServer = has(Permission::manageServer);
    // Any one of these five permissions is enough to open the settings; manageServer stays a
    // separate, narrower right.
    rights.openSettings = has(Permission::manageServer) || has(Permission::kickMembers) ||
                          has(Permission::banMembers) || has(Permission::manageRoles) ||
                          has(Permission::manageExpressions);
    // An id of 0 means nobody is known, and must not match an owner id that is also 0.
    rights.owner = myId != 0 && ownerId == myId;
    return rights;
}

bool unreadMark(const Channel &channel, bool active)
{
    return !active && says(channel);
}

bool channelShown(const Channel &channel, bool collapsed, bool active, int peopleInVoice)
{
    // An open category shows everything. In a collapsed one a channel stays if it is active, has
    // unmuted unread messages, or is a voice channel with someone in it.
    if (!collapsed || active)
        return true;
    return says(channel) || (isVoice(channel) && peopleInVoice > 0);
}

bool threadShown(const Channel &thread, bool selected, bool collapsed, const QDateTime &now)
{
    // Tested before the collapsed state and the age, so a selected or unread thread stays visible
    // however old it is and even under a closed category.
    if (selected || says(thread))
        return true;
    // For the rest, the cutoff is strict: at noon on the 10th, a thread last active at noon on the
    // 7th is already hidden, and one active a second later still shows.
    if (collapsed)
        return false;
    // No activity time counts as newest, as in the thread order.
    return !thread.lastActivityAt || *thread.lastActivityAt > now.addSecs(-72 * 3600);
}

QString rowKindName(RowKind kind)
{
    // There is no default branch, so compilers that check enum switches can point out a kind left
    // without a name.
    switch (kind) {
    case RowKind::empty:
        return QStringLiteral("empty");
    case RowKind::category:
        return QStringLiteral("category");
    case RowKind::channel:
        return QStringLiteral("channel");
    case RowKind::thread:
        return QStringLiteral("thread");
    case RowKind::voiceMember:
        return QStringLiteral("voiceMember");
    }
    return {};
}

// Multiplying by 4 leaves room for a tag that separates kinds: category 5 gets 21 and channel 5
// gets 22. Channels and threads share a tag, so their ids must not overlap within a server. The
// placeholder's 0 cannot clash, as the other keys carry a non-zero tag.
qint64 rowKey(RowKind kind, qint64 id, qint64 userId)
{
    switch (kind) {
    case RowKind::empty:
        return 0;
    case RowKind::category:
        return id * 4 + 1;
    case RowKind::channel:
    case RowKind::thread:
        return id * 4 + 2;
    // The mask keeps 60 bits of the hash, so multiplying by 4 and adding 3 still fits a positive
    // qint64.
    case RowKind::voiceMember:
        // Within one server a person has one voice state, so the pair is rare enough to
        // fold; the low bits keep it apart from the other kinds.
        return static_cast<qint64>(qHashMulti(0, id, userId) & 0x0FFF'FFFF'FFFF'FFFFull) * 4 + 3;
    }
    return 0;
}

QList<Row> rows(const Guild &guild, const View &view)
{
    QList<Row> result;
    // Threads are left out of the test, since they are drawn only beneath a parent channel.
    const bool noChannels =
        !guild.channels ||
        std::none_of(guild.channels->cbegin(), guild.channels->cend(),
                     [](const ChannelPtr &c) { return c->kind != ChannelKind::thread; });
    // One placeholder row stands for a server with nothing to list. A single category, even
    // without channels, is enough to avoid it.
    if (noChannels && guild.categories.isEmpty()) {
        Row empty;
        empty.kind = RowKind::empty;
        empty.key = rowKey(RowKind::empty, 0);
        result.append(empty);
        return result;
    }

    const auto addGroup = [&](std::optional<qint64> categoryId) {
        // The group without a category has no header to click and is never collapsed; the first
        // test also guards the dereference.
        const bool collapsed = categoryId && view.collapsed.contains(*categoryId);
        for (const ChannelPtr &channel : guild.channelsIn(categoryId)) {
            const bool voice = isVoice(*channel);
            // Active means something different per type: a voice channel is active while connected
            // to, a text channel while selected.
            const bool active =
                voice ? channel->id == view.voiceChannelId : channel->id == view.selectedId;
            const QList<VoiceState> inVoice =
                voice ? guild.voiceIn(channel->id) : QList<VoiceState>();
            // A hidden channel's unread threads still show.
            const bool shown =
                channelShown(*channel, collapsed, active, static_cast<int>(inVoice.size()));
            // Filled in even when the channel is hidden, because its threads take their category
            // from it.
            Row row;
            row.key = rowKey(RowKind::channel, channel->id);
            row.kind = RowKind::channel;
            row.itemId = channel->id;
            row.name = channel->name;
            row.voice = voice;
            row.categoryId = channel->categoryId.value_or(0);
            row.active = active;
            row.unread = unreadMark(*channel, active);
            row.muted = channel->muted;
            // The open channel drops its mention count, just as unreadMark drops its mark.
            row.mentions = active ? 0 : channel->mentionCount;
            row.slowmode = channel->slowmodeSeconds;
            if (shown)
                result.append(row);

            // Runs before the check for a hidden channel, so threads are filtered by their own
            // rule. Voice channels list people instead of threads.
            if (!voice) {
                for (const ChannelPtr &thread : guild.threadsOf(channel->id)) {
                    const bool selected = thread->id == view.selectedId;
                    if (!threadShown(*thread, selected, collapsed, view.now))
                        continue;
                    Row line;
                    line.key = rowKey(RowKind::thread, thread->id);
                    line.kind = RowKind::thread;
                    line.itemId = thread->id;
                    line.name = thread->name;
                    line.categoryId = row.categoryId;
                    line.active = selected;
                    line.unread = unreadMark(*thread, selected);
                    line.muted = thread->muted;
                    line.mentions = selected ? 0 : thread->mentionCount;
                    result.append(line);
                }
                continue;
            }
            if (!shown)
                continue;
            for (const VoiceState &state : inVoice) {
                // A voice state whose user has no member record gives no row, as the name and
                // avatar come from that record.
                const auto member = guild.members.find(state.userId);
                if (member == guild.members.end())
                    continue;
                const User &user = member->second.user;
                Row line;
                // Both ids go into the key, so a person who moves to another channel becomes a
                // different row.
                line.key = rowKey(RowKind::voiceMember, channel->id, state.userId);
                line.kind = RowKind::voiceMember;
                line.itemId = channel->id;
                line.categoryId = row.categoryId;
                line.name = user.displayName;
                line.userId = state.userId;
                line.user = {{QStringLiteral("displayName"), user.displayName},
                             {QStringLiteral("avatarColor"), user.avatarColor},
                             {QStringLiteral("avatarId"), user.avatarId.value_or(QString())}};
                // Speaking is shown only in the channel the user is connected to. The callback is
                // tested before the call because a View may carry none.
                line.speaking = channel->id == view.voiceChannelId && view.speaking &&
                                view.speaking(state.userId);
                // Being deafened takes precedence: someone both muted and deafened gets only the
                // deafened flag, so the two never show together.
                line.micMuted = state.muted && !state.deafened;
                line.deafened = state.deafened;
                result.append(line);
            }
        }
    };

    // Channels without a category come first, above the first category header.
    addGroup(std::nullopt);
    for (const Category &category : guild.categories) {
        Row header;
        header.key = rowKey(RowKind::category, category.id);
        header.kind = RowKind::category;
        header.itemId = category.id;
        header.name = category.name;
        header.categoryId = category.id;
        header.collapsed = view.collapsed.contains(category.id);
        // Added whether or not the category is collapsed or empty, so it can always be reopened.
        result.append(header);
        addGroup(category.id);
    }
    return result;
}

// Order matters, as the list is the menu from top to bottom. A plain member of an unmuted server
// with nothing unread gets eight entries: invite, divider, the three notify levels, mute, divider,
// leave. An owner sees delete in place of leave.
QStringList serverMenu(const Guild &guild, const Rights &rights)
{
    QStringList entries{QStringLiteral("invite")};
    if (guild.hasUnread() || guild.mentionCount() > 0)
        entries << QStringLiteral("markRead");
    if (rights.openSettings)
        entries << QStringLiteral("settings");
    if (rights.manageChannels)
        entries << QStringLiteral("createText") << QStringLiteral("createVoice")
                << QStringLiteral("createCategory");
    entries << QStringLiteral("divider") << QStringLiteral("notify:all")
            << QStringLiteral("notify:mentions") << QStringLiteral("notify:none")
            << (guild.muted ? QStringLiteral("unmute") : QStringLiteral("mute"))
            << QStringLiteral("divider")
            << (rights.owner ? QStringLiteral("delete") : QStringLiteral("leave"));
    return entries;
}

QStringList channelMenu(const Channel &channel, const Rights &rights)
{
    // A voice channel offers neither muting nor slowmode, so without the right to manage channels
    // its menu is empty.
    QStringList entries;
    const bool text = !isVoice(channel);
    if (text)
        entries << (channel.muted ? QStringLiteral("unmute") : QStringLiteral("mute"));
    if (rights.manageChannels) {
        entries << QStringLiteral("rename");
        if (text)
            entries << QStringLiteral("slowmode");
        entries << QStringLiteral("delete");
    }
    return entries;
}

QStringList categoryMenu(const Rights &rights)
{
    if (!rights.manageChannels)
        return {};
    return {QStringLiteral("createText"), QStringLiteral("createVoice"), QStringLiteral("rename"),
            QStringLiteral("delete")};
}

bool accepts(const Guild &guild, const Dragged &dragged, const DropTarget &target)
{
    if (dragged.category) {
        return target.category && target.id != dragged.id && categoryIndex(guild, dragged.id) >= 0;
    }
    const ChannelPtr channel = guild.channel(dragged.id);
    // Threads follow their parent channel and cannot be dragged; further down they are refused as
    // targets too.
    if (!channel || channel->kind == ChannelKind::thread)
        return false;
    if (target.category)
        return categoryIndex(guild, target.id) >= 0;
    const ChannelPtr onto = guild.channel(target.id);
    // A channel lands only on another channel of its own type. Dropping it on itself is refused,
    // so no move is produced.
    return onto && onto->id != channel->id && onto->kind != ChannelKind::thread &&
           isVoice(*onto) == isVoice(*channel);
}

std::optional<Move> dropMove(const Guild &guild, const Dragged &dragged, const DropTarget &target)
{
    if (!accepts(guild, dragged, target))
        return std::nullopt;
    if (dragged.category)
        return Move{.category = true,
                    .id = dragged.id,
                    .categoryId = std::nullopt,
                    .index = categoryIndex(guild, target.id)};
    // accepts has already established that this channel exists, as it has for the target further
    // down, so neither is tested again.
    const ChannelPtr channel = guild.channel(dragged.id);
    const bool voice = isVoice(*channel);
    // On a category header the channel goes to the end of its type: with three text and two voice
    // channels there, a text channel from elsewhere gets index 3.
    if (target.category) {
        return Move{.category = false,
                    .id = dragged.id,
                    .categoryId = target.id,
                    .index = static_cast<int>(run(guild, target.id, voice).size())};
    }
    const ChannelPtr onto = guild.channel(target.id);
    // The index is the target's place in the list as it stands before the move, with the dragged
    // channel still counted if it is there. With text channels a, b, c, dropping a on c gives 2.
    return Move{.category = false,
                .id = dragged.id,
                .categoryId = onto->categoryId,
                .index = indexOf(run(guild, onto->categoryId, voice), onto->id)};
}

MicButton micButton(bool muted, bool deafened, bool pushToTalk, bool keyHeld)
{
    // Checked first, so muting or deafening overrides push-to-talk and a held key changes nothing.
    // Deafened alone also gives the muted look.
    if (muted || deafened)
        return {true, false, QStringLiteral("Включить микрофон")};
    // Only in this mode does the held key matter: it sets the second value and switches the label.
    if (pushToTalk) {
        return {false, keyHeld,
                keyHeld ? QStringLiteral("Push-to-talk — говорите")
                        : QStringLiteral("Push-to-talk")};
    }
    return {false, false, QStringLiteral("Выключить микрофон")};
}

} // namespace orvell::sidebar
