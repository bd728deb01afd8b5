#pragma once

// What the profile card shows and offers: where it opens, the role chips, which actions the
// user may take on the person, and the friendship button.

#include "records/guild.h"
#include "records/user.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace orvell::profiles {

// The card's rectangle in a window of `screen`: `anchor` is the point it opens beside (none:
// the middle). The height is the most the card may take.
QRectF cardPlacement(QSizeF screen, std::optional<QPointF> anchor);

struct RoleChip {
    QString name;
    std::optional<quint32> color; // none: the theme's muted colour
    bool owner = false;           // the owner's chip, with the yellow dot
    bool operator==(const RoleChip &) const = default;
};

// The owner's chip first, then the member's roles, highest first.
QList<RoleChip> roleChips(const Guild &guild, qint64 userId);
// "Нет ролей" shows for a member who is not the owner and has no roles.
bool showsNoRoles(const Guild &guild, qint64 userId);

struct CardActions {
    bool message = false;    // "Написать сообщение" and the friendship button
    bool kick = false;       // "Выгнать"
    bool ban = false;        // "Забанить"
    bool roleEditor = false; // "Изменить роли"
    bool operator==(const CardActions &) const = default;
};

// What the signed-in user `meId` may do on `userId`'s card, in `guild` when one is given.
CardActions cardActions(qint64 meId, qint64 userId, const Guild *guild);

struct FriendButton {
    QString label;
    // "remove", "accept" or "add": the store call the button makes.
    QString action;
    bool operator==(const FriendButton &) const = default;
};

FriendButton friendButton(const std::optional<Friend> &friendship);

// "Общих серверов: n" once the profile arrived and for anyone but oneself; else empty.
QString mutualLine(qint64 meId, qint64 userId, std::optional<int> mutualServers);

} // namespace orvell::profiles

namespace orvell {

// The card's placement for QML.
class ProfileRules : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Without `anchored`, (x, y) is ignored and the card opens in the middle.
    Q_INVOKABLE static QRectF cardPlacement(double screenWidth, double screenHeight, bool anchored,
                                            double x, double y)
    {
        return profiles::cardPlacement(QSizeF(screenWidth, screenHeight),
                                       anchored ? std::optional<QPointF>(QPointF(x, y))
                                                : std::nullopt);
    }
};

} // namespace orvell
