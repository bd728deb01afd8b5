/*
 * Maps each interface sound to the base name of its asset, which DesktopServices::soundUrl()
 * completes with the folder and extension. The strings must match the asset names, so renaming one
 * means renaming the other.
 */
#include "desktop/desktop.h"

namespace orvell {

QString soundFileName(Sound sound)
{
    switch (sound) {
    case Sound::message:
        return QStringLiteral("message");
    case Sound::mention:
        return QStringLiteral("mention");
    case Sound::join:
        return QStringLiteral("join");
    case Sound::leave:
        return QStringLiteral("leave");
    case Sound::userJoin:
        return QStringLiteral("user_join");
    case Sound::userLeave:
        return QStringLiteral("user_leave");
    case Sound::mute:
        return QStringLiteral("mute");
    case Sound::unmute:
        return QStringLiteral("unmute");
    case Sound::deafen:
        return QStringLiteral("deafen");
    case Sound::undeafen:
        return QStringLiteral("undeafen");
    case Sound::ring:
        return QStringLiteral("ring");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace orvell
