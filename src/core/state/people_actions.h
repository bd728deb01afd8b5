#pragma once

#include "records/channel.h"
#include "records/user.h"
#include "state/action_group.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace orvell {

// Friends, conversations, and the user's own status, profile and account. Failures reach the caller
// as ApiException.
class PeopleActions : public ActionGroup {
public:
    using ActionGroup::ActionGroup;

    // Friends and conversations
    QCoro::Task<void> addFriend(QString username);
    QCoro::Task<void> addFriendById(qint64 userId);
    QCoro::Task<void> acceptFriend(qint64 userId);
    QCoro::Task<void> removeFriend(qint64 userId);
    QCoro::Task<ChannelPtr> openDM(QList<qint64> userIds);
    QCoro::Task<void> addGroupMember(qint64 conversationId, qint64 userId);
    QCoro::Task<void> renameGroup(qint64 conversationId, QString name);
    QCoro::Task<void> leaveGroup(qint64 conversationId);
    // Status, profile and account
    // Shown at once; a refused change shows the old status again.
    QCoro::Task<void> setMyStatus(QString status);
    QCoro::Task<void> setCustomStatus(std::optional<QString> text);
    QCoro::Task<void> updateProfile(std::optional<QString> displayName,
                                    std::optional<int> avatarColor);
    // No bytes: the avatar is removed.
    QCoro::Task<void> setAvatar(QString fileName, std::optional<QByteArray> bytes);
    QCoro::Task<void> changePassword(QString current, QString replacement);
};

} // namespace orvell
