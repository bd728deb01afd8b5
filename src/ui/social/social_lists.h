#pragma once

// The home side's lists: the conversation tiles, the friends of one tab, the contacts of the
// new-conversation and add-member dialogs, and a group's members; plus the open conversation
// as its header shows it. Each patches its rows from the store's reports.

#include "keyed_list_model.h"

#include <QMultiHash>
#include <QVariantList>
#include <QVariantMap>

namespace orvell {

struct DMTileRow {
    qint64 key = 0; // conversation id
    QString title;
    bool group = false;
    // The other person of a one-to-one conversation (0: nobody known).
    qint64 userId = 0;
    QVariantMap user; // { displayName, avatarColor, avatarId }
    QString presence;
    int unreadCount = 0;
    bool unread = false; // the tile's unread look
    bool selected = false;
    bool inCall = false;
    int memberCount = 0;
    QString subtitle;
    QString name; // a group's own name, for renaming
    bool operator==(const DMTileRow &) const = default;
    static std::span<const RowRole<DMTileRow>> roles();
};

struct FriendEntryRow {
    qint64 key = 0; // user id
    QString displayName;
    QString login;
    QVariantMap user;
    QString status;   // "friend", "incoming" or "outgoing"
    QString presence; // empty for requests: their avatars show no dot
    QString subtitle;
    QStringList actions;
    bool operator==(const FriendEntryRow &) const = default;
    static std::span<const RowRole<FriendEntryRow>> roles();
};

struct ContactRow {
    qint64 key = 0; // user id
    QString displayName;
    QString login;
    QVariantMap user;
    QString presence;
    bool chosen = false;
    bool operator==(const ContactRow &) const = default;
    static std::span<const RowRole<ContactRow>> roles();
};

struct GroupMemberRow {
    qint64 key = 0; // user id
    QString displayName;
    QVariantMap user;
    QString presence;
    bool owner = false;
    bool operator==(const GroupMemberRow &) const = default;
    static std::span<const RowRole<GroupMemberRow>> roles();
};

// { displayName, avatarColor, avatarId }, as Avatar reads it.
QVariantMap avatarUser(const User &user);

// The conversation list, in the store's order, and the count of friend requests to the user
// for the friends entry's badge.
class DMListModel : public KeyedListModel<DMTileRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(int pendingRequests READ pendingRequests NOTIFY pendingRequestsChanged)
    // The open conversation; 0 while the friends view shows (or a server is selected).
    Q_PROPERTY(qint64 selectedId READ selectedId NOTIFY selectedIdChanged)

public:
    explicit DMListModel(QObject *parent = nullptr);
    void setAppState(AppState *state);
    int pendingRequests() const { return m_pending; }
    qint64 selectedId() const { return m_selectedId; }

    // Opens the conversation, or with 0 none (the friends view).
    Q_INVOKABLE void select(qint64 conversationId);

signals:
    void appStateChanged();
    void pendingRequestsChanged();
    void selectedIdChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    DMTileRow rowFor(const Channel &conversation) const;
    const QMultiHash<qint64, qint64> &conversationsOfUsers() const;
    void refreshPending();

    mutable QMultiHash<qint64, qint64> m_byUser;
    mutable bool m_byUserStale = true;
    bool m_pendingDue = false;
    int m_pending = 0;
    qint64 m_selectedId = 0;
};

// The friend entries of one tab of the friends view, in the store's order.
class FriendsListModel : public KeyedListModel<FriendEntryRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    // 0 online, 1 all, 2 pending, 3 add friend (no rows).
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY summaryChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY tabChanged)
    // Requests to the user only, whatever the tab.
    Q_PROPERTY(int incoming READ incoming NOTIFY summaryChanged)

public:
    explicit FriendsListModel(QObject *parent = nullptr);
    void setAppState(AppState *state);
    int tab() const { return m_tab; }
    void setTab(int tab);
    QString caption() const;
    QString emptyTitle() const;
    int incoming() const { return m_incoming; }

signals:
    void appStateChanged();
    void tabChanged();
    void summaryChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    FriendEntryRow rowFor(const Friend &entry) const;
    void refreshSummary();

    int m_tab = 0;
    int m_incoming = 0;
    QString m_caption;
};

// The people the user can start a conversation with (friends, then everyone of their
// servers), filtered by `query`. With a conversation set, only those not yet in it (the
// add-member dialog). In group mode rows carry whether they are chosen.
class ContactListModel : public KeyedListModel<ContactRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(qint64 conversationId READ conversationId WRITE setConversationId NOTIFY
                   conversationIdChanged)
    Q_PROPERTY(QVariantList chosen READ chosen NOTIFY chosenChanged)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY chosenChanged)

public:
    explicit ContactListModel(QObject *parent = nullptr);
    void setAppState(AppState *state);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    qint64 conversationId() const { return m_conversationId; }
    void setConversationId(qint64 id);
    QVariantList chosen() const;
    int chosenCount() const { return static_cast<int>(m_chosen.size()); }
    const QList<qint64> &chosenIds() const { return m_chosen; }

    // Adds or removes the person (adding stops at the group's limit); true when it changed.
    Q_INVOKABLE bool toggle(qint64 userId);

signals:
    void appStateChanged();
    void queryChanged();
    void conversationIdChanged();
    void chosenChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    ContactRow rowFor(const User &user) const;

    QString m_query;
    qint64 m_conversationId = 0;
    QList<qint64> m_chosen;
};

// A group conversation's members in its own order, the owner marked.
class GroupMemberListModel : public KeyedListModel<GroupMemberRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(qint64 conversationId READ conversationId WRITE setConversationId NOTIFY
                   conversationIdChanged)

public:
    explicit GroupMemberListModel(QObject *parent = nullptr);
    void setAppState(AppState *state);
    qint64 conversationId() const { return m_conversationId; }
    void setConversationId(qint64 id);

signals:
    void appStateChanged();
    void conversationIdChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    GroupMemberRow rowFor(const Channel &conversation, const Member &member) const;

    qint64 m_conversationId = 0;
};

// One conversation as its header shows it. Announces only real changes.
class ConversationView : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setState NOTIFY appStateChanged)
    Q_PROPERTY(qint64 conversationId READ conversationId WRITE setConversationId NOTIFY
                   conversationIdChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool group READ group NOTIFY changed)
    Q_PROPERTY(qint64 userId READ userId NOTIFY changed)
    Q_PROPERTY(QVariantMap user READ user NOTIFY changed)
    Q_PROPERTY(QString presence READ presence NOTIFY changed)
    Q_PROPERTY(QString customStatus READ customStatus NOTIFY changed)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY changed)

public:
    explicit ConversationView(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    qint64 conversationId() const { return m_id; }
    void setConversationId(qint64 id);

    bool exists() const { return m_seen.exists; }
    QString title() const { return m_seen.title; }
    bool group() const { return m_seen.group; }
    qint64 userId() const { return m_seen.userId; }
    QVariantMap user() const { return m_seen.user; }
    QString presence() const { return m_seen.presence; }
    QString customStatus() const { return m_seen.customStatus; }
    int memberCount() const { return m_seen.memberCount; }

signals:
    void appStateChanged();
    void conversationIdChanged();
    void changed();

private:
    struct Seen {
        bool exists = false;
        QString title;
        bool group = false;
        qint64 userId = 0;
        QVariantMap user;
        QString presence;
        QString customStatus;
        int memberCount = 0;
        bool operator==(const Seen &) const = default;
    };
    void received(const StoreChanges &changes);
    void refresh();

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    qint64 m_id = 0;
    qint64 m_otherId = 0;
    Seen m_seen;
};

} // namespace orvell
