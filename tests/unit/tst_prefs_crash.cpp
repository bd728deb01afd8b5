#include "prefs/prefs_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace orvell;

namespace {

// Temporary files of writes that a kill cut short; each has a name of its own.
qsizetype leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("crash.json.*")}, QDir::Files).size();
}

} // namespace

// A writer process killed at random moments must always leave a complete file behind, never go
// back to an older one, and never leave a temporary file that gets in the way.
class TestPrefsCrash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void killedWriterLeavesACompleteFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = QDir(dir.path()).filePath(QStringLiteral("crash.json"));
        QRandomGenerator random(20240611);
        qint64 lastCounter = 0;
        int killsWithTempFile = 0;
        qsizetype leftoversBefore = 0;

        for (int run = 0; run < 60; ++run) {
            QProcess writer;
            writer.setProgram(QStringLiteral(ORVELL_PREFS_CRASH_WRITER));
            writer.setArguments({dir.path()});
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start();
            QVERIFY2(writer.waitForStarted(5000), qPrintable(writer.errorString()));
            QVERIFY(writer.waitForReadyRead(5000));
            QThread::msleep(random.bounded(5, 61));
            writer.kill();
            QVERIFY(writer.waitForFinished(5000));

            const qsizetype leftoversNow = leftovers(dir.path());
            if (leftoversNow > leftoversBefore)
                ++killsWithTempFile;
            leftoversBefore = leftoversNow;
            if (!QFile::exists(path))
                continue; // killed before its first save
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError,
                     qPrintable(QStringLiteral("run %1: %2").arg(run).arg(error.errorString())));
            QVERIFY2(doc.isObject(), qPrintable(QStringLiteral("run %1").arg(run)));
            const QJsonObject object = doc.object();
            const qint64 counter = object.value("counter").toInteger();
            QVERIFY2(counter >= lastCounter,
                     qPrintable(QStringLiteral("run %1 went back from %2 to %3")
                                    .arg(run)
                                    .arg(lastCounter)
                                    .arg(counter)));
            if (counter > 0)
                QCOMPARE(object.value("text").toString().size(), (counter % 400) * 50);
            lastCounter = counter;
        }
        qDebug() << "last counter" << lastCounter << "kills with a temporary file"
                 << killsWithTempFile;
        QVERIFY2(lastCounter > 0, "the writer never got to save");

        // Whatever was left behind, the next open reads the last file and saves over it.
        auto store = PrefsStore::open(dir.path(), QStringLiteral("crash"));
        QCOMPARE(store->getInt(QStringLiteral("counter")), lastCounter);
        store->set(QStringLiteral("counter"), lastCounter + 1);
        store->flush();
        QCOMPARE(leftovers(dir.path()), leftoversBefore);
        auto reopened = PrefsStore::open(dir.path(), QStringLiteral("crash"));
        QCOMPARE(reopened->getInt(QStringLiteral("counter")), lastCounter + 1);
    }
};

QTEST_GUILESS_MAIN(TestPrefsCrash)
#include "tst_prefs_crash.moc"
