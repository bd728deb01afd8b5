#pragma once

#include <QString>
#include <QStringList>

class QQuickWindow;

namespace orvell::test {

// Collects every QML and JavaScript warning while alive; a window test fails when any arrive.
class QmlWarningGuard {
public:
    QmlWarningGuard();
    ~QmlWarningGuard();
    QmlWarningGuard(const QmlWarningGuard &) = delete;
    QmlWarningGuard &operator=(const QmlWarningGuard &) = delete;

    QStringList warnings() const;
};

// Saves the window's current frame as ORVELL_SCREENSHOTS/<name>.png for review; returns the path.
QString saveScreenshot(QQuickWindow *window, const QString &name);

} // namespace orvell::test
