#pragma once

// The home screen's lists: servers, the shown server's channels, conversations, the shown
// member list and friends. Each patches its rows from the store's reports and ignores the
// parts that are not its own.

#include "keyed_list_model.h"

#include <QMultiHash>

namespace orvell {

struct ServerRow {
    qint64 key = 0;
    QString name;
    bool selected = false;
    int mentions = 0;
    bool unread = false;
    // What the rail's tile shows.
    QString abbreviation;
    QString iconId;
    bool pill = false;
    int badge = 0;
    bool operator==(const ServerRow &) const = default;
    static std::span<const RowRole<ServerRow>> roles();
};

struct ChannelRow {
    qint64 key = 0;
    QString name;
    bool voice = false;
    bool selected = false;
    bool unread = false;
    int mentions = 0;
    bool operator==(const ChannelRow &) const = default;
    static std::span<const RowRole<ChannelRow>> roles();
};

struct ConversationRow {
    qint64 key = 0;
    QString name;
    bool selected = false;
    int unread = 0;
    bool operator==(const ConversationRow &) const = default;
    static std::span<const RowRole<ConversationRow>> roles();
};

// A conversation with unread messages, as a rail shortcut.
struct ShortcutRow {
    qint64 key = 0;
    QString title;
    bool group = false;
    // The other participant of a one-to-one conversation (empty name: none known).
    QString userName;
    QString avatarId;
    int avatarColor = 0;
    int unread = 0;
    bool operator==(const ShortcutRow &) const = default;
    static std::span<const RowRole<ShortcutRow>> roles();
};

struct MemberRow {
    qint64 key = 0; // user id
    QString name;
    QString presence;
    bool operator==(const MemberRow &) const = default;
    static std::span<const RowRole<MemberRow>> roles();
};

struct FriendRow {
    qint64 key = 0; // user id
    QString name;
    QString status;
    QString presence;
    bool operator==(const FriendRow &) const = default;
    static std::span<const RowRole<FriendRow>> roles();
};

class ServerListModel : public KeyedListModel<ServerRow> {
public:
    using KeyedListModel::KeyedListModel;

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    ServerRow rowFor(const Guild &guild) const;
};

// The selected server's channels without threads: uncategorised first, then by category.
class ChannelListModel : public KeyedListModel<ChannelRow> {
public:
    using KeyedListModel::KeyedListModel;

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    ChannelRow rowFor(const Channel &channel, qint64 openId) const;

    qint64 m_guildId = 0; // the server shown
};

// The rail's shortcuts: at most five unread, unmuted conversations. Few rows, so any change to
// a conversation or a user rebuilds them.
class ShortcutListModel : public KeyedListModel<ShortcutRow> {
public:
    using KeyedListModel::KeyedListModel;

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &) override { rebuild(); }
    void rebuild() override;
};

class ConversationListModel : public KeyedListModel<ConversationRow> {
public:
    using KeyedListModel::KeyedListModel;

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    ConversationRow rowFor(const Channel &conversation) const;
    // A title names the other participants, so a user's new name changes it.
    const QMultiHash<qint64, qint64> &conversationsOfUsers() const;

    mutable QMultiHash<qint64, qint64> m_byUser;
    mutable bool m_byUserStale = true;
};

// The selected server's members, or at home the open conversation's participants.
class MemberListModel : public KeyedListModel<MemberRow> {
public:
    using KeyedListModel::KeyedListModel;

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;
    bool rebuildDue() override;

private:
    struct Owner {
        GuildPtr guild;
        ChannelPtr conversation;
        qint64 id() const { return guild ? guild->id : conversation ? conversation->id : 0; }
    };
    Owner owner() const;
    MemberRow rowFor(const Member &member) const;
    const Member *memberOf(const Owner &owner, qint64 userId) const;

    qint64 m_ownerId = 0;
    // A new selection rebuilds only when it shows another member list.
    bool m_ownerCheck = false;
};

class FriendListModel : public KeyedListModel<FriendRow> {
public:
    using KeyedListModel::KeyedListModel;

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    static FriendRow rowFor(const Friend &entry);
};

} // namespace orvell
