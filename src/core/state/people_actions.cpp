#include "state/people_actions.h"

#include "api/extension_apis.h"
#include "files/images.h"
#include "records/decode.h"
#include "state/app_state.h"
#include "state/record_store.h"
#include "state/session_guard.h"

#include <algorithm>

namespace orvell {

QCoro::Task<void> PeopleActions::addFriend(QString username)
{
    co_await SocialApi(m_api).addFriend(username);
}

QCoro::Task<void> PeopleActions::addFriendById(qint64 userId)
{
    co_await SocialApi(m_api).addFriend(std::nullopt, userId);
}

QCoro::Task<void> PeopleActions::acceptFriend(qint64 userId)
{
    co_await SocialApi(m_api).acceptFriend(userId);
}

QCoro::Task<void> PeopleActions::removeFriend(qint64 userId)
{
    co_await SocialApi(m_api).removeFriend(userId);
}

QCoro::Task<ChannelPtr> PeopleActions::openDM(QList<qint64> userIds)
{
    const SessionGuard guard(&m_state);
    Channel conversation = co_await SocialApi(m_api).openDM(userIds);
    if (guard.stale())
        co_return ChannelPtr();
    const qint64 id = conversation.id;
    m_state.upsertDm(std::move(conversation));
    m_state.selectDM(id);
    co_return m_state.dmById(id);
}

QCoro::Task<void> PeopleActions::addGroupMember(qint64 conversationId, qint64 userId)
{
    co_await SocialApi(m_api).addGroupMember(conversationId, userId);
}

QCoro::Task<void> PeopleActions::renameGroup(qint64 conversationId, QString name)
{
    co_await SocialApi(m_api).renameGroup(conversationId, name);
}

QCoro::Task<void> PeopleActions::leaveGroup(qint64 conversationId)
{
    const SessionGuard guard(&m_state);
    co_await SocialApi(m_api).leaveGroup(conversationId);
    if (!guard.stale())
        m_state.removeDm(conversationId);
}

QCoro::Task<void> PeopleActions::setMyStatus(QString status)
{
    const QString old = m_records.myStatus();
    m_records.setMyStatus(status);
    m_host.notify();
    const SessionGuard guard(&m_state);
    try {
        User me = co_await SocialApi(m_api).setStatus(status);
        if (guard.stale())
            co_return;
        m_records.updateUser(me);
        m_host.notify();
    } catch (...) {
        if (!guard.stale()) {
            m_records.setMyStatus(old);
            m_host.notify();
        }
        throw;
    }
}

QCoro::Task<void> PeopleActions::setCustomStatus(std::optional<QString> text)
{
    std::optional<QString> custom;
    if (text && !text->trimmed().isEmpty())
        custom = text->trimmed();
    const SessionGuard guard(&m_state);
    User me = co_await SocialApi(m_api).setStatus(std::nullopt, custom, !custom);
    if (guard.stale())
        co_return;
    m_records.updateUser(me);
    m_host.notify();
}

QCoro::Task<void> PeopleActions::updateProfile(std::optional<QString> displayName,
                                               std::optional<int> avatarColor)
{
    const SessionGuard guard(&m_state);
    User me = co_await m_api.updateMe(displayName, avatarColor);
    if (guard.stale())
        co_return;
    m_records.updateUser(me);
    m_host.notify();
}

QCoro::Task<void> PeopleActions::setAvatar(QString fileName, std::optional<QByteArray> bytes)
{
    const SessionGuard guard(&m_state);
    User me;
    if (!bytes) {
        me = co_await m_api.updateMe(std::nullopt, std::nullopt, std::nullopt, true);
    } else {
        auto [name, square] = prepareSquareImage(fileName, *bytes);
        const Attachment avatar = co_await m_api.upload(name, square, QStringLiteral("avatar"));
        me = co_await m_api.updateMe(std::nullopt, std::nullopt, avatar.id);
    }
    if (guard.stale())
        co_return;
    m_records.updateUser(me);
    m_host.notify();
}

QCoro::Task<void> PeopleActions::changePassword(QString current, QString replacement)
{
    const SessionGuard guard(&m_state);
    const std::optional<QString> token =
        co_await SocialApi(m_api).changePassword(current, replacement);
    if (guard.stale() || !token)
        co_return;
    m_host.replaceToken(*token);
}

} // namespace orvell
