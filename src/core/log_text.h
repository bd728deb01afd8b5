#pragma once

#include <QString>
#include <QStringView>

namespace orvell {

// Text that came from outside (an event type, a server's message, a file name), made safe for
// one log line: quoted, control characters escaped, and cut to `maxLength` characters with "…"
// so that a hostile peer can neither forge lines nor flood the log.
QString logText(QStringView text, qsizetype maxLength = 80);

} // namespace orvell
