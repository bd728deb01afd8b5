#pragma once

#include "desktop/desktop_ports.h"

#include <QObject>
#include <functional>

namespace orvell::platform {

class QtTray;

// Notifications as messages of the tray icon, for systems whose notification centre is reached
// through the tray (Windows). Only the latest message can be clicked.
class TrayMessageNotifier final : public QObject, public NotifierPort {
    Q_OBJECT

public:
    explicit TrayMessageNotifier(QtTray &tray, QObject *parent = nullptr);

    QCoro::Task<void> setUp() override;
    QCoro::Task<void> show(QString title, QString body, std::function<void()> onClick) override;

private:
    QtTray &m_tray;
    std::function<void()> m_onClick;
};

} // namespace orvell::platform
