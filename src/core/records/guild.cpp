#include "records/guild.h"

#include "records/counts.h"
#include "records/decode.h"

#include <algorithm>
#include <tuple>

namespace orvell {

namespace {

template <typename T>
std::optional<QList<T>> listIfPresent(const QJsonObject &o, const char *key)
{
    const QJsonValue value = o.value(QLatin1String(key));
    if (!value.isArray())
        return std::nullopt;
    return field::recordsOf<T>(value.toArray(), key);
}

} // namespace

Guild Guild::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Guild guild;
    guild.id = field::integer(o, "id");
    guild.name = field::text(o, "name");
    guild.ownerId = field::integer(o, "ownerId");
    guild.inviteCode = field::text(o, "inviteCode");
    guild.inviteExpiresAt = field::optionalTime(o, "inviteExpiresAt");
    guild.inviteMaxUses = field::optionalInteger<int>(o, "inviteMaxUses");
    guild.inviteUses = field::integerOr<int>(o, "inviteUses", 0);
    guild.welcomeMessage = field::textOr(o, "welcomeMessage");
    guild.hasUnreadSummary = field::flag(o, "hasUnread");
    guild.mentionCountSummary = field::count(o, "mentionCount");
    guild.applyDetail(o);
    return guild;
}

void Guild::applyDetail(const QJsonValue &detail)
{
    const QJsonObject o = field::object(detail);
    const auto has = [&o](const char *key) { return o.contains(QLatin1String(key)); };
    const auto isSet = [&o](const char *key) {
        const QJsonValue value = o.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    };
    const auto isList = [&o](const char *key) { return o.value(QLatin1String(key)).isArray(); };

    // Everything is decoded before anything changes, so a bad key leaves the record whole.
    std::optional<QString> newName;
    if (isSet("name"))
        newName = field::text(o, "name");
    std::optional<QString> newInviteCode;
    if (isSet("inviteCode"))
        newInviteCode = field::text(o, "inviteCode");
    std::optional<std::optional<QDateTime>> newExpiresAt;
    if (has("inviteExpiresAt"))
        newExpiresAt = field::optionalTime(o, "inviteExpiresAt");
    std::optional<std::optional<int>> newMaxUses;
    if (has("inviteMaxUses"))
        newMaxUses = field::optionalInteger<int>(o, "inviteMaxUses");
    std::optional<std::optional<QString>> newIconId;
    if (has("iconId"))
        newIconId = field::optionalText(o, "iconId");
    std::optional<int> newUses;
    if (has("inviteUses"))
        newUses = field::integerOr<int>(o, "inviteUses", 0);
    std::optional<QString> newWelcome;
    if (has("welcomeMessage"))
        newWelcome = field::textOr(o, "welcomeMessage");
    std::optional<qint64> newPermissions;
    if (isSet("permissions"))
        newPermissions = field::integer(o, "permissions");

    auto newRoles = listIfPresent<Role>(o, "roles");
    auto newEmojis = listIfPresent<GuildEmoji>(o, "emojis");
    auto newStickers = listIfPresent<Sticker>(o, "stickers");
    auto newSounds = listIfPresent<GuildSound>(o, "sounds");
    auto newCategories = listIfPresent<Category>(o, "categories");
    if (newCategories) {
        std::stable_sort(
            newCategories->begin(), newCategories->end(),
            [](const Category &a, const Category &b) { return a.position < b.position; });
    }

    std::optional<QList<ChannelPtr>> newChannels;
    if (isList("channels")) {
        QList<ChannelPtr> list;
        const auto add = [&list](Channel &&channel) {
            list.append(std::make_shared<Channel>(std::move(channel)));
        };
        const QJsonArray channelArray = o.value(QLatin1String("channels")).toArray();
        const QJsonArray threadArray = o.value(QLatin1String("threads")).toArray();
        list.reserve(channelArray.size() + threadArray.size());
        field::eachRecord<Channel>(channelArray, "channels", add);
        field::eachRecord<Channel>(threadArray, "threads", add);
        newChannels = std::move(list);
    }

    std::optional<std::map<qint64, Member>> newMembers;
    if (isList("members")) {
        newMembers.emplace();
        field::eachRecord<Member>(o.value(QLatin1String("members")).toArray(), "members",
                                  [&newMembers](Member &&member) {
                                      const qint64 userId = member.user.id;
                                      (*newMembers)[userId] = std::move(member);
                                  });
    }
    std::optional<std::map<qint64, VoiceState>> newVoiceStates;
    if (isList("voiceStates")) {
        newVoiceStates.emplace();
        field::eachRecord<VoiceState>(
            o.value(QLatin1String("voiceStates")).toArray(), "voiceStates",
            [&newVoiceStates](VoiceState &&state) { (*newVoiceStates)[state.userId] = state; });
    }

    if (newName)
        name = std::move(*newName);
    if (newInviteCode)
        inviteCode = std::move(*newInviteCode);
    if (newExpiresAt)
        inviteExpiresAt = std::move(*newExpiresAt);
    if (newMaxUses)
        inviteMaxUses = *newMaxUses;
    if (newIconId)
        iconId = std::move(*newIconId);
    if (newUses)
        inviteUses = *newUses;
    if (newWelcome)
        welcomeMessage = std::move(*newWelcome);
    const QJsonValue settings = o.value(QLatin1String("settings"));
    if (settings.isObject())
        applySettings(settings.toObject());
    if (newPermissions)
        permissions = *newPermissions;
    if (newRoles)
        roles = std::move(*newRoles);
    if (newEmojis)
        emojis = std::move(*newEmojis);
    if (newStickers)
        stickers = std::move(*newStickers);
    if (newSounds)
        sounds = std::move(*newSounds);
    if (newCategories)
        categories = std::move(*newCategories);
    if (newChannels)
        channels = std::move(newChannels);
    if (newMembers)
        members = std::move(*newMembers);
    if (newVoiceStates)
        voiceStates = std::move(*newVoiceStates);
}

