/*
 * Walks through the user's own settings in one window signed in as vera, checking the service's
 * store, the preferences and the requests the service received. The tests run in order and share
 * the dialog: the first opens it, the next two carry on in it, and the last signs out, so nothing
 * that needs a session can follow. A real updater is wired to a download area served from a
 * temporary folder, while its callbacks and launcher only write their names into m_updateSteps,
 * which shows the order of an installation without installing anything.
 */
#include "client_window.h"
#include "dev_downloads.h"
#include "update/updater.h"
#include "update_view.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;

// The user's settings in the client's window against the local service: the frame, a new
// display name, a new password, the notification switches, the about page and signing out.
class TestSettingsFlow : public QObject {
    Q_OBJECT

    test::ClientWindow m_ui;
    // The folder the service offers downloads from; m_saved is where the updater puts what it
    // fetched.
    QTemporaryDir m_downloads;
    QTemporaryDir m_saved;
    // Owned here and lent to the window's host as a plain pointer, so the host has to let go of it
    // before it is destroyed.
    std::unique_ptr<update::Updater> m_updater;
    // Shared by the updater's callbacks and the launcher, so that their order relative to each
    // other can be compared.
    QStringList m_updateSteps;

    // Stands in for the system's installer.
    struct Launcher : update::UpdateLauncher {
        // Borrowed from the test object, which must outlive the launcher.
        QStringList *steps;
        explicit Launcher(QStringList *into)
            : steps(into)
        {}
        // Keeps only the file's name, since the folder is a different temporary one on each run.
        // Returning true reports a successful start, which leads to quit and not to the failure
        // callback.
        bool launch(const QString &file) override
        {
            steps->append(QStringLiteral("launch ") + QFileInfo(file).fileName());
            return true;
        }
    };

    // Looks the user up again on each call, so retrying checks read current data. The user has to
    // exist, as the pointer is dereferenced directly.
    devserver::User &vera() { return *m_ui.service.store().userByName(QStringLiteral("vera")); }

    // Counts the profile updates the service has received so far. Comparing two counts shows
    // whether a click sent anything, which the stored name alone can't tell when it stays the
    // same.
    int profileWrites() const
    {
        const auto &requests = m_ui.service.server.requests();
        return static_cast<int>(
            std::count_if(requests.cbegin(), requests.cend(), [](const auto &r) {
                return r.method == "PATCH" && r.rawPath == QLatin1String("/api/me");
            }));
    }

    void openPage(const QString &label, const QString &page)
    {
        CLICK(QStringLiteral("settingsNav-") + label);
        QTRY_VERIFY2(m_ui.shown(page), qPrintable(page));
        QTest::qWait(100);
    }

    void checkPlain()
    {
        const QStringList marked = m_ui.marked();
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_ui.open());
        // The service's download area offers a newer release.
        const QByteArray installer(200'000, 'x');
        // The version only has to be higher than the 0.1.0 set on the updater below.
        QFile file(m_downloads.filePath(QStringLiteral("orvell_9.9.9_amd64.deb")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(installer) == installer.size());
        // Closing flushes the data to disk, so the service can hand out the whole file.
        file.close();
        // The hash and the size come from the same bytes that were written, so the download passes
        // the updater's verification. Changing the installer's content needs no edit here.
        const QJsonObject manifest{
            {"version", "9.9.9"},
            {"file", "orvell_9.9.9_amd64.deb"},
            {"sha256",
             QString::fromLatin1(
                 QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())},
            {"size", installer.size()},
            {"notes", "Быстрее и легче."}};
        QFile latest(m_downloads.filePath(QStringLiteral("latest.json")));
        QVERIFY(latest.open(QIODevice::WriteOnly));
        latest.write(QJsonDocument(manifest).toJson());
        latest.close();
        devserver::addDownloadRoutes(m_ui.service.server, m_downloads.path());

        update::Updater::Callbacks callbacks;
        // A function and not a fixed string, so the address is asked for when it is needed.
        callbacks.serverBase = [this] { return m_ui.service.server.baseUrl().toString(); };
        // The co_return is what makes this lambda a coroutine; it finishes without waiting for
        // anything.
        callbacks.beforeInstall = [this]() -> QCoro::Task<void> {
            m_updateSteps.append(QStringLiteral("before"));
            co_return;
        };
        callbacks.afterFailedInstall = [this]() -> QCoro::Task<void> {
            m_updateSteps.append(QStringLiteral("after failure"));
            co_return;
        };
        // Only noted: really quitting would end the test process before its remaining checks.
        callbacks.quit = [this] { m_updateSteps.append(QStringLiteral("quit")); };
        m_updater = std::make_unique<update::Updater>(std::move(callbacks),
                                                      std::make_unique<Launcher>(&m_updateSteps));
        // Fixed so that the about page's text and the comparison with 9.9.9 don't depend on the
        // build's own version.
        m_updater->setCurrentVersion(QStringLiteral("0.1.0"));
        m_updater->setDownloadFolder(m_saved.path());
        m_ui.host.updater()->setUpdater(m_updater.get());

        QVERIFY(m_ui.signInAs(QStringLiteral("vera")));
    }

    // The order matters: the host drops its pointer first, then the window closes, and only then
    // is the updater destroyed.
    void cleanupTestCase()
    {
        m_ui.host.updater()->setUpdater(nullptr);
        m_ui.close();
        m_updater.reset();
    }

    void accountNameAndPassword()
    {
        test::QmlWarningGuard guard;
        CLICK(QStringLiteral("settingsButton"));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("accountTab")));
        // 16 from the window's edges, at most 1060 × 760; the column at most 248.
        QQuickItem *dialog = m_ui.shown(QStringLiteral("settingsDialog"));
        QCOMPARE(dialog->size(), QSizeF(1060, 760));
        QCOMPARE(m_ui.shown(QStringLiteral("settingsNavigation"))->parentItem()->width(), 248.0);
        QTest::qWait(250);
        test::saveScreenshot(m_ui.window, QStringLiteral("settings-account"));
        checkPlain();

