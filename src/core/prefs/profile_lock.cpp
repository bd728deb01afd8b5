#include "prefs/profile_lock.h"

#include "prefs/prefs_store.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>

namespace orvell {

namespace {

Q_LOGGING_CATEGORY(lcLock, "orvell.prefs")

const QByteArray kShow = QByteArrayLiteral("show");
const QByteArray kShown = QByteArrayLiteral("ok");
// A request is one short line; anything longer is not one of ours.
constexpr qint64 kMaxLine = 64;

} // namespace

ProfileLock::ProfileLock(QString directory, QString profile, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_profile(std::move(profile))
{}

ProfileLock::~ProfileLock()
{
    // The server goes first: a start that finds no lock must not reach a closing instance.
    if (m_server)
        m_server->close();
}

QString ProfileLock::lockPath() const
{
    return QDir(m_directory).filePath(m_profile + QStringLiteral(".lock"));
}

QString ProfileLock::serverName() const
{
#if defined(Q_OS_WIN)
    // Pipe names are machine-wide: the folder (which names the user) keeps users and test
    // folders apart.
    const QByteArray folder = QDir::cleanPath(QDir(m_directory).absolutePath()).toLower().toUtf8();
    const QByteArray hash =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("orvell-%1-%2").arg(QString::fromLatin1(hash), m_profile);
#else
    // A socket in the private profiles folder: no other user can squat or reach it.
    return QDir(m_directory).filePath(m_profile + QStringLiteral(".socket"));
#endif
}

bool ProfileLock::isLocked() const
{
    return m_lock && m_lock->isLocked();
}

ProfileLock::Outcome ProfileLock::acquire(int answerMs)
{
    if (isLocked())
        return Outcome::Acquired;
    if (!PrefsStore::makePrivateFolder(m_directory)) {
        qCWarning(lcLock) << "profile lock failed: no folder" << m_directory;
        return Outcome::Failed;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Held for the whole run: only a holder that is no longer running makes it stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return Outcome::Acquired;
    }
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error != QLockFile::LockFailedError) {
        qCWarning(lcLock) << "profile lock failed:" << lockPath() << error;
        return Outcome::Failed;
    }
    return askToShow(answerMs) ? Outcome::HandedOver : Outcome::InUse;
}

void ProfileLock::listen()
{
    const QString name = serverName();
    // Holding the lock means any socket left here belongs to an instance that is gone.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        // The profile is still guarded; a later start only cannot hand over.
        qCWarning(lcLock) << "profile server failed:" << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            if (socket->bytesAvailable() > 0)
                answer(socket);
        }
    });
}

void ProfileLock::answer(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLine)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine(kMaxLine).trimmed();
    const bool show = request == kShow;
    if (show) {
        socket->write(kShown + '\n');
        socket->flush();
    }
    socket->disconnectFromServer();
    if (show)
        emit showRequested();
}

bool ProfileLock::askToShow(int answerMs) const
{
    const QDeadlineTimer deadline(answerMs);
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(kShow + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.readLine(kMaxLine).trimmed() == kShown;
}

} // namespace orvell
