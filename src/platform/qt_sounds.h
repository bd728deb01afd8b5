#pragma once

#include "desktop/desktop_ports.h"

#include <QObject>
#include <QUrl>

namespace orvell::platform {

// One media player per sound, deleted when its playback ends or fails.
class QtSounds final : public QObject, public SoundPort {
    Q_OBJECT

public:
    explicit QtSounds(QObject *parent = nullptr);

    void play(const QUrl &source, double volume) override;
    // Players that have not finished yet.
    int playing() const { return m_playing; }

signals:
    // A player ended (ok) or failed, and is being released.
    void finished(const QUrl &source, bool ok);

private:
    int m_playing = 0;
};

} // namespace orvell::platform
