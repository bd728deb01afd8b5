/*
 * Turns what the screens ask for into calls on the store, each handed back as a PendingCall the
 * screen can follow. A request first has its arguments put into the store's types: a 0 becomes an
 * absent id, a QVariantList becomes a list of ids. It then goes through call(), which checks that
 * a store is set and passes it to a lambda that starts the coroutine. Where the result is a
 * record, a small converter turns it into a QVariant the screen can read. The one shared state is
 * the store pointer, so setState has to come before requests can succeed.
 */
#include "store_actions.h"

#include "api/api_client.h"
#include "records/admin.h"
#include "settings_rules.h"
#include "state/channel_actions.h"
#include "state/guild_actions.h"
#include "state/people_actions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

namespace orvell {

namespace {

// Wraps a value that is already known in a task, so a method with nothing to send can still go
// through PendingCall::start. The value is taken by copy because it has to live in the coroutine's
// own frame.
QCoro::Task<QVariant> answer(QVariant value)
{
    co_return value;
}

// The task's end, then a value for the screen.
QCoro::Task<QVariant> thenAnswer(QCoro::Task<void> task, QVariant value)
{
    // An exception from the task leaves through this co_await, so the value below is given only
    // when the task succeeded.
    co_await std::move(task);
    co_return value;
}

// The screens pass plain numbers and use 0 for none, while the store takes an optional: 0 becomes
// nullopt, 7 becomes an optional holding 7.
std::optional<qint64> optionalId(qint64 id)
{
    return id ? std::optional<qint64>(id) : std::nullopt;
}

// Converter for the calls that end with a server. A null pointer gives an invalid QVariant, which
// differs from an id of 0.
QVariant guildIdOf(const GuildPtr &guild)
{
    return guild ? QVariant(guild->id) : QVariant();
}

// Flattens the preview into nested maps and lists, which QML can read without knowing the record
// types. The keys are what the screens look up, so renaming one here breaks them without a compile
// error.
QVariantMap previewMap(const InvitePreview &preview)
{
    QVariantList roles;
    for (const Role &role : preview.roles)
        roles.append(
            QVariantMap{{QStringLiteral("id"), role.id}, {QStringLiteral("name"), role.name}});
    QVariantList channels;
    for (const InviteChannel &channel : preview.channels)
        channels.append(QVariantMap{{QStringLiteral("id"), channel.id},
                                    {QStringLiteral("name"), channel.name}});
    return {{QStringLiteral("name"), preview.name},
            {QStringLiteral("memberCount"), preview.memberCount},
            {QStringLiteral("welcomeMessage"), preview.welcomeMessage},
            {QStringLiteral("roles"), roles},
            {QStringLiteral("channels"), channels}};
}

// An absent avatar id or custom status becomes an empty string, so the screen finds a string under
// both keys and needs no check for a missing value.
QVariantMap userMap(const User &user)
{
    return {{QStringLiteral("id"), user.id},
            {QStringLiteral("username"), user.username},
            {QStringLiteral("displayName"), user.displayName},
            {QStringLiteral("avatarColor"), user.avatarColor},
            {QStringLiteral("avatarId"), user.avatarId.value_or(QString())},
            {QStringLiteral("customStatus"), user.customStatus.value_or(QString())}};
}

// Order and duplicates are kept, and the result is as long as the input: an element that can't be
// read as a number becomes 0 instead of being dropped.
QList<qint64> idsOf(const QVariantList &list)
{
    QList<qint64> ids;
    for (const QVariant &id : list)
        ids.append(id.toLongLong());
    return ids;
}

} // namespace

StoreActions::StoreActions(QObject *parent)
    : QObject(parent)
{}

void StoreActions::setState(AppState *state)
{
    // Setting the same store again emits nothing, so bindings on state are not evaluated without
    // need.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

// Make is a callable that takes the store and returns a PendingCall. It runs before call()
// returns, which is why the lambdas below can capture their method's arguments and locals by
// reference. The template is used in this source file alone, so its definition can stay here and
// out of the header.
template <typename Make>
PendingCall *StoreActions::call(Make make)
{
    // m_state is a QPointer, so a store that has been destroyed counts as none too. The caller
    // still gets a PendingCall, already failed with a message for the user, and never has to
    // handle a null return.
    if (!m_state)
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    return make(*m_state);
}

PendingCall *StoreActions::createGuild(const QString &name, const QString &templateKey)
{
    return call([&](AppState &state) {
        // The new server's id becomes the call's value, through guildIdOf.
        return PendingCall::start(this, state.guildActions().createGuild(name, templateKey),
                                  guildIdOf);
    });
}

PendingCall *StoreActions::invitePreview(const QString &code)
{
    // The text is reduced to its code first, and the empty case is refused before the store is
    // looked at. With an empty field the user is therefore asked for a code even when there is no
    // connection.
    const QString stripped = GuildActions::inviteCode(code);
    if (stripped.isEmpty())
        return PendingCall::failed(this, QStringLiteral("Введите код приглашения"));
    return call([&](AppState &state) {
        // The lambda spells out QVariant as its return type because previewMap itself returns a
        // QVariantMap.
        return PendingCall::start(
            this, state.api().invitePreview(stripped),
            [](const InvitePreview &preview) -> QVariant { return previewMap(preview); });
    });
}

PendingCall *StoreActions::joinGuild(const QString &inviteText, const QVariantList &roleIds,
                                     qint64 channelId)
{
    // Converted outside the lambda, since the ids don't depend on the store. An empty list means
    // no roles were picked, and a channelId of 0 is passed on as no channel.
    const QList<qint64> roles = idsOf(roleIds);
    return call([&](AppState &state) {
        return PendingCall::start(
            this, state.guildActions().joinGuild(inviteText, roles, optionalId(channelId)),
            guildIdOf);
    });
}

PendingCall *StoreActions::leaveGuild(qint64 guildId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.guildActions().leaveGuild(guildId));
    });
}

