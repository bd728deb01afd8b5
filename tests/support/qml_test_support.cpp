/*
 * Loads QML pages for tests, gathers the warnings they cause, searches and checks their visual
 * trees, and saves pictures of them. A guard has to exist before openPage() to catch what loading
 * reports, because its constructor empties the shared list and installs collect(). The list and
 * the previous handler belong to the whole process, so only one guard may be alive at a time.
 */
#include "qml_test_support.h"

#include "appearance/theme.h"

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>

namespace orvell::test {

namespace {

QMutex g_lock;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    const bool fromQml = category.startsWith("qml") || category.startsWith("js") ||
                         message.contains(QLatin1String(".qml:"));
    // Debug and info are excluded by name because Qt numbers QtInfoMsg above the fatal level, so a
    // "warning or higher" comparison would let it in.
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml) {
        // Messages can come from any thread. The lock covers just the append and is released
        // before the previous handler runs.
        QMutexLocker lock(&g_lock);
        g_warnings << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

// Null when the window has no such property or it holds no item.
QQuickItem *QmlPage::item(const char *property) const
{
    return window->property(property).value<QQuickItem *>();
}

std::unique_ptr<QmlPage> openPage(const QString &file, const QVariantMap &initial)
{
    auto page = std::make_unique<QmlPage>();
    page->engine.addImportPath(QStringLiteral("qrc:/"));
    // The root object gets these while it is being created, so they must be set before load().
    page->engine.setInitialProperties(initial);
    page->engine.load(QUrl::fromLocalFile(file));
    if (page->engine.rootObjects().size() != 1)
        return nullptr;
    // The engine owns the window: this pointer is good only while the page lives.
    page->window = qobject_cast<QQuickWindow *>(page->engine.rootObjects().constFirst());
    return page;
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    // Depth first: a match deep inside the first child wins over a later sibling.
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QStringList textsNotPlain(QQuickItem *root)
{
    // A Text left at its default format, AutoText (2), is listed too. An item skipped by name
    // still has its children searched.
    QStringList found;
    if (!root)
        return found;
    // Text.PlainText is 0 for Text and TextEdit alike. Message texts are rich text built in
    // C++ with every outside text escaped, and carry this name.
    if ((root->inherits("QQuickText") || root->inherits("QQuickTextEdit")) &&
        root->property("textFormat").toInt() != 0 &&
        root->objectName() != QLatin1String("messageRichText")) {
        const QString name = root->objectName().isEmpty()
                                 ? QString::fromLatin1(root->metaObject()->className())
                                 : root->objectName();
        found << name + QStringLiteral(": \"") + root->property("text").toString().left(40) + u'"';
    }
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        found << textsNotPlain(child);
    return found;
}

QmlWarningGuard::QmlWarningGuard()
{
    QMutexLocker lock(&g_lock);
    g_warnings.clear();
    g_previous = qInstallMessageHandler(collect);
}

QmlWarningGuard::~QmlWarningGuard()
{
    qInstallMessageHandler(g_previous);
}

QStringList QmlWarningGuard::warnings() const
{
    QMutexLocker lock(&g_lock);
    return g_warnings;
}

QString saveScreenshot(QQuickWindow *window, const QString &name)
{
    // Without the variable, pictures go to the system's temporary folder.
    const QString dir = qEnvironmentVariable("ORVELL_SCREENSHOTS", QDir::tempPath());
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    window->grabWindow().save(path);
    return path;
}

void useBundledTheme(Theme &theme)
{
    qputenv("ORVELL_THEME_FILE", "");
    Theme::setGlobal(&theme);
    theme.setAssetPath(QStringLiteral(":/assets/theme.json"));
    theme.load();
    theme.applyPalette(false);
}

} // namespace orvell::test
