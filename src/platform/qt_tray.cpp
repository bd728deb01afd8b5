/*
 * Builds a tray icon with a two-entry menu and forwards clicks to the callbacks given to create().
 * The icon and the menu have no parent, so this object frees them, at once in the destructor or
 * deferred in remove(). After remove(), create() can build a new pair.
 */
#include "qt_tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace orvell::platform {

QtTray::QtTray(QIcon icon, QObject *parent)
    : QObject(parent)
    , m_picture(std::move(icon))
{}

QtTray::~QtTray()
{
    delete m_icon;
    delete m_menu;
}

void QtTray::create(const QString &toolTip, Actions actions)
{
    // A second call while an icon lives changes nothing: the first tool tip and callbacks stay.
    if (m_icon)
        return;
    // Both checks come before the first allocation, so a throw leaves nothing to free.
    if (m_picture.isNull())
        throw DesktopError(QStringLiteral("the tray icon could not be loaded"));
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw DesktopError(QStringLiteral("the desktop has no system tray"));

    auto *menu = new QMenu;
    auto *open = menu->addAction(QStringLiteral("Открыть Orvell"));
    menu->addSeparator();
    auto *quit = menu->addAction(QStringLiteral("Выйти"));
    connect(open, &QAction::triggered, this, [show = actions.open] {
        if (show)
            show();
    });
    connect(quit, &QAction::triggered, this, [leave = actions.quit] {
        if (leave)
            leave();
    });

    auto *icon = new QSystemTrayIcon(m_picture);
    icon->setToolTip(toolTip);
    // The icon does not take ownership of the menu, hence m_menu.
    icon->setContextMenu(menu);
    connect(
        icon, &QSystemTrayIcon::activated, this,
        [show = actions.open](QSystemTrayIcon::ActivationReason reason) {
            if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) &&
                show)
                show();
        });
    connect(icon, &QSystemTrayIcon::messageClicked, this, &QtTray::messageClicked);
    icon->show();
    m_icon = icon;
    m_menu = menu;
}

void QtTray::setToolTip(const QString &toolTip)
{
    if (m_icon)
        m_icon->setToolTip(toolTip);
}

void QtTray::remove()
{
    // Quitting starts from the icon's own menu: delete it only after that signal returns.
    if (m_icon) {
        m_icon->hide();
        m_icon->disconnect(this);
        m_icon->deleteLater();
    }
    if (m_menu) {
        m_menu->disconnect(this);
        // The callbacks hang on the actions, not on the menu, so each action is disconnected as
        // well.
        for (auto *action : m_menu->actions())
            action->disconnect(this);
        m_menu->deleteLater();
    }
    // Cleared although the deletion is still pending, so icon() is null and create() works
    // straight away.
    m_icon = nullptr;
    m_menu = nullptr;
}

} // namespace orvell::platform
