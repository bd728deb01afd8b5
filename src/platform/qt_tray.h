#pragma once

#include "desktop/desktop_ports.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

namespace orvell::platform {

// The tray icon through Qt's system tray, which speaks to whichever tray the desktop has.
class QtTray final : public QObject, public TrayPort {
    Q_OBJECT

public:
    explicit QtTray(QIcon icon, QObject *parent = nullptr);
    ~QtTray() override;

    void create(const QString &toolTip, Actions actions) override;
    void setToolTip(const QString &toolTip) override;
    void remove() override;

    // The live icon, or null before create() and after remove().
    QSystemTrayIcon *icon() const { return m_icon; }

signals:
    // The user clicked a message the icon showed.
    void messageClicked();

private:
    QIcon m_picture;
    QPointer<QSystemTrayIcon> m_icon;
    QPointer<QMenu> m_menu;
};

} // namespace orvell::platform
