/*
 * Converts the build's configured version and default server address into Qt types.
 */
#include "app_info.h"

#include "orvell_config.h"

namespace orvell {

QString appVersion()
{
    return QString::fromLatin1(config::kAppVersion);
}

QUrl defaultServerUrl()
{
    return QUrl(QString::fromUtf8(config::kDefaultServer));
}

} // namespace orvell
