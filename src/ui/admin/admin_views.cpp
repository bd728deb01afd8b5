/*
 * Feeds the settings window's pages from the app state and sends the user's edits to the server.
 * The tab, role and member models rebuild their rows from the guild with the rules in
 * orvell::admin, while RoleEditor keeps a draft of one role apart from the store until save(). The
 * ban list is fetched by request, each time its state or guild changes and after an unban. Actions
 * hand the page a PendingCall at once and finish later, so code that runs after a wait reaches its
 * model or the store through a QPointer.
 */
#include "admin_views.h"

#include "api/api_exception.h"
#include "color_choices.h"
#include "detach.h"
#include "member_rules.h"
#include "state/guild_actions.h"

#include <array>

namespace orvell {

namespace {

// The top byte is the alpha: 0xFF3498DB is an opaque blue, while 0x003498DB would be invisible.
QColor rgbColor(std::optional<quint32> argb)
{
    return argb ? QColor::fromRgba(*argb) : QColor(Qt::transparent);
}

// Member rows and ban rows both use these keys, so renaming one affects both pages.
QVariantMap avatarUser(const QString &name, int avatarColor, const QString &avatarId)
{
    return {{QStringLiteral("displayName"), name},
            {QStringLiteral("avatarColor"), avatarColor},
            {QStringLiteral("avatarId"), avatarId}};
}

// Lets saving without changes finish as a success through the same PendingCall path as a real
// save.
QCoro::Task<QVariant> nothing()
{
    co_return QVariant();
}

} // namespace

// ---- The window ----

std::span<const RowRole<SettingsTabRow>> SettingsTabRow::roles()
{
    using R = SettingsTabRow;
    // Static, because the returned span only points at the table and must outlive this call.
    static constexpr RowRole<R> table[]{{"tabKey", rowField<&R::key>},
                                        {"label", rowField<&R::label>},
                                        {"icon", rowField<&R::icon>},
                                        {"section", rowField<&R::section>},
                                        {"sectionStart", rowField<&R::sectionStart>}};
    return table;
}

ServerSettingsView::ServerSettingsView(QObject *parent)
    : KeyedListModel(parent)
{}

QString ServerSettingsView::name() const
{
    // m_guild is the snapshot taken by the last rebuild; until there is one, this getter and those
    // below give empty text.
    return m_guild ? m_guild->name : QString();
}

QString ServerSettingsView::iconId() const
{
    return m_guild ? m_guild->iconId.value_or(QString()) : QString();
}

QString ServerSettingsView::headerLetter() const
{
    return admin::headerLetter(name());
}

QString ServerSettingsView::iconInitials() const
{
    return admin::iconInitials(name());
}

QString ServerSettingsView::welcomeMessage() const
{
    return m_guild ? m_guild->welcomeMessage : QString();
}

QString ServerSettingsView::inviteCode() const
{
    return m_guild ? m_guild->inviteCode : QString();
}

int ServerSettingsView::openTab() const
{
    return tabAt(m_openRow);
}

int ServerSettingsView::tabAt(int row) const
{
    // 0 can stand for "no tab" because the Tab values start at 1.
    return row >= 0 && row < count() ? static_cast<int>(rows().at(row).key) : 0;
}

void ServerSettingsView::select(int row)
{
    if (row < 0 || row >= count() || row == m_openRow)
        return;
    m_openRow = row;
    // Both are kept: the key finds the tab again when rows move, and the row is the fallback when
    // the tab is gone.
    m_openTab = static_cast<admin::Tab>(rows().at(row).key);
    emit openChanged();
}

PendingCall *ServerSettingsView::saveOverview(const QString &nameText, const QString &welcomeText)
{
    if (!state() || !m_guild)
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    const admin::OverviewSave what =
        admin::overviewSave(m_guild->name, m_guild->welcomeMessage, nameText, welcomeText);
    // Equal to a default OverviewSave means neither field is set, so no request goes out.
    if (what == admin::OverviewSave{})
        return PendingCall::start(this, nothing());
    return PendingCall::start(this, save(guildId(), what));
}

// Takes its arguments by value, since the coroutine still reads them after the first wait, when
// the caller's locals are gone. The requests run one after the other: if renaming throws, the
// welcome text is not sent.
QCoro::Task<void> ServerSettingsView::save(qint64 guildId, admin::OverviewSave what)
{
    QPointer<AppState> store(state());
    if (what.name && store)
        co_await store->guildActions().renameGuild(guildId, *what.name);
    // Checks the store again, as it may have been destroyed while the rename was under way.
    if (what.welcome && store)
        co_await store->guildActions().updateGuildWelcome(guildId, *what.welcome);
}

PendingCall *ServerSettingsView::setIcon(const QString &fileName, const QByteArray &bytes)
{
    if (!state() || !m_guild)
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    return PendingCall::start(this,
                              state()->guildActions().setGuildIcon(guildId(), fileName, bytes));
}

PendingCall *ServerSettingsView::removeIcon()
{
    if (!state() || !m_guild)
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    // No bytes, as opposed to an empty array, is what asks for removal; the file name is then left
    // empty.
    return PendingCall::start(this,
                              state()->guildActions().setGuildIcon(guildId(), {}, std::nullopt));
}

void ServerSettingsView::rebuild()
{
    // Taken first, as the tabs below and the getters read by QML all depend on this snapshot.
    m_guild = guild();
    const QList<admin::TabEntry> tabs =
        m_guild ? admin::settingsTabs(m_guild->permissions) : QList<admin::TabEntry>{};
    QList<SettingsTabRow> next;
    for (const admin::TabEntry &tab : tabs) {
        // Sections server, server, look give true, false, true, so each caption is drawn once.
        const bool start = next.isEmpty() || next.constLast().section != tab.section;
        next.append({static_cast<qint64>(tab.tab), tab.label, tab.icon, tab.section, start});
    }
    // Must be read before setRows, because openTab() looks m_openRow up in the current rows.
    const int before = openTab();
    setRows(std::move(next));
    const int row = admin::openRow(tabs, m_openTab, m_openRow);
    // When the open tab itself went away, its neighbour becomes the one remembered.
    if (row >= 0)
        m_openTab = tabs.at(row).tab;
    // Either half alone can change. If an earlier tab disappears, the open one moves from row 3 to
    // row 2 and stays the same tab; if the open tab itself disappears, row 3 may stay while
    // another tab now sits there.
    if (row != m_openRow || openTab() != before) {
        m_openRow = row;
        emit openChanged();
    }
    // Sent on every rebuild, even when the tabs are unchanged, since the name, icon, welcome text
    // or invite code may be new.
    emit guildChanged();
}

// ---- Roles ----

std::span<const RowRole<RoleListRow>> RoleListRow::roles()
{
    using R = RoleListRow;
    static constexpr RowRole<R> table[]{{"roleId", rowField<&R::key>},
                                        {"name", rowField<&R::name>},
                                        {"roleColor", rowField<&R::color>},
                                        {"hasColor", rowField<&R::hasColor>},
                                        {"memberCount", rowField<&R::memberCount>}};
    return table;
}

RoleListModel::RoleListModel(QObject *parent)
    : KeyedListModel(parent)
{}

void RoleListModel::select(qint64 roleId)
{
    // An id without a row is ignored, so m_remembered is not overwritten by a role the list does
    // not show.
    if (!contains(roleId))
        return;
    m_remembered = roleId;
    setCurrent(roleId);
}

PendingCall *RoleListModel::create()
{
    if (!state() || !guildId())
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    // The starting colour is one of admin::roleColors(), so the editor can show it as a chosen
    // swatch.
    const QJsonObject fields{{QStringLiteral("name"), QStringLiteral("Новая роль")},
                             {QStringLiteral("color"), 0x3498DB}};
    // The answer may come after the page has closed and the model is destroyed; the callback then
    // only passes the id on.
    QPointer<RoleListModel> self(this);
    return PendingCall::start(this, state()->guildActions().createRole(guildId(), fields),
                              [self](const Role &role) {
                                  // The new role is what the user wants to edit next.
                                  if (self) {
                                      // Set before the rebuild, which picks the current role from
                                      // m_remembered; in the other order the old selection would
                                      // stay.
                                      self->m_remembered = role.id;
                                      self->flush();
                                      self->countedRebuild();
                                  }
                                  return QVariant(role.id);
                              });
}

void RoleListModel::setCurrent(qint64 roleId)
{
    // Keeps rebuilds quiet: currentChanged is sent only for a different role. An id of 0 means
    // that no role is selected.
    if (roleId == m_current)
        return;
    m_current = roleId;
    emit currentChanged();
}

bool RoleListModel::note(const StoreChanges &changes)
{
    // Member counts follow the member list too.
    if (!guildChanged(changes, true))
        return false;
    m_rebuild = true;
    return true;
}

void RoleListModel::rebuild()
{
    const GuildPtr guild = this->guild();
    QList<Role> sorted = guild ? admin::rolesByPosition(guild->roles) : QList<Role>{};
    // Counts holders in one pass over the members instead of one pass per role. Members with roles
    // {7, 9} and {7} give 2 for role 7 and 1 for role 9; a role nobody holds is not in the hash
    // and reads as 0.
    QHash<qint64, int> holders;
    if (guild) {
        for (const auto &[userId, member] : guild->members) {
            for (const qint64 roleId : member.roleIds)
                ++holders[roleId];
        }
    }
    QList<RoleListRow> next;
    next.reserve(sorted.size());
    for (const Role &role : std::as_const(sorted)) {
        next.append({role.id, role.name, rgbColor(role.displayColor()), role.color.has_value(),
                     holders.value(role.id)});
    }
    // Rows go in before the selection, so whoever reacts to currentChanged already finds the role
    // in the list.
    setRows(std::move(next));
    // When the remembered role was deleted, the first one is shown, but m_remembered itself is
    // left alone.
    setCurrent(admin::selectedRole(sorted, m_remembered).value_or(0));
}

std::span<const RowRole<PermissionRow>> PermissionRow::roles()
{
    using R = PermissionRow;
    static constexpr RowRole<R> table[]{{"bit", rowField<&R::key>},
                                        {"label", rowField<&R::label>},
                                        {"explanation", rowField<&R::explanation>},
                                        {"checked", rowField<&R::checked>}};
    return table;
}

RoleEditor::RoleEditor(QObject *parent)
    : QObject(parent)
    , m_permissions(new HandedListModel<PermissionRow>(this))
    , m_colorChoices(orvell::colorChoices(this, [] {
        // -1 stands for "no colour" because the choices are plain ints; chooseColor turns any
        // negative value back into none.
        QList<int> colors;
        for (const std::optional<int> &color : admin::roleColors())
            colors.append(color.value_or(-1));
        return colors;
    }()))
{
    // Fills the permission rows from the empty draft, so the list is complete, with nothing
    // checked, before a role is loaded.
    changed();
}

void RoleEditor::setAppState(AppState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit inputsChanged();
    load();
}

void RoleEditor::setRoleId(qint64 roleId)
{
    if (roleId == m_roleId)
        return;
    m_roleId = roleId;
    // Opens the latch in load(), which would otherwise keep the draft of the role shown before.
    m_loaded = false;
    emit inputsChanged();
    load();
}

void RoleEditor::load()
{
    // Once a role is loaded, further calls do nothing, so a new state does not overwrite unsaved
    // edits. Without a state or an id it waits: both setters call it, so they may run in either
    // order.
    if (m_loaded || !m_state || !m_roleId)
        return;
    // The editor is given only a role id, not its guild, so it searches the roles of every guild
    // in the state.
    for (const GuildPtr &guild : m_state->guilds()) {
        for (const Role &role : std::as_const(guild->roles)) {
            if (role.id == m_roleId) {
                m_draft = admin::RoleDraft::of(role);
                // Kept apart from the draft, whose name changes with each keystroke.
                m_storedName = role.name;
                m_loaded = true;
                changed();
                return;
            }
        }
    }
}

void RoleEditor::changed()
{
    // Rebuilds the checkmarks from the draft's bits, so rows and draft cannot drift apart. With
    // permissions 5, the rows for bits 1 and 4 are checked and the one for bit 2 is not.
    QList<PermissionRow> rows;
    for (const PermissionInfo &info : admin::editorPermissions()) {
        const auto bit = static_cast<qint64>(info.bit);
        rows.append({bit, info.label, info.description, (m_draft.permissions & bit) != 0});
    }
    m_permissions->setRows(std::move(rows));
    emit draftChanged();
}

void RoleEditor::setName(const QString &name)
{
    if (name == m_draft.name)
        return;
    m_draft.name = name;
    // Skips changed(), since a name does not affect the permission rows and this may run for each
    // typed letter.
    emit draftChanged();
}

void RoleEditor::setHoist(bool on)
{
    if (on == m_draft.hoist)
        return;
    m_draft.hoist = on;
    changed();
}

void RoleEditor::setSelfAssignable(bool on)
{
    // Switching on is refused while the draft grants any right; switching off is always accepted.
    if (on == m_draft.selfAssignable || (on && !m_draft.selfAssignableEnabled()))
        return;
    m_draft.selfAssignable = on;
    changed();
}

void RoleEditor::chooseColor(int rgb)
{
    // The mask drops everything above the 24 colour bits, so 0x013498DB is stored as 0x3498DB and
    // compares equal to the same colour without the extra bits.
    const std::optional<int> color = rgb < 0 ? std::nullopt : std::optional<int>(rgb & 0xFFFFFF);
    if (color == m_draft.color)
        return;
    m_draft.color = color;
    changed();
}

void RoleEditor::setPermission(qint64 bit, bool on)
{
    // May also switch self-assignment off, which the page learns from the draftChanged sent by
    // changed().
    m_draft.setPermission(bit, on);
    changed();
}

void RoleEditor::raise()
{
    m_draft.raise();
    changed();
}

void RoleEditor::lower()
{
    m_draft.lower();
    changed();
}

PendingCall *RoleEditor::save()
{
    if (!m_state || !m_loaded)
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    // Sends the whole draft, not just the edited fields, so a change made elsewhere since loading
    // is overwritten with the draft's values.
    return PendingCall::start(this, m_state->guildActions().updateRole(m_roleId, m_draft.fields()));
}

PendingCall *RoleEditor::remove()
{
    if (!m_state || !m_loaded)
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    return PendingCall::start(this, m_state->guildActions().deleteRole(m_roleId));
}

// ---- Members ----

std::span<const RowRole<AdminMemberRow>> AdminMemberRow::roles()
{
    using R = AdminMemberRow;
    // The lambdas cover values that are no plain field of the row: the avatar map, the optional
    // name colour and the three button flags.
    static const std::array<RowRole<R>, 11> table{{
        {"userId", rowField<&R::key>},
        {"name", rowField<&R::name>},
        {"username", rowField<&R::username>},
        {"user",
         [](const R &row) {
             return QVariant(avatarUser(row.name, row.avatarColor, row.avatarId));
         }},
        {"presence", rowField<&R::presence>},
        {"nameColor", [](const R &row) { return QVariant(rgbColor(row.nameColor)); }},
        {"hasNameColor", [](const R &row) { return QVariant(row.nameColor.has_value()); }},
        {"labels", rowField<&R::labels>},
        {"canRoles", [](const R &row) { return QVariant(row.buttons.roles); }},
        {"canKick", [](const R &row) { return QVariant(row.buttons.kick); }},
        {"canBan", [](const R &row) { return QVariant(row.buttons.ban); }},
    }};
    return table;
}

AdminMembersModel::AdminMembersModel(QObject *parent)
    : KeyedListModel(parent)
    , m_roleChoices(new HandedListModel<EditableRoleRow>(this))
{}

void AdminMembersModel::setQuery(const QString &typed)
{
    const QString query = admin::memberQuery(typed);
    // Compares the normalized text, so typing a trailing space or changing case does not rebuild
    // the list.
    if (query == m_query)
        return;
    m_query = query;
    countedRebuild();
    emit queryChanged();
}

// Builds one member's row for both rebuild() and update(), so the two cannot disagree. No row
// means that the user is not in the guild or does not match the query.
std::optional<AdminMemberRow> AdminMembersModel::rowOf(const Guild &guild, qint64 userId) const
{
    const auto found = guild.members.find(userId);
    if (found == guild.members.end())
        return std::nullopt;
    const Member &member = found->second;
    if (!admin::memberMatches(member.user.displayName, member.user.username, m_query))
        return std::nullopt;
    const members::MemberListRow base =
        members::memberRow(guild, member, state()->presenceOf(userId), false);
    AdminMemberRow row;
    row.key = userId;
    row.name = base.text;
    row.username = base.username;
    row.avatarColor = base.avatarColor;
    row.avatarId = base.avatarId;
    row.presence = base.presence;
    row.nameColor = base.nameColor;
    // The owner label comes first and carries no role colour; the "owner" key tells it apart from
    // a role that happens to have the same text.
    if (base.owner) {
        row.labels.append(QVariantMap{{QStringLiteral("text"), QStringLiteral("Владелец")},
                                      {QStringLiteral("owner"), true},
                                      {QStringLiteral("hasColor"), false},
                                      {QStringLiteral("color"), QColor(Qt::transparent)}});
    }
    for (const Role &role : guild.memberRoles(userId)) {
        row.labels.append(QVariantMap{{QStringLiteral("text"), role.name},
                                      {QStringLiteral("owner"), false},
                                      {QStringLiteral("hasColor"), role.color.has_value()},
                                      {QStringLiteral("color"), rgbColor(role.displayColor())}});
    }
    // Falls back to 0 while the own user is not known, which then matches no member with a real
    // id.
    const qint64 myId = state()->me() ? state()->me()->id : 0;
    row.buttons = admin::memberButtons(guild.permissions, !guild.roles.isEmpty(), myId,
                                       guild.ownerId, userId);
    return row;
}

void AdminMembersModel::showRoles(qint64 userId)
{
    // Remembered so that rebuild() can refresh the checkmarks while the menu is open, for example
    // after a role was just granted.
    m_menuUser = userId;
    const GuildPtr shown = guild();
    refreshRoleChoices(shown.get());
}

void AdminMembersModel::refreshRoleChoices(const Guild *shown)
{
    QList<EditableRoleRow> rows;
    if (shown && m_menuUser) {
        const auto member = shown->members.find(m_menuUser);
        for (const Role &role : shown->roles) {
            // If the member has left the guild, the roles are still listed, but none is checked.
            const bool has =
                member != shown->members.end() && member->second.roleIds.contains(role.id);
            rows.append(
                {role.id, role.name, rgbColor(role.displayColor()), role.color.has_value(), has});
        }
    }
    m_roleChoices->setRows(std::move(rows));
}

bool AdminMembersModel::note(const StoreChanges &changes)
{
    // A changed guild or member list can alter rows, order and title, so everything is rebuilt;
    // otherwise only the changed users matter, and update() renews their rows.
    if (guildChanged(changes, true)) {
        m_rebuild = true;
        return true;
    }
    return keepShown(changes.users);
}

void AdminMembersModel::update(const IdSet &keys)
{
    const GuildPtr shown = guild();
    if (!shown)
        return;
    for (const qint64 userId : keys) {
        // Replaces single rows in place, without sorting again; users without a row from rowOf are
        // skipped.
        if (const std::optional<AdminMemberRow> row = rowOf(*shown, userId))
            updateRow(*row);
    }
}

void AdminMembersModel::rebuild()
{
    const GuildPtr shown = guild();
    QList<AdminMemberRow> next;
    if (shown) {
        for (const auto &[userId, member] : shown->members) {
            if (std::optional<AdminMemberRow> row = rowOf(*shown, userId))
                next.append(std::move(*row));
        }
        // Ignoring case makes "anna" and "Anna" equal, and the stable sort then keeps them in the
        // order in which the guild holds its members.
        std::stable_sort(next.begin(), next.end(),
                         [](const AdminMemberRow &a, const AdminMemberRow &b) {
                             return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
                         });
    }
    setRows(std::move(next));
    // Counts all members, not the matching ones, so the number does not change while the user
    // types a query.
    const QString title = admin::membersTitle(shown ? static_cast<int>(shown->members.size()) : 0);
    if (title != m_title) {
        m_title = title;
        emit titleChanged();
    }
    // Runs without a guild too: the null pointer empties the menu's choices.
    refreshRoleChoices(shown.get());
}

// ---- Bans ----

std::span<const RowRole<BanRow>> BanRow::roles()
{
    using R = BanRow;
    static constexpr RowRole<R> table[]{{"userId", rowField<&R::key>},
                                        {"name", rowField<&R::name>},
                                        {"user", rowField<&R::user>},
                                        {"reason", rowField<&R::reason>}};
    return table;
}

BanListModel::BanListModel(QObject *parent)
    : HandedListModel(parent)
{}

void BanListModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
    reload();
}

