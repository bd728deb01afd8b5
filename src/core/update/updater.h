#pragma once

// The self-update: checks the service's download area for a newer release, downloads the
// installer while hashing it, and hands over to it once the digest matches.

#include "update/update_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvell::update {

// Starts the downloaded installer without waiting for it.
class UpdateLauncher {
public:
    virtual ~UpdateLauncher() = default;
    // False when it could not be started.
    virtual bool launch(const QString &file) = 0;
};

// Windows: the installer, silently. Linux: the downloaded package, handed to the desktop's
// package installer (which asks for the rights it needs; we never run anything as root).
std::unique_ptr<UpdateLauncher> platformLauncher();

class Updater : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        // The chat service's address as configured now; updates come from the same service.
        std::function<QString()> serverBase;
        // Just before the installer starts: leave voice, remove the tray icon.
        std::function<QCoro::Task<void>()> beforeInstall;
        // The installer could not be started after beforeInstall ran: bring the tray back.
        std::function<QCoro::Task<void>()> afterFailedInstall;
        // Ends the program for the installer (flushing what is still to be written).
        std::function<void()> quit;
    };

    static constexpr std::chrono::milliseconds kCheckInterval{10'800'000}; // three hours
    static constexpr std::chrono::milliseconds kManifestTimeout{15'000};
    // A download that stops moving this long fails (and may be retried).
    static constexpr std::chrono::milliseconds kDownloadIdleTimeout{60'000};
    // More than any manifest needs; a larger answer is not read.
    static constexpr qint64 kManifestLimit = 64 * 1024;

    explicit Updater(Callbacks callbacks, std::unique_ptr<UpdateLauncher> launcher = nullptr,
                     QObject *parent = nullptr);
    ~Updater() override;

    Phase phase() const { return m_phase; }
    const std::optional<Release> &release() const { return m_release; }
    double progress() const { return m_progress; }
    QString error() const { return m_error; }
    QString checkError() const { return m_checkError; }
    QString currentVersion() const { return m_currentVersion; }

    // Takes the running version (without its build suffix), checks now and every three hours.
    void start();
    // The running version as start() would read it; for tests and for start() itself.
    void setCurrentVersion(const QString &appVersion);
    // Where the installer is saved; the system's temporary folder unless set.
    void setDownloadFolder(const QString &folder) { m_downloadFolder = folder; }
    QString downloadFolder() const { return m_downloadFolder; }

    // The newer release, or none. Never throws: failures only set checkError.
    QCoro::Task<std::optional<Release>> check();
    // Downloads and verifies the release, then hands over to the installer. Never throws:
    // failures set the failed phase with the reason.
    QCoro::Task<void> install();

signals:
    void changed();

private:
    QCoro::Task<void> discardResult();
    QCoro::Task<QString> download(Release release, QString path);
    void fail(const QString &reason);
    bool busy() const { return m_phase == Phase::downloading || m_phase == Phase::installing; }

    Callbacks m_callbacks;
    std::unique_ptr<UpdateLauncher> m_launcher;
    QTimer m_timer;
    QString m_downloadFolder;
    QString m_currentVersion;
    std::optional<Release> m_release;
    Phase m_phase = Phase::idle;
    double m_progress = 0.0;
    QString m_error;
    QString m_checkError;
};

} // namespace orvell::update
