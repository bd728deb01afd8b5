#pragma once

#include <QQmlApplicationEngine>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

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

// A window loaded from a QML file that imports the client's modules.
struct QmlPage {
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    // The item a property of the window holds (the pages expose theirs as aliases).
    QQuickItem *item(const char *property) const;
};
// Null when the file does not load into exactly one window.
std::unique_ptr<QmlPage> openPage(const QString &file, const QVariantMap &initial = {});

// The first item named `name` in the visual tree under `root` (items made by repeaters and
// lists have no object parent), or null.
QQuickItem *findItem(QQuickItem *root, const QString &name);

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