void BanListModel::setGuildId(qint64 guildId)
{
    if (guildId == m_guildId)
        return;
    m_guildId = guildId;
    emit guildIdChanged();
    reload();
}

void BanListModel::reload()
{
    // Needs a guild and a source for the bans: either the app state or m_fetch, which load()
    // prefers when it is set.
    if (!m_guildId || (!state() && !m_fetch))
        return;
    // Each request gets its own number. If load 4 is still waiting when a guild switch starts load
    // 5, the answer to 4 finds m_generation at 5 and is dropped, so bans of the old guild cannot
    // replace the new ones.
    detach(load(++m_generation), "load bans");
}

QCoro::Task<void> BanListModel::load(int generation)
{
    // Taken before the first wait, since the model may be destroyed during it; after the wait,
    // members are reached through this pointer only.
    QPointer<BanListModel> self(this);
    m_loading = true;
    emit statusChanged();
    QList<BanEntry> bans;
    QString error;
    try {
        if (m_fetch) {
            bans = co_await m_fetch(m_guildId);
        } else {
            QPointer<AppState> store(state());
            if (!store)
                co_return;
            bans = co_await SocialApi(store->api()).bans(m_guildId);
        }
    } catch (const ApiException &failure) {
        // Only an ApiException becomes a message for the page; other exceptions leave the
        // coroutine. The text is kept in a local until the check below shows that this request is
        // still the latest.
        error = failure.message();
    }
    // A newer request (or the page's end) makes this answer moot.
    if (!self || generation != self->m_generation)
        co_return;
    // After a failure the rows and m_loaded stay as they were, so a list loaded earlier remains
    // visible beside the error.
    if (error.isEmpty()) {
        QList<BanRow> rows;
        for (const BanEntry &ban : std::as_const(bans)) {
            rows.append({ban.user.id, ban.user.displayName,
                         avatarUser(ban.user.displayName, ban.user.avatarColor,
                                    ban.user.avatarId.value_or(QString())),
                         ban.reason ? *ban.reason : QStringLiteral("Без причины")});
        }
        self->setRows(std::move(rows));
        self->m_loaded = true;
    }
    self->m_error = error;
    self->m_loading = false;
    // Sent once, after rows, error and loading flag are all set, so the page does not see a
    // half-finished state.
    emit self->statusChanged();
}

PendingCall *BanListModel::unban(qint64 userId)
{
    if (!state() || !m_guildId)
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    return PendingCall::start(this, lift(userId));
}

// The row is not removed by hand: once the server has accepted, the list is fetched anew, and if
// the request throws, the rows stay as they are.
QCoro::Task<void> BanListModel::lift(qint64 userId)
{
    QPointer<BanListModel> self(this);
    QPointer<AppState> store(state());
    co_await SocialApi(store->api()).unban(m_guildId, userId);
    if (self)
        self->reload();
}

} // namespace orvell
