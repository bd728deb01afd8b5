#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace orvell {

// One running instance per profile. The instance that starts first holds "<profile>.lock" in the
// profiles folder for its whole run, so that two instances never write the same preferences and
// downloads, and listens for later starts of the same profile, which ask it to show its window
// instead of opening a second one. A lock left by an instance that crashed does not count.
class ProfileLock : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Acquired,   // this instance owns the profile
        HandedOver, // the running instance was asked to show its window and confirmed
        InUse,      // another instance holds the profile and did not answer
        Failed,     // no lock could be made (an unusable folder); the profile is not guarded
    };

    ProfileLock(QString directory, QString profile, QObject *parent = nullptr);
    ~ProfileLock() override;

    // Tries once; when the profile is taken, waits at most `answerMs` for the running instance.
    Outcome acquire(int answerMs = 3000);
    bool isLocked() const;

    QString lockPath() const;
    // Where the running instance listens.
    QString serverName() const;

signals:
    // A later start of this profile asked for the window.
    void showRequested();

private:
    void listen();
    void answer(QLocalSocket *socket);
    bool askToShow(int answerMs) const;

    QString m_directory;
    QString m_profile;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace orvell