void Guild::applySettings(const QJsonObject &settings)
{
    // A settings object that names one key must not reset the other.
    if (settings.contains(QLatin1String("notify")))
        notify = parseNotifyLevel(settings.value(QLatin1String("notify")));
    if (settings.contains(QLatin1String("muted")))
        muted = field::flag(settings, "muted");
}

ChannelPtr Guild::channel(qint64 channelId) const
{
    if (!channels)
        return nullptr;
    for (const ChannelPtr &c : *channels) {
        if (c->id == channelId)
            return c;
    }
    return nullptr;
}

QList<ChannelPtr> Guild::textChannels() const
{
    QList<ChannelPtr> result;
    if (!channels)
        return result;
    for (const ChannelPtr &c : *channels) {
        if (c->kind == ChannelKind::text)
            result.append(c);
    }
    return result;
}

QList<ChannelPtr> Guild::channelsIn(std::optional<qint64> categoryId) const
{
    QList<ChannelPtr> result;
    if (!channels)
        return result;
    for (const ChannelPtr &c : *channels) {
        if (c->kind != ChannelKind::thread && c->categoryId == categoryId)
            result.append(c);
    }
    std::stable_sort(result.begin(), result.end(), [](const ChannelPtr &a, const ChannelPtr &b) {
        const bool aVoice = a->kind == ChannelKind::voice;
        const bool bVoice = b->kind == ChannelKind::voice;
        return std::tie(aVoice, a->position, a->id) < std::tie(bVoice, b->position, b->id);
    });
    return result;
}

QList<ChannelPtr> Guild::threadsOf(qint64 channelId) const
{
    QList<ChannelPtr> result;
    if (!channels)
        return result;
    for (const ChannelPtr &c : *channels) {
        if (c->kind == ChannelKind::thread && c->parentId == channelId)
            result.append(c);
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto activity = [now](const ChannelPtr &c) {
        return c->lastActivityAt ? c->lastActivityAt->toMSecsSinceEpoch() : now;
    };
    std::stable_sort(result.begin(), result.end(),
                     [&activity](const ChannelPtr &a, const ChannelPtr &b) {
                         return activity(a) > activity(b);
                     });
    return result;
}

ChannelPtr Guild::threadForMessage(qint64 messageId) const
{
    if (!channels)
        return nullptr;
    for (const ChannelPtr &c : *channels) {
        if (c->kind == ChannelKind::thread && c->starterMessageId == messageId)
            return c;
    }
    return nullptr;
}

QList<VoiceState> Guild::voiceIn(qint64 channelId) const
{
    QList<VoiceState> result;
    for (const auto &[userId, state] : voiceStates) {
        if (state.channelId == channelId)
            result.append(state);
    }
    return result;
}

QList<Role> Guild::memberRoles(qint64 userId) const
{
    QList<Role> result;
    const auto member = members.find(userId);
    if (member == members.end())
        return result;
    for (const Role &role : roles) {
        if (member->second.roleIds.contains(role.id))
            result.append(role);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Role &a, const Role &b) { return a.position > b.position; });
    return result;
}

std::optional<quint32> Guild::nameColor(qint64 userId) const
{
    for (const Role &role : memberRoles(userId)) {
        if (role.color)
            return role.displayColor();
    }
    return std::nullopt;
}

bool Guild::hasUnread() const
{
    if (!channels)
        return hasUnreadSummary;
    return std::any_of(channels->begin(), channels->end(),
                       [](const ChannelPtr &c) { return c->hasUnread() && !c->muted; });
}

int Guild::mentionCount() const
{
    if (!channels)
        return mentionCountSummary;
    int total = 0;
    for (const ChannelPtr &c : *channels)
        total = addCounts(total, c->mentionCount);
    return total;
}

} // namespace orvell
