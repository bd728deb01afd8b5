#pragma once

// The view models of a server's settings window: the window itself (its tabs, header and the
// overview's actions), the role list and a role's editor, the members page and the bans page.
// Each follows the store's reports for its own server only.

#include "admin_rules.h"
#include "keyed_list_model.h"
#include "pending_call.h"
#include "profile_view.h"

#include <QColor>
#include <QPointer>
#include <QVariantList>
#include <optional>

namespace orvell {

struct SettingsTabRow {
    qint64 key = 0; // the tab's stable number
    QString label;
    QString icon;
    QString section;
    bool sectionStart = false; // the first entry of its section: the caption goes above it
    bool operator==(const SettingsTabRow &) const = default;
    static std::span<const RowRole<SettingsTabRow>> roles();
};

// The window of one server's settings: the tabs the user's rights open (as rows), the open
// one, the header and the overview's values and actions.
class ServerSettingsView : public KeyedListModel<SettingsTabRow, GuildListBase> {
    Q_OBJECT
    // False once the server left the store (deleted, left, removed): the window closes.
    Q_PROPERTY(bool guildKnown READ guildKnown NOTIFY guildChanged)
    Q_PROPERTY(QString name READ name NOTIFY guildChanged)
    Q_PROPERTY(QString iconId READ iconId NOTIFY guildChanged)
    Q_PROPERTY(QString headerLetter READ headerLetter NOTIFY guildChanged)
    Q_PROPERTY(QString iconInitials READ iconInitials NOTIFY guildChanged)
    Q_PROPERTY(QString welcomeMessage READ welcomeMessage NOTIFY guildChanged)
    Q_PROPERTY(QString inviteCode READ inviteCode NOTIFY guildChanged)
    // The open tab as a row of this list, and as its stable number (0: none).
    Q_PROPERTY(int openRow READ openRow NOTIFY openChanged)
    Q_PROPERTY(int openTab READ openTab NOTIFY openChanged)

public:
    explicit ServerSettingsView(QObject *parent = nullptr);

    bool guildKnown() const { return m_guild != nullptr; }
    QString name() const;
    QString iconId() const;
    QString headerLetter() const;
    QString iconInitials() const;
    QString welcomeMessage() const;
    QString inviteCode() const;
    int openRow() const { return m_openRow; }
    int openTab() const;

    Q_INVOKABLE void select(int row);
    // The stable number of the tab at a row; 0 for none.
    Q_INVOKABLE int tabAt(int row) const;
    // Sends what changed (a blank name is kept as it was); finishes at once when nothing did.
    Q_INVOKABLE orvell::PendingCall *saveOverview(const QString &nameText,
                                                  const QString &welcomeText);
    Q_INVOKABLE orvell::PendingCall *setIcon(const QString &fileName, const QByteArray &bytes);
    Q_INVOKABLE orvell::PendingCall *removeIcon();

signals:
    void guildChanged();
    void openChanged();

protected:
    void rebuild() override;

private:
    QCoro::Task<void> save(qint64 guildId, admin::OverviewSave what);

    GuildPtr m_guild;
    std::optional<admin::Tab> m_openTab;
    int m_openRow = -1;
};

struct RoleListRow {
    qint64 key = 0; // role id
    QString name;
    QColor color;
    bool hasColor = false;
    int memberCount = 0;
    bool operator==(const RoleListRow &) const = default;
    static std::span<const RowRole<RoleListRow>> roles();
};

// A server's roles, highest first, with how many members hold each, and which one the editor
// shows.
class RoleListModel : public KeyedListModel<RoleListRow, GuildListBase> {
    Q_OBJECT
    // The role the editor shows; 0 without roles.
    Q_PROPERTY(qint64 currentRoleId READ currentRoleId NOTIFY currentChanged)

public:
    explicit RoleListModel(QObject *parent = nullptr);

    qint64 currentRoleId() const { return m_current; }

    Q_INVOKABLE void select(qint64 roleId);
    // A new role named "Новая роль", which the editor then shows.
    Q_INVOKABLE orvell::PendingCall *create();

signals:
    void currentChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void rebuild() override;

private:
    void setCurrent(qint64 roleId);

    std::optional<qint64> m_remembered;
    qint64 m_current = 0;
};

struct PermissionRow {
    qint64 key = 0; // the bit
    QString label;
    QString explanation;
    bool checked = false;
    bool operator==(const PermissionRow &) const = default;
    static std::span<const RowRole<PermissionRow>> roles();
};

// The editor of one role: the role's values when it was opened, changed only by the user and
// sent only by save().
class RoleEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ appState WRITE setAppState NOTIFY inputsChanged)
    Q_PROPERTY(qint64 roleId READ roleId WRITE setRoleId NOTIFY inputsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY draftChanged)
    // The role's name as stored, for the delete confirmation.
    Q_PROPERTY(QString storedName READ storedName NOTIFY draftChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY draftChanged)
    // -1: no colour.
    Q_PROPERTY(int color READ color NOTIFY draftChanged)
    Q_PROPERTY(bool hoist READ hoist WRITE setHoist NOTIFY draftChanged)
    Q_PROPERTY(bool selfAssignable READ selfAssignable WRITE setSelfAssignable NOTIFY draftChanged)
    Q_PROPERTY(bool selfAssignableEnabled READ selfAssignableEnabled NOTIFY draftChanged)
    Q_PROPERTY(int position READ position NOTIFY draftChanged)
    Q_PROPERTY(QAbstractItemModel *permissions READ permissions CONSTANT)
    // The colour choices (role "rgb"): -1 for none, then RGB values.
    Q_PROPERTY(QAbstractItemModel *colorChoices READ colorChoices CONSTANT)