PendingCall *StoreActions::deleteGuild(qint64 guildId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.guildActions().deleteGuild(guildId));
    });
}

PendingCall *StoreActions::markGuildRead(qint64 guildId)
{
    return call(
        [&](AppState &state) { return PendingCall::start(this, state.markGuildRead(guildId)); });
}

PendingCall *StoreActions::setGuildNotify(qint64 guildId, const QString &level)
{
    return call([&](AppState &state) {
        // The level arrives as a word from the menus and is parsed into the enum here, so the
        // store never sees the string.
        return PendingCall::start(
            this, state.guildActions().setGuildNotify(guildId, parseNotifyLevel(level)));
    });
}

PendingCall *StoreActions::setGuildMuted(qint64 guildId, bool muted)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.guildActions().setGuildMuted(guildId, muted));
    });
}

PendingCall *StoreActions::regenerateInvite(qint64 guildId, int expiresInHours, int maxUses)
{
    return call([&](AppState &state) {
        // The converter drops the JSON reply and gives an invalid QVariant: the screen learns that
        // the call ended, not what the server answered.
        return PendingCall::start(
            this, state.guildActions().regenerateInvite(guildId, expiresInHours, maxUses),
            [](const QJsonValue &) { return QVariant(); });
    });
}

PendingCall *StoreActions::createChannel(qint64 guildId, const QString &name, bool voice,
                                         qint64 categoryId)
{
    return call([&](AppState &state) {
        // The flag picks between two kinds only, voice or text. A categoryId of 0 creates the
        // channel outside any category.
        return PendingCall::start(this,
                                  state.channelActions().createChannel(
                                      guildId, name, voice ? ChannelKind::voice : ChannelKind::text,
                                      optionalId(categoryId)));
    });
}

PendingCall *StoreActions::renameChannel(qint64 channelId, const QString &name)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.channelActions().renameChannel(channelId, name));
    });
}

PendingCall *StoreActions::deleteChannel(qint64 channelId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.channelActions().deleteChannel(channelId));
    });
}

PendingCall *StoreActions::setChannelMuted(qint64 channelId, bool muted)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.channelActions().setChannelMuted(channelId, muted));
    });
}

PendingCall *StoreActions::setSlowmode(qint64 channelId, int seconds)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.channelActions().setSlowmode(channelId, seconds));
    });
}

PendingCall *StoreActions::createCategory(qint64 guildId, const QString &name)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.channelActions().createCategory(guildId, name));
    });
}

PendingCall *StoreActions::renameCategory(qint64 categoryId, const QString &name)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.channelActions().renameCategory(categoryId, name));
    });
}

PendingCall *StoreActions::deleteCategory(qint64 categoryId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.channelActions().deleteCategory(categoryId));
    });
}

PendingCall *StoreActions::moveChannel(qint64 guildId, qint64 channelId, qint64 categoryId,
                                       int index)
{
    return call([&](AppState &state) {
        // Here a categoryId of 0 is a real destination, the uncategorised channels, and it reaches
        // the store as nullopt. This matches sidebar::Move, whose categoryId is optional as well.
        return PendingCall::start(this, state.channelActions().moveChannel(
                                            guildId, channelId, optionalId(categoryId), index));
    });
}

PendingCall *StoreActions::moveCategory(qint64 guildId, qint64 categoryId, int index)
{
    return call([&](AppState &state) {
        return PendingCall::start(this,
                                  state.channelActions().moveCategory(guildId, categoryId, index));
    });
}

