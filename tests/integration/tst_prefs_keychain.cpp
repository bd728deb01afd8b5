/*
 * Runs the secret store, and the preferences built on it, against the platform's real credential
 * service. A probe in the setup writes and removes one key, and skips the class if that fails. One
 * test covers the store alone. The other follows a sign-in token through three loads of one
 * profile: moved out of the preferences file, replaced by a new one, then removed.
 */
#include "prefs/keychain_secret_store.h"
#include "prefs/prefs.h"
#include "task_runner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace orvell;
using orvell::test::await;

namespace {

// Keys of this run only, so that runs never meet each other in a shared keyring.
QString uniqueName(const char *prefix)
{
    // Id128 gives 32 hex digits without braces or dashes. The first 12 make names such as
    // probe.3f9a0c12b7de.
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The platform credential store for real. Needs a session bus with an unlocked Secret Service,
// which scripts/test.sh provides.
class TestPrefsKeychain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        KeychainSecretStore probe;
        const QString key = uniqueName("probe.");
        try {
            QString value = QStringLiteral("probe");
            // The limit of 15 seconds for each call keeps a service that never answers from
            // blocking the run.
            await(probe.write(key, value), 15'000);
            await(probe.remove(key), 15'000);
        } catch (const std::exception &error) {
            // A skip in initTestCase() skips the tests that follow as well, so a machine without
            // the service reports no failures.
            QSKIP(qPrintable(
                QStringLiteral("no Secret Service reachable (%1); run under scripts/test.sh or "
                               "dbus-run-session with an unlocked gnome-keyring")
                    .arg(QString::fromUtf8(error.what()))));
        }
    }

    void writeReadRemove()
    {
        KeychainSecretStore store;
        const QString key = uniqueName("test.");

        // A missing key reads as nullopt and is not an error.
        QCOMPARE(await(store.read(key)), std::nullopt);
        await(store.write(key, QStringLiteral("first значение")));
        QCOMPARE(await(store.read(key)), QStringLiteral("first значение"));
        await(store.write(key, QStringLiteral("second")));
        QCOMPARE(await(store.read(key)), QStringLiteral("second"));

        await(store.remove(key));
        QCOMPARE(await(store.read(key)), std::nullopt);
        await(store.remove(key)); // removing what is not there is fine
    }

    void tokenRoundTrip()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString profile = uniqueName("it");
        // The test writes this file by hand, so its name must be the one PrefsStore::open() uses
        // for the same folder and profile.
        const QString path = QDir(dir.path()).filePath(profile + QStringLiteral(".json"));
        const QString plain = uniqueName("plain-");
        const QString fresh = uniqueName("fresh-");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QJsonObject object;
            object.insert("token", plain);
            object.insert("theme", "light");
            file.write(QJsonDocument(object).toJson());
        }

        // An old plain token moves into the credential store.
        {
            // The preferences are destroyed at the end of each block, so the next load sees only
            // what reached the file and the credential store.
            const auto prefs = await(Prefs::load(std::make_unique<KeychainSecretStore>(),
                                                 PrefsStore::open(dir.path(), profile)));
            QCOMPARE(prefs->token(), plain);
            // Checked straight after load(): the plain token must have left the file already,
            // without a flush by the caller.
            QVERIFY(!fileBytes(path).contains(plain.toUtf8()));
        }

        // The next run reads it back; a new sign-in replaces it.
        {
            const auto prefs = await(Prefs::load(std::make_unique<KeychainSecretStore>(),
                                                 PrefsStore::open(dir.path(), profile)));
            QCOMPARE(prefs->token(), plain);
            QCOMPARE(prefs->theme(), QStringLiteral("light"));
            prefs->setToken(fresh);
            // setToken() does not wait for the credential store. Without this line the direct read
            // below could still find the old token.
            await(prefs->tokenSettled());
            prefs->store().flush();
        }
        KeychainSecretStore direct;
        // Reads past Prefs and so fixes the key: the word token, a dot and the profile name. Under
        // another key, tokens already stored would no longer be found.
        QCOMPARE(await(direct.read(QStringLiteral("token.") + profile)), fresh);

        // Signing out removes it from the credential store.
        {
            const auto prefs = await(Prefs::load(std::make_unique<KeychainSecretStore>(),
                                                 PrefsStore::open(dir.path(), profile)));
            QCOMPARE(prefs->token(), fresh);
            prefs->setToken(std::nullopt);
            await(prefs->tokenSettled());
        }
        QCOMPARE(await(direct.read(QStringLiteral("token.") + profile)), std::nullopt);

        const QByteArray onDisk = fileBytes(path);
        QVERIFY(!onDisk.contains(plain.toUtf8()));
        QVERIFY(!onDisk.contains(fresh.toUtf8()));
        // Not even the field name may stay, so the entry has to be removed rather than emptied.
        QVERIFY(!onDisk.contains("token"));
    }
};

QTEST_GUILESS_MAIN(TestPrefsKeychain)
#include "tst_prefs_keychain.moc"
