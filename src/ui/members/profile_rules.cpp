/*
 * Decides what a profile card offers and where it opens, each answer computed from the arguments
 * alone with no state kept. The caller passes in the guild, the friendship and the mutual server
 * count, and gets back plain values to display.
 */
#include "profile_rules.h"

#include "home_layout.h"

#include <algorithm>

namespace orvell::profiles {

QRectF cardPlacement(QSizeF screen, std::optional<QPointF> anchor)
{
    // A window 300 wide gives a card 284 wide; from 336 on the card stays at 320.
    const double width = std::min(320.0, screen.width() - 16);
    const double height = std::min(460.0, screen.height() - 16);
    const QPointF at =
        anchor.value_or(QPointF(screen.width() / 2 + width / 2, screen.height() / 2 - height / 2));
    return {home::fitPos(at.x() + 12, width, screen.width()),
            home::fitPos(at.y() - 40, height, screen.height()), width, height};
}

QList<RoleChip> roleChips(const Guild &guild, qint64 userId)
{
    QList<RoleChip> chips;
    if (userId == guild.ownerId)
        chips.append({QStringLiteral("Владелец"), std::nullopt, true});
    for (const Role &role : guild.memberRoles(userId))
        chips.append({role.name, role.displayColor(), false});
    return chips;
}

bool showsNoRoles(const Guild &guild, qint64 userId)
{
    return roleChips(guild, userId).isEmpty();
}

CardActions cardActions(qint64 meId, qint64 userId, const Guild *guild)
{
    CardActions actions;
    if (guild) {
        // Decided before the return for one's own card, so a user with manageRoles is offered the
        // role editor there too.
        actions.roleEditor =
            hasPermission(guild->permissions, Permission::manageRoles) && !guild->roles.isEmpty();
    }
    if (userId == meId)
        return actions;
    actions.message = true;
    // The owner's card never offers kick or ban, whatever the permissions; without a guild both
    // stay false.
    if (guild && userId != guild->ownerId) {
        actions.kick = hasPermission(guild->permissions, Permission::kickMembers);
        actions.ban = hasPermission(guild->permissions, Permission::banMembers);
    }
    return actions;
}

FriendButton friendButton(const std::optional<Friend> &friendship)
{
    const QString status = friendship ? friendship->status : QString();
    if (status == QLatin1String("friend"))
        return {QStringLiteral("Удалить из друзей"), QStringLiteral("remove")};
    if (status == QLatin1String("incoming"))
        return {QStringLiteral("Принять заявку в друзья"), QStringLiteral("accept")};
    if (status == QLatin1String("outgoing"))
        return {QStringLiteral("Отменить заявку"), QStringLiteral("remove")};
    // Reached without a friendship and also for a status not matched above.
    return {QStringLiteral("Добавить в друзья"), QStringLiteral("add")};
}

QString mutualLine(qint64 meId, qint64 userId, std::optional<int> mutualServers)
{
    // A missing count gives no line, while a count of 0 does.
    if (!mutualServers || meId == userId)
        return {};
    return QStringLiteral("Общих серверов: ") + QString::number(*mutualServers);
}

} // namespace orvell::profiles
