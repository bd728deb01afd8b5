/*
 * Registers the routes for running a guild: roles and who holds them, kicks and bans, emoji,
 * stickers, sounds and the audit log. The handlers that change a guild follow one path: find it
 * through the caller's membership, check the caller's right, validate the input, change the store,
 * write an audit entry, then push the new state where members need to see it. Checks come before
 * the change because refuse() leaves the handler at once, and nothing is rolled back. Playing a
 * sound stands apart: it changes nothing in the guild, writes no audit entry and reaches only one
 * voice channel.
 */
#include "dev_admin_util.h"
#include "dev_server.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtEndian>
#include <limits>
#include <memory>

namespace devserver {

using namespace util;

namespace {

const QString kRoleNotFound = QStringLiteral("Роль не найдена");
const QString kMemberNotFound = QStringLiteral("Участник не найден");
const QString kEmojiNotFound = QStringLiteral("Эмодзи не найден");
const QString kStickerNotFound = QStringLiteral("Стикер не найден");
const QString kSoundNotFound = QStringLiteral("Звук не найден");
constexpr int kMaxEmojis = 50;
constexpr int kMaxStickers = 30;
constexpr int kMaxSounds = 30;
constexpr int kAuditPage = 50;
constexpr qint64 kSoundInterval = 2000; // ms between two plays of one user

const QRegularExpression kEmojiName(QStringLiteral("^[a-zA-Z0-9_]{2,32}$"));

// Reads the role editor's keys onto `role`; a key left out keeps its value.
void readRoleFields(const QJsonObject &body, Role &role)
{
    // Fields are written one by one, and a later one may still be refused with the earlier ones
    // already changed. Pass a role that is not yet in the guild, or a copy.
    if (body.contains("name"))
        role.name = requiredName(body, "name", 100, QStringLiteral("Введите название роли"));
    if (body.contains("color")) {
        const QJsonValue value = body.value("color");
        // An explicit null removes the colour, while a missing key leaves it alone.
        role.color = value.isNull()
                         ? std::nullopt
                         : std::optional<int>(int(requiredNumber(body, "color", 0, 0xFFFFFF)));
    }
    if (body.contains("permissions"))
        role.permissions = requiredNumber(body, "permissions", 0, kAllPermissions);
    if (body.contains("hoist"))
        role.hoist = requiredBool(body, "hoist");
    if (body.contains("selfAssignable"))
        role.selfAssignable = requiredBool(body, "selfAssignable");
    if (body.contains("position"))
        role.position = int(requiredNumber(body, "position", 0, 1000));
    // Tested on the finished role, not on the keys sent: making a role self-assignable is refused
    // while it still has permissions, unless the same body sets them to 0.
    if (role.selfAssignable && role.permissions != 0)
        refuse(400, QStringLiteral("Самоназначаемые роли не могут давать права"));
}

void pushRoles(DevServer &server, const Guild &guild)
{
    // Sends the whole list rather than the one role that changed, as the emoji, sticker and sound
    // pushes below do with theirs.
    server.pushToGuild(guild, event("roles_update", {{"guildId", guild.id},
                                                     {"roles", rolesJson(server.store(), guild)}}));
}

void pushMemberRoles(DevServer &server, const Guild &guild, qint64 userId)
{
    const auto member = guild.members.find(userId);
    // Nothing is sent for a user who is not a member.
    if (member == guild.members.end())
        return;
    server.pushToGuild(guild,
                       event("member_roles", {{"guildId", guild.id},
                                              {"userId", userId},
                                              {"roleIds", idArray(member->second.roleIds)}}));
}

void pushEmojis(DevServer &server, const Guild &guild)
{
    QJsonArray list;
    for (const Emoji &emoji : guild.emojis)
        list.append(emojiJson(guild, emoji));
    server.pushToGuild(guild, event("guild_emojis", {{"guildId", guild.id}, {"emojis", list}}));
}

void pushStickers(DevServer &server, const Guild &guild)
{
    QJsonArray list;
    for (const Emoji &sticker : guild.stickers)
        list.append(emojiJson(guild, sticker));
    server.pushToGuild(guild, event("guild_stickers", {{"guildId", guild.id}, {"stickers", list}}));
}

void pushSounds(DevServer &server, const Guild &guild)
{
    QJsonArray list;
    for (const Sound &sound : guild.sounds)
        list.append(soundJson(guild, sound));
    server.pushToGuild(guild, event("guild_sounds", {{"guildId", guild.id}, {"sounds", list}}));
}

// The length of a PCM WAV file; 0 for anything else (the duration is then unknown).
int wavDurationMs(const QByteArray &bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return 0;
    // After the 12-byte RIFF header come chunks of a 4-byte id, a little-endian size and the
    // content. The byte rate lies 8 bytes into "fmt ", which is pos + 16. "fmt " has to come
    // before "data", otherwise the rate is still 0 and so is the result.
    quint32 byteRate = 0;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        if (id == "fmt " && size >= 16 && pos + 8 + 16 <= bytes.size())
            byteRate = qFromLittleEndian<quint32>(bytes.constData() + pos + 16);
        if (id == "data") {
            // The size in the header may exceed what the file holds, so only the bytes present are
            // counted. 352800 bytes at 176400 per second make 2000 ms.
            const qint64 available = std::min<qint64>(size, bytes.size() - pos - 8);
            return byteRate ? int(available * 1000 / byteRate) : 0;
        }
        // Chunks are padded to an even length that their size does not include: a size of 5 moves
        // on by 14 bytes.
        pos += 8 + qsizetype(size) + (size & 1);
    }
    return 0;
}

bool isAnimated(const Store &store, const QString &fileId)
{
    // Goes by the stored content type alone, so a GIF with one frame counts as animated too. The
    // file must exist in the store, which is why the callers get the id from knownFile() first.
    return store.files.at(fileId).contentType == QLatin1String("image/gif");
}

QString emojiName(const QJsonObject &body)
{
    // A name that is missing or not a string becomes empty here and fails the pattern.
    const QString name = body.value("name").toString().trimmed();
    if (!kEmojiName.match(name).hasMatch())
        refuse(400, QStringLiteral("Название: от 2 до 32 латинских букв, цифр или «_»"));
    return name;
}

void requireFreeEmojiName(const Guild &guild, const QString &name, qint64 except = 0)
{
    // Names that differ only in case count as the same. A rename passes the emoji's own id as
    // `except`, so "Cat" can become "cat" without clashing with itself.
    for (const Emoji &emoji : guild.emojis) {
        if (emoji.id != except && emoji.name.compare(name, Qt::CaseInsensitive) == 0)
            refuse(409, QStringLiteral("Эмодзи с таким названием уже есть"));
    }
}

} // namespace

