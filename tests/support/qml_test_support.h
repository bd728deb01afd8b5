#pragma once

#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace orvell {
class Theme;
}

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

// Makes `theme` the one every view binds to, with the bundled theme file and the dark palette,
// whatever ORVELL_THEME_FILE says on this machine.
void useBundledTheme(Theme &theme);

// Every Text, Label or TextEdit under `root` that would interpret its text as markup (anything but
// plain text), each named by its object name or type and the start of its text. Outside text
// (names, messages) reaches these items, so a screen test fails on any that is listed. Message
// texts (object name "messageRichText") are left out: their rich text is built escaped.
QStringList textsNotPlain(QQuickItem *root);

// Saves the window's current frame as ORVELL_SCREENSHOTS/<name>.png for review; returns the path.
QString saveScreenshot(QQuickWindow *window, const QString &name);

} // namespace orvell::test
