/*
 * Gives the home screen's QML one object to bind to. Values derived from the store are answered
 * from the cache in m_seen and not from the store itself, so what a binding reads matches what was
 * last announced. View settings live in their own fields and feed, together with the store, into
 * one layout plan that the pane properties read. The lists are constant pointers; their contents
 * change through the lists' own row signals.
 */
#pragma once

#include "home_layout.h"
#include "home_lists.h"
#include "state/app_state.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orvell {

// The home screen's view state (member list shown, search query, phone page), its lists, and
// what its panes read from the store. Each property announces itself only when its value has
// changed, so a change elsewhere in the store wakes no binding.
class HomeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString myName READ myName NOTIFY myNameChanged)
    Q_PROPERTY(QAbstractItemModel *guilds READ guilds CONSTANT)
    Q_PROPERTY(bool homeSelected READ homeSelected NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedGuildName READ selectedGuildName NOTIFY selectionChanged)
    Q_PROPERTY(double selectedGuildId READ selectedGuildId NOTIFY selectionChanged)
    // The open channel is a server's text channel (not a thread, voice or conversation).
    Q_PROPERTY(bool selectedTextChannel READ selectedTextChannel NOTIFY selectionChanged)
    Q_PROPERTY(QAbstractItemModel *channels READ channels CONSTANT)
    Q_PROPERTY(QString selectedChannelName READ selectedChannelName NOTIFY selectionChanged)
    Q_PROPERTY(qint64 selectedChannelId READ selectedChannelId NOTIFY selectionChanged)
    // The open thread's parent channel (0 and empty when it is no thread or is not known).
    Q_PROPERTY(qint64 selectedParentId READ selectedParentId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedParentName READ selectedParentName NOTIFY selectionChanged)
    Q_PROPERTY(QAbstractItemModel *conversations READ conversations CONSTANT)
    Q_PROPERTY(QAbstractItemModel *shortcuts READ shortcuts CONSTANT)
    // The rail's home tile: its badge, and whether "read all" has anything to do.
    Q_PROPERTY(int homeBadge READ homeBadge NOTIFY homeBadgeChanged)
    Q_PROPERTY(bool conversationsUnread READ conversationsUnread NOTIFY homeBadgeChanged)
    Q_PROPERTY(QAbstractItemModel *members READ members CONSTANT)
    Q_PROPERTY(QAbstractItemModel *friends READ friends CONSTANT)

    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY wideChanged)
    Q_PROPERTY(bool phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(bool membersLeft READ membersLeft WRITE setMembersLeft NOTIFY membersLeftChanged)
    Q_PROPERTY(bool membersVisible READ membersVisible WRITE setMembersVisible NOTIFY
                   membersVisibleChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    // Until the voice controller is published to the screens the stage never shows.
    Q_PROPERTY(bool stageVisible READ stageVisible WRITE setStageVisible NOTIFY stageVisibleChanged)
    // The server of the voice session (0: none, or a conversation's call).
    Q_PROPERTY(
        double stageGuildId READ stageGuildId WRITE setStageGuildId NOTIFY stageVisibleChanged)

    Q_PROPERTY(QString chatContent READ chatContent NOTIFY planChanged)
    Q_PROPERTY(bool chatHeader READ chatHeader NOTIFY planChanged)
    Q_PROPERTY(bool membersLeftPane READ membersLeftPane NOTIFY planChanged)
    Q_PROPERTY(bool membersRightPane READ membersRightPane NOTIFY planChanged)
    Q_PROPERTY(bool searchPane READ searchPane NOTIFY planChanged)
    Q_PROPERTY(QString searchKey READ searchKey NOTIFY planChanged)
    Q_PROPERTY(bool membersButton READ membersButton NOTIFY planChanged)
    Q_PROPERTY(QString phonePage READ phonePage NOTIFY phonePageChanged)

public:
    // Usable before a store is set: names are empty, ids are 0 and the plan is the one for no
    // store.
    explicit HomeModel(QObject *parent = nullptr);

    // Null when no store was set, and also once the store has been destroyed.
    AppState *state() const { return m_state; }
    // Does not take ownership. Passing null detaches the model and empties the names and ids;
    // passing the current store does nothing.
    void setState(AppState *state);

    bool connected() const { return m_seen.connected; }
    QString myName() const { return m_seen.myName; }
    // The same object for the model's whole life, so QML may bind to it once.
    ServerListModel *guilds() const { return m_guilds; }
    bool homeSelected() const { return m_seen.homeSelected; }
    QString selectedGuildName() const { return m_seen.guildName; }
    // 0 on the home page, and also while the selected server's record is not there.
    double selectedGuildId() const { return static_cast<double>(m_seen.guildId); }
    bool selectedTextChannel() const { return m_seen.textChannel; }
    ChannelListModel *channels() const { return m_channels; }
    QString selectedChannelName() const { return m_seen.channelName; }
    qint64 selectedChannelId() const { return m_seen.channelId; }
    qint64 selectedParentId() const { return m_seen.parentId; }
    QString selectedParentName() const { return m_seen.parentName; }
    ConversationListModel *conversations() const { return m_conversations; }
    ShortcutListModel *shortcuts() const { return m_shortcuts; }
    int homeBadge() const { return m_seen.homeBadge; }
    bool conversationsUnread() const { return m_seen.conversationsUnread; }
    MemberListModel *members() const { return m_members; }
    FriendListModel *friends() const { return m_friends; }

    // The value as set, even on a phone, where the plan treats it as false.
    bool wide() const { return m_wide; }
    void setWide(bool wide);
    bool phone() const { return m_phone; }
    void setPhone(bool phone);
    bool membersLeft() const { return m_membersLeft; }
    void setMembersLeft(bool left);
    bool membersVisible() const { return m_membersVisible; }
    void setMembersVisible(bool visible);
    QString searchQuery() const { return m_searchQuery; }
    // Trimmed; blank clears it.
    void setSearchQuery(const QString &query);
    bool stageVisible() const { return m_stageVisible; }
    double stageGuildId() const { return static_cast<double>(m_stageGuildId); }
    void setStageGuildId(double guildId);
    void setStageVisible(bool visible);

    // A copy of the cached plan for C++ callers; QML reads its parts through the properties below.
    home::ChatPlan plan() const { return m_seen.plan; }
    QString chatContent() const { return home::chatContentName(m_seen.plan.content); }
    bool chatHeader() const { return m_seen.plan.header; }
    bool membersLeftPane() const { return m_seen.plan.membersLeftPane; }
    bool membersRightPane() const { return m_seen.plan.membersRightPane; }
    bool searchPane() const { return m_seen.plan.searchPane; }
    QString searchKey() const { return m_seen.plan.searchKey; }
    bool membersButton() const { return m_seen.plan.membersButton; }
    // The page as last built. It keeps its value while the phone layout is off.
    QString phonePage() const { return m_pages.page; }

    // Goes through the setter, so the signal and the new plan follow as for any other change.
    Q_INVOKABLE void toggleMembers() { setMembersVisible(!m_membersVisible); }
    // Asks the store only. The selection properties follow when the store reports the change.
    Q_INVOKABLE void selectGuild(qint64 guildId);
    Q_INVOKABLE void selectHome();
    Q_INVOKABLE void markAllDMsRead();
    // A failure's text goes out as notice().
    Q_INVOKABLE void markGuildRead(qint64 guildId);
    // Ignored when the store has no channel with this id.
    Q_INVOKABLE void selectChannel(qint64 channelId);
    Q_INVOKABLE void selectConversation(qint64 conversationId);
    // The phone layout's back action.
    Q_INVOKABLE void phoneBack();

signals:
    // Goes out after the lists have the new store but before the names, ids, badge and plan are
    // read from it. Handlers that need those should wait for their own signals.
    void stateChanged();
    void connectedChanged();
    void myNameChanged();
    // One signal for everything about the selection: renaming the open channel also makes bindings
    // on the server's name read again.
    void selectionChanged();
    void wideChanged();
    void phoneChanged();
    void membersLeftChanged();
    void membersVisibleChanged();
    void searchQueryChanged();
    // Also announces stageGuildId, so a handler cannot tell from the signal which of the two
    // changed.
    void stageVisibleChanged();
    // Emitted only when the new plan differs from the cached one, so a setter may change its value
    // without it.
    void planChanged();
    void homeBadgeChanged();
    // Carries the error text when marking a server read has failed.
    void notice(const QString &text);
    void phonePageChanged();

private:
    // What the properties read, as last announced.
    struct Seen {
        bool connected = false;
        QString myName;
        // False without a store too, so false alone does not mean that a server is selected.
        bool homeSelected = false;
        QString guildName;
        qint64 guildId = 0;
        bool textChannel = false;
        QString channelName;
        qint64 channelId = 0;
        QString parentName;
        qint64 parentId = 0;
        // Filled by the constructor and then replaced only by refreshPlan.
        home::ChatPlan plan;
        int homeBadge = 0;
        bool conversationsUnread = false;
    };

    void recordsChanged(const StoreChanges &changes);
    // Recomputes what `changes` may touch and announces what differs.
    void refresh(bool session, bool selection);
    // May be called after any change to a plan input: it compares whole plans and stays silent
    // when they are equal.
    void refreshPlan();
    void refreshHomeTile();
    // Does nothing without a store or outside the phone layout.
    void buildPhone();
    // Reads the store and the view fields but changes nothing; refreshPlan does the storing. A new
    // plan input has to be filled in here, and its setter has to call refreshPlan.
    home::ChatPlan computePlan() const;

    // The store belongs to someone else; the pointer turns null when it is destroyed, which is why
    // methods test it before use.
    QPointer<AppState> m_state;
    // Kept so that setState can cut this one link and no other connection to the store.
    QMetaObject::Connection m_connection;
    // The lists are children of this object and are deleted with it, so no destructor is needed.
    ServerListModel *m_guilds;
    ChannelListModel *m_channels;
    ConversationListModel *m_conversations;
    ShortcutListModel *m_shortcuts;
    MemberListModel *m_members;
    FriendListModel *m_friends;
    Seen m_seen;
    bool m_wide = false;
    bool m_phone = false;
    bool m_membersLeft = false;
    // The member list counts as shown until someone hides it.
    bool m_membersVisible = true;
    // Stored trimmed; empty means no search.
    QString m_searchQuery;
    bool m_stageVisible = false;
    qint64 m_stageGuildId = 0;
    // Holds state between builds, including the last open count seen, so it must not be recreated
    // on each refresh.
    home::PhonePages m_pages;
};

} // namespace orvell
