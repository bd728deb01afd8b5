#pragma once

#include <QObject>

namespace orvell {

// Whether any network is available. Implementations may repeat a report; listeners keep only
// changes.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isOnline() const = 0;

signals:
    void onlineChanged(bool online);
};

// The platform's reachability. Without any reachability backend it always reports online, so
// that a machine we cannot observe still gets its connection attempts.
class SystemConnectivity : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject *parent = nullptr);

    bool isOnline() const override;
};

} // namespace orvell