void addAdminRoutes(DevServer &server)
{
    // The handlers outlive this function and keep references to the server and its store, so both
    // must live as long as the router can still call them.
    Store &store = server.store();
    Router &router = server.router();

    // Role paths carry no guild id, so the guild is looked up by the role. The search accepts only
    // a guild that has the role, which is why the handlers below use indexOfId() as an index
    // without testing for -1.
    const auto roleGuild = [&store](const Call &call, qint64 roleId) -> Guild & {
        return memberGuildOf(store, call.userId, kRoleNotFound,
                             [roleId](const Guild &g) { return indexOfId(g.roles, roleId) >= 0; });
    };

    // Roles. Who may touch which role: see requireRoleReach.

    router.add("POST", "/api/guilds/{}/roles", [&server, &store](Call &call) {
        // The body may be left out: the role then keeps the default name and the position worked
        // out below.
        const QJsonObject body = optionalBody(call);
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ManageRoles);
        Role role;
        // The id is drawn before the checks are finished, so a refused request leaves a gap in the
        // ids.
        role.id = store.ids.next();
        role.name = QStringLiteral("Новая роль");
        // Unless told otherwise a new role goes on top, or just under the creator's own.
        if (isOwnerOrAdmin(store, guild, call.userId)) {
            for (const Role &other : guild.roles)
                role.position = std::max(role.position, other.position + 1);
        } else {
            role.position = std::max(0, topRolePosition(guild, call.userId) - 1);
        }
        readRoleFields(body, role);
        // Must come after readRoleFields(), since the body may have replaced both the default
        // position and the permissions. The role joins the guild only once this has passed.
        requireRoleReach(store, guild, call.userId, role.position, role.permissions);
        guild.roles.append(role);
        store.audit(guild.id, call.userId, QStringLiteral("role_create"), QStringLiteral("role"),
                    role.id, role.name);
        pushRoles(server, guild);
        return jsonReply(store.roleJson(guild, role));
    });

    router.add("PATCH", "/api/roles/{}", [&server, &store, roleGuild](Call &call) {
        const QJsonObject body = call.object();
        const qint64 roleId = call.id(0);
        Guild &guild = roleGuild(call, roleId);
        requireRight(store, guild, call.userId, Permission::ManageRoles);
        Role &role = guild.roles[indexOfId(guild.roles, roleId)];
        // First the role as it stands: the caller must reach its present position before changing
        // anything about it. The 0 asks for no permissions at this point.
        requireRoleReach(store, guild, call.userId, role.position, 0);
        // The edits go to a copy, so a refusal halfway leaves the guild's role as it was.
        Role updated = role;
        readRoleFields(body, updated);
        // Then the role as it would become. Only permissions being added are checked: going from
        // binary 0110 to 0011 asks about 0001, so a caller can keep or remove bits without being
        // asked about them.
        requireRoleReach(store, guild, call.userId, updated.position,
                         updated.permissions & ~role.permissions);
        // `role` refers to the entry in the guild and is overwritten on the next line, so the old
        // name has to be saved first.
        const QString oldName = role.name;
        role = updated;
        store.audit(guild.id, call.userId, QStringLiteral("role_update"), QStringLiteral("role"),
                    role.id, role.name,
                    oldName != role.name ? QJsonObject{{"oldName", oldName}} : QJsonObject{});
        pushRoles(server, guild);
        return jsonReply(store.roleJson(guild, role));
    });

    router.add("DELETE", "/api/roles/{}", [&server, &store, roleGuild](Call &call) {
        const qint64 roleId = call.id(0);
        Guild &guild = roleGuild(call, roleId);
        requireRight(store, guild, call.userId, Permission::ManageRoles);
        // A copy, because the audit entry needs the id and name after the role has left the list.
        const Role role = guild.roles[indexOfId(guild.roles, roleId)];
        requireRoleReach(store, guild, call.userId, role.position, 0);
        guild.roles.removeAt(indexOfId(guild.roles, roleId));
        // Members must not keep the id of a role that is gone. Those who held it are remembered,
        // so that only their role lists are pushed, after the new list of roles.
        QList<qint64> holders;
        for (auto &[userId, member] : guild.members) {
            if (member.roleIds.removeAll(roleId) > 0)
                holders.append(userId);
        }
        store.audit(guild.id, call.userId, QStringLiteral("role_delete"), QStringLiteral("role"),
                    role.id, role.name);
        pushRoles(server, guild);
        for (qint64 userId : holders)
            pushMemberRoles(server, guild, userId);
        return emptyReply();
    });

    // Shared by the two routes below: `has` is the state wanted afterwards, true for PUT and false
    // for DELETE. Argument 0 is the role and argument 1 the member.
    const auto setMemberRole = [&server, &store, roleGuild](Call &call, bool has) {
        const qint64 roleId = call.id(0);
        Guild &guild = roleGuild(call, roleId);
        requireRight(store, guild, call.userId, Permission::ManageRoles);
        const Role &role = guild.roles[indexOfId(guild.roles, roleId)];
        // Granting a role hands out its permissions, so these are checked as well; taking it away
        // only needs reach over its position.
        requireRoleReach(store, guild, call.userId, role.position, has ? role.permissions : 0);
        const auto member = guild.members.find(call.id(1));
        if (member == guild.members.end())
            refuse(404, kMemberNotFound);
        QList<qint64> &roleIds = member->second.roleIds;
        // Already in the wanted state: the request succeeds without an audit entry or a push, so
        // repeating it does no harm.
        if (roleIds.contains(roleId) == has)
            return emptyReply();
        if (has)
            roleIds.append(roleId);
        else
            roleIds.removeAll(roleId);
        const qint64 userId = member->first;
        store.audit(guild.id, call.userId,
                    has ? QStringLiteral("member_role_add") : QStringLiteral("member_role_remove"),
                    QStringLiteral("user"), userId, displayNameOf(store, userId),
                    {{"role", role.name}});
        pushMemberRoles(server, guild, userId);
        return emptyReply();
    };
    router.add("PUT", "/api/roles/{}/members/{}",
               [setMemberRole](Call &call) { return setMemberRole(call, true); });
    router.add("DELETE", "/api/roles/{}/members/{}",
               [setMemberRole](Call &call) { return setMemberRole(call, false); });

    // Members and bans

    router.add("POST", "/api/guilds/{}/members/{}/kick", [&server, &store](Call &call) {
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::Kick);
        const qint64 userId = call.id(1);
        // Membership is checked first, so an id that is not in the guild gets a 404 whatever else
        // is true of it.
        if (!store.isMember(guild, userId))
            refuse(404, kMemberNotFound);
        if (userId == guild.ownerId)
            refuse(403, QStringLiteral("Нельзя выгнать владельца сервера"));
        if (userId == call.userId)
            refuse(400, QStringLiteral("Нельзя выгнать самого себя"));
        // Written while the user is still a member, before removeMember() changes the guild.
        store.audit(guild.id, call.userId, QStringLiteral("member_kick"), QStringLiteral("user"),
                    userId, displayNameOf(store, userId));
        removeMember(server, guild, userId, QStringLiteral("kicked"));
        return emptyReply();
    });

    router.add("PUT", "/api/guilds/{}/bans/{}", [&server, &store](Call &call) {
        const QJsonObject body = optionalBody(call);
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::Ban);
        const qint64 userId = call.id(1);
        // The user has to exist but need not be a member, so someone can be banned before ever
        // joining or after leaving.
        if (!store.user(userId))
            refuse(404, QStringLiteral("Пользователь не найден"));
        if (userId == guild.ownerId)
            refuse(403, QStringLiteral("Нельзя забанить владельца сервера"));
        if (userId == call.userId)
            refuse(400, QStringLiteral("Нельзя забанить самого себя"));
        const QJsonValue reasonValue = body.value("reason");
        // A missing or null reason is fine and becomes an empty string; a number or an object is
        // refused rather than silently dropped.
        if (!reasonValue.isUndefined() && !reasonValue.isNull() && !reasonValue.isString())
            refuse(400, badRequest());
        const QString reason = reasonValue.toString().trimmed();
        // Measured after trimming, so surrounding spaces do not count towards the limit.
        if (reason.size() > 512)
            refuse(400, QStringLiteral("Причина длиннее 512 символов"));

        // Banning someone again replaces the old reason. The ban is recorded before the member is
        // removed, so at no point is the user out of the guild without it.
        guild.bans[userId] = reason;
        store.audit(guild.id, call.userId, QStringLiteral("member_ban"), QStringLiteral("user"),
                    userId, displayNameOf(store, userId),
                    reason.isEmpty() ? QJsonObject{} : QJsonObject{{"reason", reason}});
        // Someone who is not a member has nothing to be removed from; for them the ban entry is
        // the whole effect.
        if (store.isMember(guild, userId))
            removeMember(server, guild, userId, QStringLiteral("banned"));
        return emptyReply();
    });

    router.add("DELETE", "/api/guilds/{}/bans/{}", [&store](Call &call) {
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::Ban);
        const qint64 userId = call.id(1);
        // erase() returns how many entries it removed, so one call both lifts the ban and finds
        // out whether there was one. Lifting it does not bring the user back as a member.
        if (!guild.bans.erase(userId))
            refuse(404, QStringLiteral("Этот пользователь не забанен"));
        store.audit(guild.id, call.userId, QStringLiteral("member_unban"), QStringLiteral("user"),
                    userId, displayNameOf(store, userId));
        return emptyReply();
    });

    router.add("GET", "/api/guilds/{}/bans", [&store](Call &call) {
        const Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::Ban);
        QJsonArray list;
        // An empty stored reason is reported as null, so clients see "no reason" in one form only.
        for (const auto &[userId, reason] : guild.bans)
            list.append(
                QJsonObject{{"user", store.userJson(userId)},
                            {"reason", reason.isEmpty() ? QJsonValue() : QJsonValue(reason)}});
        return jsonReply(list);
    });

    // Custom emoji

    const auto emojiGuild = [&store](const Call &call, qint64 emojiId) -> Guild & {
        // Works like roleGuild: the guild found is sure to hold the emoji, so its index needs no
        // test later.
        return memberGuildOf(store, call.userId, kEmojiNotFound, [emojiId](const Guild &g) {
            return indexOfId(g.emojis, emojiId) >= 0;
        });
    };

    router.add("POST", "/api/guilds/{}/emojis", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ManageEmoji);
        const QString name = emojiName(body);
        const QString fileId = knownFile(store, body.value("fileId"));
        // Tested before appending, so the fiftieth emoji is accepted and the next one refused.
        if (guild.emojis.size() >= kMaxEmojis)
            refuse(400, QStringLiteral("На сервере уже %1 эмодзи").arg(kMaxEmojis));
        requireFreeEmojiName(guild, name);
        // A local copy serves the audit entry and the reply, so neither depends on where the list
        // keeps its own.
        const Emoji emoji{store.ids.next(), name, fileId, isAnimated(store, fileId)};
        guild.emojis.append(emoji);
        store.audit(guild.id, call.userId, QStringLiteral("emoji_create"), QStringLiteral("emoji"),
                    emoji.id, emoji.name);
        pushEmojis(server, guild);
        return jsonReply(emojiJson(guild, emoji));
    });

    router.add("PATCH", "/api/emojis/{}", [&server, &store, emojiGuild](Call &call) {
        const QJsonObject body = call.object();
        const qint64 emojiId = call.id(0);
        Guild &guild = emojiGuild(call, emojiId);
        requireRight(store, guild, call.userId, Permission::ManageEmoji);
        const QString name = emojiName(body);
        // Checked even when the name stays the same; passing the emoji's own id keeps that from
        // being a conflict.
        requireFreeEmojiName(guild, name, emojiId);
        Emoji &emoji = guild.emojis[indexOfId(guild.emojis, emojiId)];
        // Saving an unchanged name returns the emoji as usual but leaves no trace in the audit log
        // and sends no push. The comparison is exact, so a change of case does count.
        if (emoji.name != name) {
            const QString oldName = emoji.name;
            emoji.name = name;
            store.audit(guild.id, call.userId, QStringLiteral("emoji_update"),
                        QStringLiteral("emoji"), emoji.id, emoji.name, {{"oldName", oldName}});
            pushEmojis(server, guild);
        }
        return jsonReply(emojiJson(guild, emoji));
    });

    router.add("DELETE", "/api/emojis/{}", [&server, &store, emojiGuild](Call &call) {
        const qint64 emojiId = call.id(0);
        Guild &guild = emojiGuild(call, emojiId);
        requireRight(store, guild, call.userId, Permission::ManageEmoji);
        // takeAt() removes the emoji and hands it back, which keeps its id and name available for
        // the audit entry.
        const Emoji emoji = guild.emojis.takeAt(indexOfId(guild.emojis, emojiId));
        store.audit(guild.id, call.userId, QStringLiteral("emoji_delete"), QStringLiteral("emoji"),
                    emoji.id, emoji.name);
        pushEmojis(server, guild);
        return emptyReply();
    });

    // Stickers

    router.add("POST", "/api/guilds/{}/stickers", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ManageEmoji);
        // Stickers reuse the Emoji type, its JSON and the ManageEmoji right, but not its naming
        // rules: the name is not held to the emoji pattern, and two stickers may share one.
        const QString name =
            requiredName(body, "name", 64, QStringLiteral("Введите название стикера"));
        const QString fileId = knownFile(store, body.value("fileId"));
        if (guild.stickers.size() >= kMaxStickers)
            refuse(400, QStringLiteral("На сервере уже %1 стикеров").arg(kMaxStickers));
        const Emoji sticker{store.ids.next(), name, fileId, isAnimated(store, fileId)};
        guild.stickers.append(sticker);
        store.audit(guild.id, call.userId, QStringLiteral("sticker_create"),
                    QStringLiteral("sticker"), sticker.id, sticker.name);
        pushStickers(server, guild);
        return jsonReply(emojiJson(guild, sticker));
    });

    router.add("DELETE", "/api/stickers/{}", [&server, &store](Call &call) {
        const qint64 stickerId = call.id(0);
        // Deleting is the only sticker route that starts from a sticker id, so the lookup is
        // written in place.
        Guild &guild =
            memberGuildOf(store, call.userId, kStickerNotFound, [stickerId](const Guild &g) {
                return indexOfId(g.stickers, stickerId) >= 0;
            });
        requireRight(store, guild, call.userId, Permission::ManageEmoji);
        const Emoji sticker = guild.stickers.takeAt(indexOfId(guild.stickers, stickerId));
        store.audit(guild.id, call.userId, QStringLiteral("sticker_delete"),
                    QStringLiteral("sticker"), sticker.id, sticker.name);
        pushStickers(server, guild);
        return emptyReply();
    });

    // Soundboard

    const auto soundGuild = [&store](const Call &call, qint64 soundId) -> Guild & {
        return memberGuildOf(store, call.userId, kSoundNotFound, [soundId](const Guild &g) {
            return indexOfId(g.sounds, soundId) >= 0;
        });
    };

    router.add("POST", "/api/guilds/{}/sounds", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ManageEmoji);
        const QString name =
            requiredName(body, "name", 32, QStringLiteral("Введите название звука"));
        std::optional<QString> glyph;
        const QJsonValue emojiValue = body.value("emoji");
        if (!emojiValue.isUndefined() && !emojiValue.isNull()) {
            // The length is tested before trimming, so surrounding spaces count towards the 32.
            // Text of nothing but spaces passes and leaves the sound without an emoji.
            if (!emojiValue.isString() || emojiValue.toString().size() > 32)
                refuse(400, badRequest());
            if (!emojiValue.toString().trimmed().isEmpty())
                glyph = emojiValue.toString().trimmed();
        }
        const QString fileId = knownFile(store, body.value("fileId"));
        if (guild.sounds.size() >= kMaxSounds)
            refuse(400, QStringLiteral("На сервере уже %1 звуков").arg(kMaxSounds));
        // The duration is worked out once, at upload, and stored with the sound. Files that are
        // not WAV are accepted too and get 0.
        const Sound sound{store.ids.next(), name, glyph, fileId,
                          wavDurationMs(store.files.at(fileId).bytes)};
        guild.sounds.append(sound);
        store.audit(guild.id, call.userId, QStringLiteral("sound_create"), QStringLiteral("sound"),
                    sound.id, sound.name);
        pushSounds(server, guild);
        return jsonReply(soundJson(guild, sound));
    });

    router.add("DELETE", "/api/sounds/{}", [&server, &store, soundGuild](Call &call) {
        const qint64 soundId = call.id(0);
        Guild &guild = soundGuild(call, soundId);
        requireRight(store, guild, call.userId, Permission::ManageEmoji);
        const Sound sound = guild.sounds.takeAt(indexOfId(guild.sounds, soundId));
        store.audit(guild.id, call.userId, QStringLiteral("sound_delete"), QStringLiteral("sound"),
                    sound.id, sound.name);
        pushSounds(server, guild);
        return emptyReply();
    });

    // One play per user every two seconds, on a monotonic clock.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Maps a user to the clock reading of their last accepted play. Both objects are held by
    // shared pointers because std::function may copy the handler, and every copy has to see the
    // same times.
    auto lastPlay = std::make_shared<QHash<qint64, qint64>>();
    router.add("POST", "/api/sounds/{}/play",
               [&server, &store, soundGuild, clock, lastPlay](Call &call) {
                   const qint64 soundId = call.id(0);
                   Guild &guild = soundGuild(call, soundId);
                   const auto voice = store.voiceStates.find(call.userId);
                   // The caller must be in a voice channel of the guild that owns the sound; being
                   // connected in another guild is not enough. No right beyond membership is asked
                   // for. This comes before the rate limit, so a play refused here does not start
                   // the wait.
                   if (voice == store.voiceStates.end() || voice->second.guildId != guild.id)
                       refuse(400, QStringLiteral("Сначала зайдите в голосовой канал сервера"));
                   const qint64 now = clock->elapsed();
                   const auto last = lastPlay->constFind(call.userId);
                   // After a play at 5000, one at 6999 is refused and one at 7000 goes through.
                   // The limit follows the user, so switching to another sound or guild does not
                   // get a second play sooner.
                   if (last != lastPlay->cend() && now - *last < kSoundInterval)
                       refuse(429, QStringLiteral("Не так часто — подождите пару секунд"),
                              QStringLiteral("too_fast"));
                   // Stored only for an accepted play, so trying too early does not lengthen the
                   // wait.
                   lastPlay->insert(call.userId, now);

                   const qint64 channelId = voice->second.channelId;
                   const Sound &sound = guild.sounds[indexOfId(guild.sounds, soundId)];
                   const QJsonObject played =
                       event("soundboard_play", {{"guildId", guild.id},
                                                 {"channelId", channelId},
                                                 {"userId", call.userId},
                                                 {"soundId", sound.id},
                                                 {"sound", soundJson(guild, sound)}});
                   // Everyone in the same voice channel gets the event, the player included;
                   // members elsewhere in the guild do not.
                   for (const auto &[userId, state] : store.voiceStates) {
                       if (state.guildId == guild.id && state.channelId == channelId)
                           server.push(userId, played);
                   }
                   return emptyReply();
               });

    // Audit log: newest first, a page at a time, optionally one area ("channel_", ...).

    router.add("GET", "/api/guilds/{}/audit", [&store](Call &call) {
        const Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ViewAudit);
        // Without "before", the largest possible id serves as the limit, so the page starts at the
        // newest entry.
        qint64 before = std::numeric_limits<qint64>::max();
        if (call.hasQuery("before")) {
            bool ok = false;
            before = call.queryValue("before").toLongLong(&ok);
            if (!ok || before <= 0)
                refuse(400, badRequest());
        }
        // Empty when the parameter is missing, and every action starts with an empty prefix, so
        // nothing is filtered out. "role_" keeps role_create, role_update and role_delete, but not
        // member_role_add.
        const QString prefix = call.queryValue("action");
        QJsonArray page;
        // Walks the log from its end, since new entries are last. The log is shared by all guilds,
        // so entries of other guilds are skipped here.
        for (auto it = store.auditLog.rbegin(); it != store.auditLog.rend(); ++it) {
            // `before` itself is left out: a client that passes the id of the last entry it
            // received gets the next page without a repeat.
            if (it->guildId != guild.id || it->id >= before || !it->action.startsWith(prefix))
                continue;
            page.append(store.auditJson(*it));
            // Only matching entries count towards the page, so a page with fewer than 50 means
            // that the log holds no older matches.
            if (page.size() >= kAuditPage)
                break;
        }
        return jsonReply(page);
    });
}

} // namespace devserver
