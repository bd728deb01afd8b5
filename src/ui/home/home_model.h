#pragma once

#include "home_layout.h"
#include "state/app_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace orvell {

// The home screen's view state (member list shown, search query, phone page) and what its
// panes read from the store, refreshed on every change of the store.
class HomeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString myName READ myName NOTIFY changed)
    Q_PROPERTY(QVariantList guilds READ guilds NOTIFY changed)
    Q_PROPERTY(bool homeSelected READ homeSelected NOTIFY changed)
    Q_PROPERTY(QString selectedGuildName READ selectedGuildName NOTIFY changed)
    Q_PROPERTY(QVariantList channels READ channels NOTIFY changed)
    Q_PROPERTY(QString selectedChannelName READ selectedChannelName NOTIFY changed)
    Q_PROPERTY(qint64 selectedChannelId READ selectedChannelId NOTIFY changed)
    Q_PROPERTY(QVariantList conversations READ conversations NOTIFY changed)
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    Q_PROPERTY(QVariantList friends READ friends NOTIFY changed)

    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY changed)
    Q_PROPERTY(bool phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(bool membersLeft READ membersLeft WRITE setMembersLeft NOTIFY changed)
    Q_PROPERTY(bool membersVisible READ membersVisible WRITE setMembersVisible NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
    // Until the voice controller is published to the screens the stage never shows.
    Q_PROPERTY(bool stageVisible READ stageVisible WRITE setStageVisible NOTIFY changed)

    Q_PROPERTY(QString chatContent READ chatContent NOTIFY changed)
    Q_PROPERTY(bool chatHeader READ chatHeader NOTIFY changed)
    Q_PROPERTY(bool membersLeftPane READ membersLeftPane NOTIFY changed)
    Q_PROPERTY(bool membersRightPane READ membersRightPane NOTIFY changed)
    Q_PROPERTY(bool searchPane READ searchPane NOTIFY changed)
    Q_PROPERTY(QString searchKey READ searchKey NOTIFY changed)
    Q_PROPERTY(bool membersButton READ membersButton NOTIFY changed)
    Q_PROPERTY(QString phonePage READ phonePage NOTIFY changed)

public:
    explicit HomeModel(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);

    bool connected() const;
    QString myName() const;
    QVariantList guilds() const;
    bool homeSelected() const;
    QString selectedGuildName() const;
    QVariantList channels() const;
    QString selectedChannelName() const;
    qint64 selectedChannelId() const;
    QVariantList conversations() const;
    QVariantList members() const;
    QVariantList friends() const;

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
    void setStageVisible(bool visible);

    home::ChatPlan plan() const;
    QString chatContent() const { return home::chatContentName(plan().content); }
    bool chatHeader() const { return plan().header; }
    bool membersLeftPane() const { return plan().membersLeftPane; }
    bool membersRightPane() const { return plan().membersRightPane; }
    bool searchPane() const { return plan().searchPane; }
    QString searchKey() const { return plan().searchKey; }
    bool membersButton() const { return plan().membersButton; }
    QString phonePage() const { return m_pages.page; }

    Q_INVOKABLE void toggleMembers() { setMembersVisible(!m_membersVisible); }
    Q_INVOKABLE void selectGuild(qint64 guildId);
    Q_INVOKABLE void selectHome();
    Q_INVOKABLE void selectChannel(qint64 channelId);
    Q_INVOKABLE void selectConversation(qint64 conversationId);
    // The phone layout's back action.
    Q_INVOKABLE void phoneBack();

signals:
    void changed();

private:
    void storeChanged();
    void buildPhone();
    ChannelPtr openChannel() const;

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    bool m_wide = false;
    bool m_phone = false;
    bool m_membersLeft = false;
    bool m_membersVisible = true;
    QString m_searchQuery;
    bool m_stageVisible = false;
    home::PhonePages m_pages;
};

} // namespace orvell