        // Unchanged or blank: nothing is sent.
        const int writes = profileWrites();
        CLICK(QStringLiteral("accountSaveName"));
        QVERIFY(
            m_ui.typeInto(m_ui.shown(QStringLiteral("accountNameField")), QStringLiteral("  ")));
        CLICK(QStringLiteral("accountSaveName"));
        // There is no event to wait for when nothing should happen, so a fixed pause gives an
        // unwanted request time to arrive.
        QTest::qWait(200);
        QCOMPARE(profileWrites(), writes);

        QVERIFY(m_ui.typeInto(m_ui.shown(QStringLiteral("accountNameField")),
                              QStringLiteral("Vera K")));
        CLICK(QStringLiteral("accountSaveName"));
        QTRY_COMPARE(vera().displayName, QStringLiteral("Vera K"));
        QTRY_COMPARE(m_ui.text(QStringLiteral("accountDisplayName")), QStringLiteral("Vera K"));
        // Exactly one more request, so a single click must not save twice.
        QCOMPARE(profileWrites(), writes + 1);

        // The profile colour.
        CLICK(QStringLiteral("profileColor-") + QString::number(0xEB459E));
        // The swatch is named by its decimal value: 0xEB459E is 15418782.
        QTRY_COMPARE(vera().avatarColor, 0xEB459E);