PendingCall *StoreActions::openDM(const QVariantList &userIds)
{
    // One id or several go through the same call, and the list is passed on as it was given.
    const QList<qint64> ids = idsOf(userIds);
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().openDM(ids),
                                  [](const ChannelPtr &conversation) {
                                      // With no conversation to name, the value is an invalid
                                      // QVariant, so the screen can tell that from a real id.
                                      return conversation ? QVariant(conversation->id) : QVariant();
                                  });
    });
}

PendingCall *StoreActions::addFriend(const QString &username)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().addFriend(username));
    });
}

PendingCall *StoreActions::addFriendById(qint64 userId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().addFriendById(userId));
    });
}

PendingCall *StoreActions::acceptFriend(qint64 userId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().acceptFriend(userId));
    });
}

PendingCall *StoreActions::removeFriend(qint64 userId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().removeFriend(userId));
    });
}

PendingCall *StoreActions::renameGroup(qint64 conversationId, const QString &name)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().renameGroup(conversationId, name));
    });
}

PendingCall *StoreActions::leaveGroup(qint64 conversationId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().leaveGroup(conversationId));
    });
}

PendingCall *StoreActions::addGroupMember(qint64 conversationId, qint64 userId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this,
                                  state.peopleActions().addGroupMember(conversationId, userId));
    });
}

PendingCall *StoreActions::setMemberRole(qint64 roleId, qint64 userId, bool has)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.guildActions().setMemberRole(roleId, userId, has));
    });
}

PendingCall *StoreActions::kick(qint64 guildId, qint64 userId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.guildActions().kick(guildId, userId));
    });
}

PendingCall *StoreActions::ban(qint64 guildId, qint64 userId)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.guildActions().ban(guildId, userId));
    });
}

PendingCall *StoreActions::profile(qint64 userId)
{
    return call([&](AppState &state) {
        // The reply is read as raw JSON: the user part is decoded into a record and flattened by
        // userMap, while the shared servers are reduced to their number. Three entries give 3, and
        // a reply without that array gives 0, because toArray() then returns an empty one.
        return PendingCall::start(this, state.api().profile(userId), [](const QJsonObject &answer) {
            return QVariant(QVariantMap{
                {QStringLiteral("user"), userMap(User::decode(answer.value("user")))},
                {QStringLiteral("mutualGuilds"), answer.value("mutualGuilds").toArray().size()}});
        });
    });
}

PendingCall *StoreActions::setMyStatus(const QString &status)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().setMyStatus(status));
    });
}

PendingCall *StoreActions::setCustomStatus(const QString &text)
{
    // Trimmed once, so the blank test and the text sent agree: "  away " is sent as "away", and
    // three spaces become nullopt, which removes the status.
    const QString trimmed = text.trimmed();
    return call([&](AppState &state) {
        return PendingCall::start(
            this, state.peopleActions().setCustomStatus(
                      trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed)));
    });
}

PendingCall *StoreActions::saveDisplayName(const QString &text)
{
    return call([&](AppState &state) {
        // Before the user's own record is there, the current name counts as empty.
        const QString current = state.me() ? state.me()->displayName : QString();
        // The rule gives a name only when there is something to send. No name leads to an
        // immediate false, and a name leads to true once the update has ended, so a failed update
        // gives neither.
        const std::optional<QString> name = settings::displayNameToSave(text, current);
        if (!name)
            return PendingCall::start(this, answer(false));
        return PendingCall::start(
            this, thenAnswer(state.peopleActions().updateProfile(*name, std::nullopt), true));
    });
}

PendingCall *StoreActions::setAvatarColor(int rgb)
{
    return call([&](AppState &state) {
        // The mask keeps the lower 24 bits, red, green and blue, and drops any alpha. An opaque
        // 0xFF3366CC, which is negative as an int, is sent as 0x3366CC.
        return PendingCall::start(
            this, state.peopleActions().updateProfile(std::nullopt, rgb & 0xFFFFFF));
    });
}

PendingCall *StoreActions::setAvatar(const QString &fileName, const QByteArray &bytes)
{
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().setAvatar(fileName, bytes));
    });
}

PendingCall *StoreActions::removeAvatar()
{
    return call([&](AppState &state) {
        // Removal is the same store call with nullopt in place of the bytes. There is no file, so
        // the name is left empty.
        return PendingCall::start(this, state.peopleActions().setAvatar({}, std::nullopt));
    });
}

PendingCall *StoreActions::changePassword(const QString &current, const QString &replacement,
                                          const QString &repeated)
{
    // A non-empty string is the reason to show the user. This runs before call(), so a bad new
    // password is reported even without a store. The current password is not examined here, only
    // passed on.
    const QString refused = settings::passwordError(replacement, repeated);
    if (!refused.isEmpty())
        return PendingCall::failed(this, refused);
    return call([&](AppState &state) {
        return PendingCall::start(this, state.peopleActions().changePassword(current, replacement));
    });
}

} // namespace orvell