public:
    explicit RoleEditor(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    qint64 roleId() const { return m_roleId; }
    void setRoleId(qint64 roleId);
    bool loaded() const { return m_loaded; }
    QString storedName() const { return m_storedName; }
    QString name() const { return m_draft.name; }
    void setName(const QString &name);
    int color() const { return m_draft.color.value_or(-1); }
    bool hoist() const { return m_draft.hoist; }
    void setHoist(bool on);
    bool selfAssignable() const { return m_draft.selfAssignable; }
    // Ignored while the role grants rights.
    void setSelfAssignable(bool on);
    bool selfAssignableEnabled() const { return m_draft.selfAssignableEnabled(); }
    int position() const { return m_draft.position; }
    QAbstractItemModel *permissions() const { return m_permissions; }
    QAbstractItemModel *colorChoices() const { return m_colorChoices; }

    const admin::RoleDraft &draft() const { return m_draft; }

    // -1: no colour.
    Q_INVOKABLE void chooseColor(int rgb);
    Q_INVOKABLE void setPermission(qint64 bit, bool on);
    Q_INVOKABLE void raise();
    Q_INVOKABLE void lower();
    Q_INVOKABLE orvell::PendingCall *save();
    Q_INVOKABLE orvell::PendingCall *remove();

signals:
    void inputsChanged();
    void draftChanged();

private:
    void load();
    void changed();

    QPointer<AppState> m_state;
    qint64 m_roleId = 0;
    bool m_loaded = false;
    QString m_storedName;
    admin::RoleDraft m_draft;
    HandedListModel<PermissionRow> *m_permissions;
    QAbstractItemModel *m_colorChoices;
};

struct AdminMemberRow {
    qint64 key = 0; // user id
    QString name;
    QString username;
    int avatarColor = 0;
    QString avatarId;
    QString presence;
    std::optional<quint32> nameColor;
    // "Владелец" first for the owner, then the member's roles, highest first: [{ text, color,
    // hasColor, owner }].
    QVariantList labels;
    admin::MemberButtons buttons;
    bool operator==(const AdminMemberRow &) const = default;
    static std::span<const RowRole<AdminMemberRow>> roles();
};

// The members page: every member of the server matching the search, by name, with what the
// user may do to each.
class AdminMembersModel : public KeyedListModel<AdminMemberRow, GuildListBase> {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // The roles menu of the member last asked for by showRoles().
    Q_PROPERTY(QAbstractItemModel *roleChoices READ roleChoices CONSTANT)

public:
    explicit AdminMembersModel(QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &typed);
    QString title() const { return m_title; }
    QAbstractItemModel *roleChoices() const { return m_roleChoices; }

    Q_INVOKABLE void showRoles(qint64 userId);

signals:
    void queryChanged();
    void titleChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    std::optional<AdminMemberRow> rowOf(const Guild &guild, qint64 userId) const;
    void refreshRoleChoices(const Guild *guild);

    QString m_query;
    QString m_title;
    qint64 m_menuUser = 0;
    HandedListModel<EditableRoleRow> *m_roleChoices;
};

struct BanRow {
    qint64 key = 0; // user id
    QString name;
    QVariantMap user; // for the avatar
    QString reason;   // "Без причины" when the service gave none
    bool operator==(const BanRow &) const = default;
    static std::span<const RowRole<BanRow>> roles();
};

// The bans page: the service's list as last asked for. It does not follow live events; an
// unban asks again.
class BanListModel : public HandedListModel<BanRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(qint64 guildId READ guildId WRITE setGuildId NOTIFY guildIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    // The last request's failure as text; empty after a success.
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY statusChanged)

public:
    using Fetch = std::function<QCoro::Task<QList<BanEntry>>(qint64 guildId)>;

    explicit BanListModel(QObject *parent = nullptr);

    void setAppState(AppState *state);
    qint64 guildId() const { return m_guildId; }
    void setGuildId(qint64 guildId);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool loaded() const { return m_loaded; }
    // Replaces the service's list (tests).
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }

    // Asks the service again; an answer to an older request changes nothing.
    Q_INVOKABLE void reload();
    // Lifts the ban, then asks for the list again.
    Q_INVOKABLE orvell::PendingCall *unban(qint64 userId);

signals:
    void appStateChanged();
    void guildIdChanged();
    void statusChanged();

private:
    QCoro::Task<void> load(int generation);
    QCoro::Task<void> lift(qint64 userId);

    qint64 m_guildId = 0;
    bool m_loading = false;
    bool m_loaded = false;
    QString m_error;
    int m_generation = 0;
    Fetch m_fetch;
};

} // namespace orvell
