#pragma once

// One opened profile card: the person as the store knows them until their profile arrives,
// their presence, roles in the server and what the user may do. Asks for the profile once per
// card and announces only real changes.

#include "keyed_list_model.h"
#include "state/app_state.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace orvell {

// A chip of the card's roles: the owner's first, then the member's roles highest first.
struct RoleChipRow {
    qint64 key = 0; // its place among the chips
    QString name;
    QColor color;
    bool hasColor = false;
    bool owner = false;
    bool operator==(const RoleChipRow &) const = default;
    static std::span<const RowRole<RoleChipRow>> roles();
};

// A row of the role editor: every role of the server, ticked when the member has it.
struct EditableRoleRow {
    qint64 key = 0; // the role's id
    QString name;
    QColor color;
    bool hasColor = false;
    bool checked = false;
    bool operator==(const EditableRoleRow &) const = default;
    static std::span<const RowRole<EditableRoleRow>> roles();
};

class ProfileView : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setState NOTIFY inputsChanged)
    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY inputsChanged)
    // 0: opened outside a server.
    Q_PROPERTY(qint64 guildId READ guildId WRITE setGuildId NOTIFY inputsChanged)

    // A user to show: from the store or the profile.
    Q_PROPERTY(bool known READ known NOTIFY changed)
    // { id, username, displayName, avatarColor, avatarId, customStatus }, as Avatar reads it.
    Q_PROPERTY(QVariantMap user READ user NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(QString customStatus READ customStatus NOTIFY changed)
    Q_PROPERTY(QColor bannerColor READ bannerColor NOTIFY changed)
    Q_PROPERTY(QString presence READ presence NOTIFY changed)
    Q_PROPERTY(QString presenceLabel READ presenceLabel NOTIFY changed)
    Q_PROPERTY(bool isMe READ isMe NOTIFY changed)
    // The server was given and is known.
    Q_PROPERTY(bool inGuild READ inGuild NOTIFY changed)
    Q_PROPERTY(bool owner READ owner NOTIFY changed)
    // [{ name, color, hasColor, owner }]: the owner's chip first, then roles highest first.
    Q_PROPERTY(QAbstractItemModel *roles READ roles CONSTANT)
    Q_PROPERTY(bool noRoles READ noRoles NOTIFY changed)
    // Every role of the server in its order: [{ id, name, color, hasColor, checked }].
    Q_PROPERTY(QAbstractItemModel *editableRoles READ editableRoles CONSTANT)
    Q_PROPERTY(bool canMessage READ canMessage NOTIFY changed)
    Q_PROPERTY(bool canKick READ canKick NOTIFY changed)
    Q_PROPERTY(bool canBan READ canBan NOTIFY changed)
    Q_PROPERTY(bool roleEditor READ roleEditor NOTIFY changed)
    Q_PROPERTY(QString friendLabel READ friendLabel NOTIFY changed)
    // "remove", "accept" or "add".
    Q_PROPERTY(QString friendAction READ friendAction NOTIFY changed)
    // Empty until the profile arrived, and for oneself.
    Q_PROPERTY(QString mutualText READ mutualText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The request's error; empty unless it failed.
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit ProfileView(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    qint64 userId() const { return m_userId; }
    void setUserId(qint64 userId);
    qint64 guildId() const { return m_guildId; }
    void setGuildId(qint64 guildId);

    bool known() const { return m_seen.known; }
    QVariantMap user() const { return m_seen.user; }
    QString displayName() const { return m_seen.displayName; }
    QString username() const { return m_seen.username; }
    QString customStatus() const { return m_seen.customStatus; }
    QColor bannerColor() const { return m_seen.bannerColor; }
    QString presence() const { return m_seen.presence; }
    QString presenceLabel() const { return m_seen.presenceLabel; }
    bool isMe() const { return m_seen.isMe; }
    bool inGuild() const { return m_seen.inGuild; }
    bool owner() const { return m_seen.owner; }
    QAbstractItemModel *roles() const { return m_roles; }
    bool noRoles() const { return m_seen.noRoles; }
    QAbstractItemModel *editableRoles() const { return m_editableRoles; }
    bool canMessage() const { return m_seen.canMessage; }
    bool canKick() const { return m_seen.canKick; }
    bool canBan() const { return m_seen.canBan; }
    bool roleEditor() const { return m_seen.roleEditor; }
    QString friendLabel() const { return m_seen.friendLabel; }
    QString friendAction() const { return m_seen.friendAction; }
    QString mutualText() const { return m_seen.mutualText; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }

    // The profile's answer, as the service sends it; what the request hands on.
    void applyProfile(const QJsonObject &answer);
    void applyFailure(const QString &error);

signals:
    void inputsChanged();
    void changed();

private:
    struct Seen {
        bool known = false;
        QVariantMap user;
        QString displayName;
        QString username;
        QString customStatus;
        QColor bannerColor;
        QString presence;
        QString presenceLabel;
        bool isMe = false;
        bool inGuild = false;
        bool owner = false;
        QList<RoleChipRow> roles;
        bool noRoles = false;
        QList<EditableRoleRow> editableRoles;
        bool canMessage = false;
        bool canKick = false;
        bool canBan = false;
        bool roleEditor = false;
        QString friendLabel;
        QString friendAction;
        QString mutualText;
        bool operator==(const Seen &) const = default;
    };
    void inputsSet();
    void request();
    void refresh();

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    qint64 m_userId = 0;
    qint64 m_guildId = 0;
    // The user the request was made for; 0 before it.
    qint64 m_requestedFor = 0;
    bool m_requestQueued = false;
    bool m_loading = false;
    QString m_error;
    std::optional<User> m_profileUser;
    std::optional<int> m_mutualServers;
    HandedListModel<RoleChipRow> *m_roles;
    HandedListModel<EditableRoleRow> *m_editableRoles;
    Seen m_seen;
};

} // namespace orvell
