#include "prefs/profile_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <utime.h>

using namespace orvell;
using Outcome = ProfileLock::Outcome;

namespace {

const QString kProfile = QStringLiteral("work");

// Long enough for a busy machine, short enough for an instance that cannot answer in-process.
constexpr int kNoAnswerMs = 300;

} // namespace

// One running instance per profile: the lock, its hand-over to the running instance and what a
// crashed instance leaves behind.
class TestProfileLock : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString dir() const { return m_dir->path(); }

    // Another instance of the program, holding the profile until it is killed.
    std::unique_ptr<QProcess> startHolder(const QString &profile = kProfile)
    {
        auto holder = std::make_unique<QProcess>();
        holder->setProgram(QStringLiteral(ORVELL_PROFILE_LOCK_HOLDER));
        holder->setArguments({dir(), profile});
        holder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder->start();
        if (!holder->waitForStarted(5000))
            return nullptr;
        while (!holder->canReadLine()) {
            if (!holder->waitForReadyRead(5000))
                return nullptr;
        }
        if (holder->readLine().trimmed() != "locked")
            return nullptr;
        return holder;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup() { m_dir.reset(); }

    void oneHolderPerProfile()
    {
        auto first = std::make_unique<ProfileLock>(dir(), kProfile);
        QSignalSpy shown(first.get(), &ProfileLock::showRequested);
        QCOMPARE(first->acquire(), Outcome::Acquired);
        QCOMPARE(first->lockPath(), QDir(dir()).filePath(QStringLiteral("work.lock")));
        QVERIFY(QFileInfo(first->lockPath()).isFile());

        // Same process, so the first cannot answer while the second waits: "in use".
        ProfileLock second(dir(), kProfile);
        QCOMPARE(second.acquire(kNoAnswerMs), Outcome::InUse);
        QVERIFY(!second.isLocked());
        // The request still reaches the first once its loop runs.
        QTRY_COMPARE(shown.size(), 1);

        ProfileLock other(dir(), QStringLiteral("home"));
        QCOMPARE(other.acquire(), Outcome::Acquired);

        // An instance that ends frees its profile, and only its own.
        first.reset();
        ProfileLock next(dir(), kProfile);
        QCOMPARE(next.acquire(), Outcome::Acquired);
        ProfileLock home(dir(), QStringLiteral("home"));
        QCOMPARE(home.acquire(kNoAnswerMs), Outcome::InUse);
    }

    void laterStartHandsOverToTheRunningInstance()
    {
        const auto holder = startHolder();
        QVERIFY(holder);
        // Running for hours: its lock is old, and still not stale.
        const QString lockPath = QDir(dir()).filePath(QStringLiteral("work.lock"));
        const struct utimbuf anHourAgo {
            ::time(nullptr) - 3600, ::time(nullptr) - 3600
        };
        QCOMPARE(::utime(QFile::encodeName(lockPath).constData(), &anHourAgo), 0);

        ProfileLock second(dir(), kProfile);
        QCOMPARE(second.acquire(), Outcome::HandedOver);
        QVERIFY(!second.isLocked());
        QVERIFY(holder->waitForReadyRead(5000) || holder->canReadLine());
        QCOMPARE(holder->readLine().trimmed(), QByteArray("show"));

        // A different profile is not the holder's business.
        ProfileLock other(dir(), QStringLiteral("home"));
        QCOMPARE(other.acquire(), Outcome::Acquired);

        holder->kill();
        QVERIFY(holder->waitForFinished(5000));
    }

    void crashedInstanceDoesNotBlock()
    {
        const auto holder = startHolder();
        QVERIFY(holder);
        holder->kill(); // no chance to clean up: the lock file and the socket stay behind
        QVERIFY(holder->waitForFinished(5000));
        const QString lockPath = QDir(dir()).filePath(QStringLiteral("work.lock"));
        QVERIFY(QFileInfo::exists(lockPath));

        ProfileLock next(dir(), kProfile);
        QSignalSpy shown(&next, &ProfileLock::showRequested);
        QCOMPARE(next.acquire(), Outcome::Acquired);
        QVERIFY(next.isLocked());

        // The new holder listens in the old one's place.
        ProfileLock later(dir(), kProfile);
        QCOMPARE(later.acquire(kNoAnswerMs), Outcome::InUse);
        QTRY_COMPARE(shown.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestProfileLock)
#include "tst_profile_lock.moc"
