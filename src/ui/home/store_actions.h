#pragma once

#include "pending_call.h"
#include "state/app_state.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace orvell {

// The store's server, channel and status operations for the screens' menus, drops and
// dialogs. Each gives a PendingCall; without a store it fails at once. Identifiers of 0 mean
// none.
class StoreActions : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)

public:
    explicit StoreActions(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);

    // Servers
    Q_INVOKABLE orvell::PendingCall *createGuild(const QString &name, const QString &templateKey);
    // Value: { name, memberCount, welcomeMessage, roles: [{ id, name }], channels: [{ id, name }]
    // }.
    Q_INVOKABLE orvell::PendingCall *invitePreview(const QString &code);
    Q_INVOKABLE orvell::PendingCall *joinGuild(const QString &inviteText,
                                               const QVariantList &roleIds, qint64 channelId);
    Q_INVOKABLE orvell::PendingCall *leaveGuild(qint64 guildId);
    Q_INVOKABLE orvell::PendingCall *deleteGuild(qint64 guildId);
    Q_INVOKABLE orvell::PendingCall *markGuildRead(qint64 guildId);
    // "all", "mentions" or "none".
    Q_INVOKABLE orvell::PendingCall *setGuildNotify(qint64 guildId, const QString &level);
    Q_INVOKABLE orvell::PendingCall *setGuildMuted(qint64 guildId, bool muted);
    Q_INVOKABLE orvell::PendingCall *regenerateInvite(qint64 guildId, int expiresInHours,
                                                      int maxUses);

    // Channels and categories
    Q_INVOKABLE orvell::PendingCall *createChannel(qint64 guildId, const QString &name, bool voice,
                                                   qint64 categoryId);
    Q_INVOKABLE orvell::PendingCall *renameChannel(qint64 channelId, const QString &name);
    Q_INVOKABLE orvell::PendingCall *deleteChannel(qint64 channelId);
    Q_INVOKABLE orvell::PendingCall *setChannelMuted(qint64 channelId, bool muted);
    Q_INVOKABLE orvell::PendingCall *setSlowmode(qint64 channelId, int seconds);
    Q_INVOKABLE orvell::PendingCall *createCategory(qint64 guildId, const QString &name);
    Q_INVOKABLE orvell::PendingCall *renameCategory(qint64 categoryId, const QString &name);
    Q_INVOKABLE orvell::PendingCall *deleteCategory(qint64 categoryId);
    Q_INVOKABLE orvell::PendingCall *moveChannel(qint64 guildId, qint64 channelId,
                                                 qint64 categoryId, int index);
    Q_INVOKABLE orvell::PendingCall *moveCategory(qint64 guildId, qint64 categoryId, int index);

    // People. openDM's value is the conversation's id; the store selects it.
    Q_INVOKABLE orvell::PendingCall *openDM(const QVariantList &userIds);
    Q_INVOKABLE orvell::PendingCall *addFriend(const QString &username);
    Q_INVOKABLE orvell::PendingCall *addFriendById(qint64 userId);
    Q_INVOKABLE orvell::PendingCall *acceptFriend(qint64 userId);
    // Also declines and cancels requests.
    Q_INVOKABLE orvell::PendingCall *removeFriend(qint64 userId);
    Q_INVOKABLE orvell::PendingCall *renameGroup(qint64 conversationId, const QString &name);
    Q_INVOKABLE orvell::PendingCall *leaveGroup(qint64 conversationId);
    Q_INVOKABLE orvell::PendingCall *addGroupMember(qint64 conversationId, qint64 userId);
    Q_INVOKABLE orvell::PendingCall *setMemberRole(qint64 roleId, qint64 userId, bool has);
    Q_INVOKABLE orvell::PendingCall *kick(qint64 guildId, qint64 userId);
    Q_INVOKABLE orvell::PendingCall *ban(qint64 guildId, qint64 userId);
    // Value: { user: { id, username, displayName, avatarColor, avatarId, customStatus },
    // mutualGuilds: count }.
    Q_INVOKABLE orvell::PendingCall *profile(qint64 userId);

    // The user's status
    // "online", "idle", "dnd" or "invisible".
    Q_INVOKABLE orvell::PendingCall *setMyStatus(const QString &status);
    // Blank removes it.
    Q_INVOKABLE orvell::PendingCall *setCustomStatus(const QString &text);

    // The account. Value of saveDisplayName: true when a new name was sent, false when the
    // text was blank or unchanged (nothing sent).
    Q_INVOKABLE orvell::PendingCall *saveDisplayName(const QString &text);
    Q_INVOKABLE orvell::PendingCall *setAvatarColor(int rgb);
    // No bytes: the avatar is removed.
    Q_INVOKABLE orvell::PendingCall *setAvatar(const QString &fileName, const QByteArray &bytes);
    Q_INVOKABLE orvell::PendingCall *removeAvatar();
    // Refused here, without a request, when the new passwords differ or are too short.
    Q_INVOKABLE orvell::PendingCall *
    changePassword(const QString &current, const QString &replacement, const QString &repeated);

signals:
    void stateChanged();

private:
    // The call, or a failed one when there is no store.
    template <typename Make>
    PendingCall *call(Make make);

    QPointer<AppState> m_state;
};

} // namespace orvell
