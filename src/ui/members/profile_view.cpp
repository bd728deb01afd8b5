/*
 * Keeps the values of one profile card up to date from two sources, the store and a profile
 * request. Each setter ends in inputsSet(), which refreshes from the store at once and queues
 * request(); the answer comes back through applyProfile() or applyFailure(). All of them lead to
 * refresh(), which builds a complete Seen, compares it with m_seen and announces a change only
 * when they differ. The loading flag and the error live outside Seen, so the methods that change
 * them emit changed() themselves.
 */
#include "profile_view.h"

#include "pending_call.h"
#include "profile_rules.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>

namespace orvell {

namespace {

QVariantMap userMap(const User &user)
{
    return {{QStringLiteral("id"), user.id},
            {QStringLiteral("username"), user.username},
            {QStringLiteral("displayName"), user.displayName},
            {QStringLiteral("avatarColor"), user.avatarColor},
            {QStringLiteral("avatarId"), user.avatarId.value_or(QString())},
            {QStringLiteral("customStatus"), user.customStatus.value_or(QString())}};
}

// Transparent stands for no colour; the rows carry a separate hasColor flag for telling the two
// apart.
QColor colorValue(std::optional<quint32> color)
{
    return color ? QColor::fromRgba(*color) : QColor(Qt::transparent);
}

} // namespace

std::span<const RowRole<RoleChipRow>> RoleChipRow::roles()
{
    static constexpr RowRole<RoleChipRow> table[]{{"chipName", rowField<&RoleChipRow::name>},
                                                  {"chipColor", rowField<&RoleChipRow::color>},
                                                  {"hasColor", rowField<&RoleChipRow::hasColor>},
                                                  {"owner", rowField<&RoleChipRow::owner>}};
    return table;
}

std::span<const RowRole<EditableRoleRow>> EditableRoleRow::roles()
{
    static constexpr RowRole<EditableRoleRow> table[]{
        {"roleId", rowField<&EditableRoleRow::key>},
        {"roleName", rowField<&EditableRoleRow::name>},
        {"roleColor", rowField<&EditableRoleRow::color>},
        {"hasColor", rowField<&EditableRoleRow::hasColor>},
        {"checked", rowField<&EditableRoleRow::checked>}};
    return table;
}

ProfileView::ProfileView(QObject *parent)
    : QObject(parent)
    , m_roles(new HandedListModel<RoleChipRow>(this))
    , m_editableRoles(new HandedListModel<EditableRoleRow>(this))
{}

void ProfileView::setState(AppState *state)
{
    if (m_state == state)
        return;
    // The old state's connection has to go first, or its changes would keep refreshing a card that
    // now reads from another state.
    disconnect(m_connection);
    m_state = state;
    if (state) {
        m_connection =
            connect(state, &AppState::recordsChanged, this, [this](const StoreChanges &changes) {
                // Lets through only changes that can alter this card. Guild and member changes
                // count just for the card's own server, and with m_guildId 0 they are ignored.
                if (changes.all || changes.session || changes.friends || changes.guildList ||
                    changes.users.contains(m_userId) ||
                    (m_guildId != 0 &&
                     (changes.guilds.contains(m_guildId) || changes.members.contains(m_guildId))))
                    refresh();
            });
    }
    inputsSet();
}

void ProfileView::setUserId(qint64 userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    inputsSet();
}

void ProfileView::setGuildId(qint64 guildId)
{
    if (m_guildId == guildId)
        return;
    m_guildId = guildId;
    inputsSet();
}

void ProfileView::inputsSet()
{
    emit inputsChanged();
    refresh();
    // Made once every input of the card is in, at the end of the loop turn.
    if (!m_requestQueued && m_state && m_userId != 0 && m_requestedFor != m_userId) {
        // Collapses several setters into one request: setting the state, the user and the guild in
        // the same loop turn queues request() once.
        m_requestQueued = true;
        QMetaObject::invokeMethod(this, &ProfileView::request, Qt::QueuedConnection);
    }
}

void ProfileView::request()
{
    // Cleared before the checks so that later input changes can queue again even when this run
    // returns early. The checks are repeated because the inputs may have changed since the call
    // was queued.
    m_requestQueued = false;
    if (!m_state || m_userId == 0 || m_requestedFor == m_userId)
        return;
    // Stays set after a failure as well, so setting another guild for the same user does not ask
    // again.
    m_requestedFor = m_userId;
    m_profileUser.reset();
    m_mutualServers.reset();
    m_error.clear();
    m_loading = true;
    // Captured by value in the handler below, which compares it with the m_userId of the moment
    // the answer arrives.
    const qint64 asked = m_userId;
    PendingCall *call =
        PendingCall::start(this, m_state->api().profile(asked),
                           [](const QJsonObject &answer) { return QVariant(answer); });
    connect(call, &PendingCall::finished, this,
            [this, asked](bool ok, const QString &error, const QVariant &value) {
                // An answer for a person the card no longer shows is dropped.
                if (asked != m_userId)
                    return;
                if (ok)
                    applyProfile(value.toJsonObject());
                else
                    applyFailure(error);
            });
    emit changed();
}

void ProfileView::applyProfile(const QJsonObject &answer)
{
    m_loading = false;
    try {
        // A record that cannot be decoded and the mismatch thrown below end in the same catch.
        // m_profileUser is assigned only after the id check, so a rejected answer never replaces
        // it.
        User user = User::decode(answer.value(QLatin1String("user")));
        // Someone else's record would put another person's name on this card.
        if (user.id != m_userId)
            throw std::runtime_error("profile of another user");
        m_profileUser = std::move(user);
        // A missing or non-array mutualGuilds reads as an empty array and so counts as 0, which is
        // a known count and shows a line.
        m_mutualServers =
            static_cast<int>(answer.value(QLatin1String("mutualGuilds")).toArray().size());
        m_error.clear();
    } catch (const std::exception &) {
        m_error = QStringLiteral("Не удалось загрузить профиль");
    }
    // Emits only if a Seen value changed; the emit after it covers loading and error, which Seen
    // does not hold.
    refresh();
    emit changed();
}

void ProfileView::applyFailure(const QString &error)
{
    m_loading = false;
    // Only the error text changes here; the person's details still come from the store through
    // refresh().
    m_error = error.isEmpty() ? QStringLiteral("Не удалось загрузить профиль") : error;
    refresh();
    emit changed();
}

void ProfileView::refresh()
{
    // Starts from defaults, so without a state or a user the card is cleared rather than left with
    // old values.
    Seen next;
    if (m_state && m_userId != 0) {
        // The profile's record takes precedence; the store's copy fills in only while there is
        // none.
        std::optional<User> shown = m_profileUser;
        if (!shown) {
            bool found = false;
            User stored = m_state->userById(m_userId, &found);
            if (found)
                shown = std::move(stored);
        }
        // 0 stands for nobody signed in. It cannot match m_userId, which is not 0 in this branch,
        // so isMe is then false.
        const qint64 meId = m_state->me() ? m_state->me()->id : 0;
        next.isMe = meId == m_userId;
        if (shown) {
            next.known = true;
            next.user = userMap(*shown);
            next.displayName = shown->displayName;
            next.username = shown->username;
            next.customStatus = shown->customStatus.value_or(QString());
            next.bannerColor = QColor::fromRgba(shown->color());
        }
        const Presence presence = m_state->presenceOf(m_userId);
        next.presence = presenceName(presence);
        // Qualified because the member function presenceLabel() hides the free function of the
        // same name.
        next.presenceLabel = orvell::presenceLabel(presence);

        const GuildPtr guild = m_guildId != 0 ? m_state->guildById(m_guildId) : nullptr;
        next.inGuild = guild != nullptr;
        if (guild) {
            next.owner = guild->ownerId == m_userId;
            for (const profiles::RoleChip &chip : profiles::roleChips(*guild, m_userId)) {
                // The key is the chip's index, 0 for the first, since the owner's chip has no role
                // id to use.
                next.roles.append({next.roles.size(), chip.name, colorValue(chip.color),
                                   chip.color.has_value(), chip.owner});
            }
            next.noRoles = next.roles.isEmpty();
            const auto member = guild->members.find(m_userId);
            for (const Role &role : guild->roles) {
                // Someone who is not a member of the server gets every role unticked.
                const bool has =
                    member != guild->members.end() && member->second.roleIds.contains(role.id);
                next.editableRoles.append({role.id, role.name, colorValue(role.displayColor()),
                                           role.color.has_value(), has});
            }
        }
        const profiles::CardActions actions = profiles::cardActions(meId, m_userId, guild.get());
        next.canMessage = actions.message;
        next.canKick = actions.kick;
        next.canBan = actions.ban;
        next.roleEditor = actions.roleEditor;
        const profiles::FriendButton button = profiles::friendButton(m_state->friendship(m_userId));
        next.friendLabel = button.label;
        next.friendAction = button.action;
        next.mutualText = profiles::mutualLine(meId, m_userId, m_mutualServers);
    }
    if (next == m_seen)
        return;
    // Stored before the models and the signal go out, so handlers that read the getters see the
    // new values.
    m_seen = next;
    // The model objects stay the same for the view's lifetime, as their CONSTANT properties
    // require; only their rows are replaced.
    m_roles->setRows(m_seen.roles);
    m_editableRoles->setRows(m_seen.editableRoles);
    emit changed();
}

} // namespace orvell
