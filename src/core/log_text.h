#pragma once

#include <QString>
#include <QStringView>
#include <exception>

namespace orvell {

// Text that came from outside (an event type, a server's message, a file name), made safe for
// one log line: quoted, control characters escaped, and cut to `maxLength` characters with "…"
// so that a hostile peer can neither forge lines nor flood the log.
QString logText(QStringView text, qsizetype maxLength = 80);

// What a caught exception says (its what()), or "unknown error".
QString exceptionText(const std::exception_ptr &error);

} // namespace orvell
