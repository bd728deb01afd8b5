#pragma once

#include <QString>
#include <QUrl>

namespace orvell {

QString appVersion();
// The server a new user lands on; a build setting, the local service by default.
QUrl defaultServerUrl();

} // namespace orvell