        // The password: mismatch first, then length, then a real change.
        CLICK(QStringLiteral("accountChangePassword"));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("passwordDialog")));
        QVERIFY(m_ui.typeInto(m_ui.labeledField(QStringLiteral("passwordCurrent")),
                              test::kDemoPassword));
        // Five characters, and different from the repeat, so both rules are broken at once; the
        // mismatch message then proves that this rule is checked first.
        QVERIFY(m_ui.typeInto(m_ui.labeledField(QStringLiteral("passwordNew")),
                              QStringLiteral("abcde")));
        QVERIFY(m_ui.typeInto(m_ui.labeledField(QStringLiteral("passwordRepeat")),
                              QStringLiteral("abcdf")));
        CLICK(QStringLiteral("passwordSubmit"));
        QTRY_COMPARE(m_ui.text(QStringLiteral("passwordError")),
                     QStringLiteral("Новые пароли не совпадают"));
        // Now the two match, which leaves only the length: 5 characters where 6 are needed.
        QVERIFY(m_ui.typeInto(m_ui.labeledField(QStringLiteral("passwordRepeat")),
                              QStringLiteral("abcde")));
        // Submits by keyboard this time, which covers Return as well as the button.
        QTest::keyClick(m_ui.window, Qt::Key_Return);
        QTRY_COMPARE(m_ui.text(QStringLiteral("passwordError")),
                     QStringLiteral("Новый пароль должен быть не короче 6 символов"));
        test::saveScreenshot(m_ui.window, QStringLiteral("settings-password"));
        QVERIFY(m_ui.typeInto(m_ui.labeledField(QStringLiteral("passwordNew")),
                              QStringLiteral("new-secret")));
        QVERIFY(m_ui.typeInto(m_ui.labeledField(QStringLiteral("passwordRepeat")),
                              QStringLiteral("new-secret")));
        CLICK(QStringLiteral("passwordSubmit"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_ui.shown(QStringLiteral("passwordDialog")), 5000);
        // Signs in to the service directly with the new password. The window's own session would
        // go on working either way, so it proves nothing about what was stored.
        QVERIFY(!m_ui.service.api()
                     .signIn(QStringLiteral("vera"), QStringLiteral("new-secret"))
                     .isEmpty());
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void notificationSwitches()
    {
        test::QmlWarningGuard guard;
        openPage(QStringLiteral("Уведомления"), QStringLiteral("notificationsTab"));
        Prefs &prefs = *m_ui.prefs;
        // The switches are expected to start on; a click toggles, so another starting state would
        // turn the later checks around.
        QVERIFY(prefs.soundsEnabled());
        QVERIFY(m_ui.shown(QStringLiteral("soundVolumeSlider"))->isEnabled());

        CLICK(QStringLiteral("soundsEnabledSwitch"));
        QTRY_VERIFY(!prefs.soundsEnabled());
        // The interface sounds' volume and samples grey out; the soundboard's does not.
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("soundVolumeSlider"))->isEnabled());
        QVERIFY(!m_ui.shown(QStringLiteral("sampleJoin"))->isEnabled());
        QVERIFY(m_ui.shown(QStringLiteral("soundboardVolumeSlider"))->isEnabled());

        CLICK(QStringLiteral("desktopNotificationsSwitch"));
        QTRY_VERIFY(!prefs.desktopNotifications());
        CLICK(QStringLiteral("closeToTraySwitch"));
        QTRY_VERIFY(!prefs.closeToTray());
        test::saveScreenshot(m_ui.window, QStringLiteral("settings-notifications"));
        checkPlain();

        // Switches these two back on, which also covers the way from off to on.
        CLICK(QStringLiteral("soundsEnabledSwitch"));
        QTRY_VERIFY(prefs.soundsEnabled());
        CLICK(QStringLiteral("closeToTraySwitch"));
        QTRY_VERIFY(prefs.closeToTray());
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // The about page checks the service's download area; the banner then offers the update, and
    // installing it hands the verified file to the system's installer.
    void aboutAndSigningOut()
    {
        test::QmlWarningGuard guard;
        openPage(QStringLiteral("О программе"), QStringLiteral("aboutTab"));
        QCOMPARE(m_ui.text(QStringLiteral("aboutVersion")), QStringLiteral("Версия 0.1.0"));
        // The banner must not appear before a check has found the release.
        QVERIFY(!m_ui.shown(QStringLiteral("updateBanner")));
        CLICK(QStringLiteral("aboutCheck"));
        QTRY_COMPARE(m_ui.text(QStringLiteral("aboutResult")),
                     QStringLiteral("Доступна версия 9.9.9"));
        QVERIFY(m_ui.shown(QStringLiteral("aboutInstall")));
        test::saveScreenshot(m_ui.window, QStringLiteral("settings-about"));
        // Opened only so that any QML warning this page raises is caught by the guard.
        openPage(QStringLiteral("Внешний вид"), QStringLiteral("appearanceTab"));

        CLICK(QStringLiteral("settingsClose"));
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("settingsDialog")));
        QTRY_COMPARE(m_ui.text(QStringLiteral("updateBannerText")),
                     QStringLiteral("Доступна новая версия 9.9.9"));
        QTest::qWait(150);
        test::saveScreenshot(m_ui.window, QStringLiteral("update-banner"));
        CLICK(QStringLiteral("updateBannerButton"));
        // The whole list is compared, so a failure callback or a repeated step would show. The
        // launched file is named after the version, not orvell_9.9.9_amd64.deb as on the service.
        QTRY_COMPARE(m_updateSteps,
                     (QStringList{"before", "launch Orvell-Setup-9.9.9.deb", "quit"}));

        // The quit callback merely wrote a line, so the window is still there to sign out from.
        CLICK(QStringLiteral("settingsButton"));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("accountTab")));
        CLICK(QStringLiteral("settingsSignOut"));
        CLICK(QStringLiteral("confirmAction"));
        QTRY_VERIFY_WITH_TIMEOUT(m_ui.state->phase() == AppState::AppPhase::loggedOut, 5000);
        QTRY_VERIFY(!m_ui.shown(QStringLiteral("settingsDialog")));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
};

// Builds main() around the class; the included moc output below gives the Q_OBJECT class its
// slots.
QTEST_MAIN(TestSettingsFlow)
#include "tst_settings_flow.moc"
