#include "always_online.h"
#include "app_host.h"
#include "appearance/theme.h"
#include "devserver_fixture.h"
#include "fake/fake_engine.h"
#include "fake_desktop.h"
#include "painted_items.h"
#include "prefs/prefs.h"
#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"
#include "qml_test_support.h"
#include "state/app_state.h"
#include "task_runner.h"
#include "voice/voice_controller.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>

Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;

// A server's settings window in the client's window against the local service: the owner
// renames the server, makes a role and gives it, kicks, bans and unbans, uploads an emoji and
// uses it, and reads the audit log filtered and paged; then a moderator sees only the tabs and
// buttons their rights open.
class TestServerSettingsFlow : public QObject {
    Q_OBJECT

    test::DemoService m_service;
    QTemporaryDir m_dir;
    Theme m_theme;
    std::unique_ptr<Prefs> m_prefs;
    test::FakeDesktop m_desktop;
    std::unique_ptr<AppState> m_state;
    media::FakeEngine m_media;
    std::unique_ptr<VoiceController> m_voice;
    AppHost m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    devserver::Guild &club()
    {
        for (auto &[id, guild] : m_service.store().guilds) {
            if (guild.inviteCode == QLatin1String("orvell"))
                return guild;
        }
        qFatal("the demo server is missing");
    }

    // The first shown item of that name.
    QQuickItem *shown(const QString &name, QQuickItem *root = nullptr) const
    {
        root = root ? root : m_window->contentItem();
        if (!root->isVisible())
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = shown(name, child))
                return found;
        }
        return nullptr;
    }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        const QPoint at =
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseMove(m_window, at);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, at);
    }

    // Scrolls the list or page holding `item` until it is in view.
    static void scrollIntoView(QQuickItem *item)
    {
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            const qreal top = item->mapToItem(p, QPointF(0, 0)).y();
            const qreal contentY = p->property("contentY").toReal();
            if (top < 0 || top + item->height() > p->height()) {
                const qreal maxY = p->property("contentHeight").toReal() - p->height();
                p->setProperty("contentY", std::clamp(contentY + top - p->height() / 2, 0.0,
                                                      std::max(0.0, maxY)));
            }
            return;
        }
    }

    // Waits for a shown item of that name and clicks it; items a view just replaced linger
    // until their deferred deletion, so that runs first.
    void clickShown(const QString &name)
    {
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem *item = nullptr;
        QTRY_VERIFY2((item = shown(name)), qPrintable(name));
        scrollIntoView(item);
        QTest::qWait(20);
        click(item);
    }

    // Replaces a text box's text by typing (plain ASCII: QTest types one key at a time).
    void typeInto(QQuickItem *box, const QString &text)
    {
        QVERIFY(box);
        box->forceActiveFocus();
        QTRY_VERIFY(box->hasActiveFocus());
        QMetaObject::invokeMethod(box, "selectAll");
        QTest::keyClick(m_window, Qt::Key_Backspace);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c), {});
        QCOMPARE(box->property("text").toString(), text);
    }

    QQuickItem *labeledField(const QString &name)
    {
        QQuickItem *labeled = shown(name);
        return labeled ? labeled->property("field").value<QQuickItem *>() : nullptr;
    }

    QStringList navigation()
    {
        QStringList labels;
        QQuickItem *list = shown(QStringLiteral("settingsNavigation"));
        if (!list)
            return labels;
        auto *model =
            qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
        if (!model)
            return labels;
        const int role = model->roleNames().key("label");
        for (int row = 0; row < model->rowCount(); ++row)
            labels << model->index(row, 0).data(role).toString();
        return labels;
    }

    void openTab(const QString &label, const QString &page)
    {
        clickShown(QStringLiteral("settingsNav-") + label);
        QTRY_VERIFY2(shown(page), qPrintable(page));
    }

    void confirm()
    {
        clickShown(QStringLiteral("confirmAction"));
        QTRY_VERIFY(!shown(QStringLiteral("confirmDialog")));
    }

    void openSettings()
    {
        clickShown(QStringLiteral("serverHeader"));
        clickShown(QStringLiteral("menuEntry-settings"));
        QTRY_VERIFY(shown(QStringLiteral("serverSettings")));
        QTest::qWait(250); // the dialog's entrance
    }

    void closeSettings()
    {
        clickShown(QStringLiteral("settingsClose"));
        QTRY_VERIFY(!shown(QStringLiteral("serverSettings")));
    }

    void signInAs(const QString &username)
    {
        m_state->signIn(m_service.server.baseUrl().toString(), username, test::kDemoPassword);
        QTRY_VERIFY_WITH_TIMEOUT(m_state->phase() == AppState::AppPhase::ready, 15'000);
        QTRY_VERIFY(shown(QStringLiteral("homeScreen")));
        const GuildPtr guild = m_state->guildById(club().id);
        QVERIFY(guild);
        m_state->selectGuild(guild->id);
        QTRY_COMPARE(shown(QStringLiteral("sidebarTitle"))->property("text").toString(),
                     guild->name);
    }

    // Chooses `file` in the open picture dialog.
    void pickFile(const QString &file)
    {
        QObject *picker = nullptr;
        QTRY_VERIFY((
            picker = m_window->contentItem()->findChild<QObject *>(QStringLiteral("imagePicker"))));
        picker->setProperty("selectedFile", QUrl::fromLocalFile(file));
        QMetaObject::invokeMethod(picker, "accept");
    }

    void checkPlain()
    {
        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
    }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        test::useBundledTheme(m_theme);
        QVERIFY(m_service.start());
        m_prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                          PrefsStore::open(m_dir.path(), "settings")));
        AppStateDeps deps;
        deps.realtime.connectivity = std::make_unique<test::AlwaysOnline>();
        deps.realtime.jitter = [] { return 0.0; };
        m_state = std::make_unique<AppState>(*m_prefs, m_desktop, std::move(deps));
        VoiceDeps voiceDeps;
        voiceDeps.engine = &m_media;
        voiceDeps.keysSupported = [] { return false; };
        voiceDeps.keyDown = [](int) { return false; };
        voiceDeps.autojoin = QString();
        voiceDeps.statsLog = QString();
        m_voice = std::make_unique<VoiceController>(
            VoiceLinks{*m_state, *m_prefs, m_state->api(), m_state->realtime(), m_desktop},
            std::move(voiceDeps));
        m_host.setVoiceController(m_voice.get());
        m_host.setState(m_state.get());
        AuthImage::setClientSource([this]() -> ApiClient * { return &m_state->api(); });
        test::await(m_state->start());

        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&m_host)}});
        m_engine->load(QUrl(QStringLiteral("qrc:/Orvell/root/Main.qml")));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        m_host.attach(m_window);
        m_window->resize(1280, 820);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        signInAs(QStringLiteral("anna"));
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_host.setVoiceController(nullptr);
        m_voice.reset();
        m_host.setState(nullptr);
        m_state.reset();
        Theme::setGlobal(nullptr);
    }

    void ownerRenamesTheServer()
    {
        test::QmlWarningGuard guard;
        openSettings();
        QCOMPARE(navigation(), (QStringList{"Обзор", "Роли", "Эмодзи", "Стикеры", "Звуки",
                                            "Участники", "Баны", "Журнал аудита"}));
        QVERIFY(shown(QStringLiteral("overviewTab")));
        QQuickItem *shell = shown(QStringLiteral("serverSettings"));
        // 16 from the window's edges, at most 1060 × 760.
        QCOMPARE(shell->width(), 1060.0);
        QCOMPARE(shell->height(), 760.0);
        test::saveScreenshot(m_window, QStringLiteral("server-settings-overview"));
        checkPlain();

        typeInto(labeledField(QStringLiteral("overviewName")), QStringLiteral("Orvell Club"));
        clickShown(QStringLiteral("overviewSave"));
        QTRY_COMPARE(club().name, QStringLiteral("Orvell Club"));
        QTRY_COMPARE(shown(QStringLiteral("settingsShellTitle"))->property("text").toString(),
                     QStringLiteral("Orvell Club"));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void ownerMakesARoleAndGivesIt()
    {
        test::QmlWarningGuard guard;
        openTab(QStringLiteral("Роли"), QStringLiteral("rolesTab"));
        const int before = static_cast<int>(club().roles.size());
        clickShown(QStringLiteral("rolesCreate"));
        QTRY_COMPARE(static_cast<int>(club().roles.size()), before + 1);
        const qint64 roleId = club().roles.constLast().id;
        // The new role is the one being edited.
        QTRY_COMPARE(labeledField(QStringLiteral("roleName"))->property("text").toString(),
                     QStringLiteral("Новая роль"));
        typeInto(labeledField(QStringLiteral("roleName")), QStringLiteral("Helpers"));
        clickShown(QStringLiteral("roleColor-") + QString::number(0x1ABC9C));
        clickShown(QStringLiteral("rolePermission-8"));
        clickShown(QStringLiteral("roleRaise"));
        QTest::qWait(100);
        test::saveScreenshot(m_window, QStringLiteral("server-settings-roles"));
        const auto stored = [this, roleId]() -> std::optional<devserver::Role> {
            for (const devserver::Role &role : club().roles) {
                if (role.id == roleId)
                    return role;
            }
            return std::nullopt;
        };
        const int position = stored()->position;
        // Nothing is sent before saving.
        QCOMPARE(stored()->name, QStringLiteral("Новая роль"));
        clickShown(QStringLiteral("roleSave"));
        QTRY_COMPARE(stored()->name, QStringLiteral("Helpers"));
        QCOMPARE(stored()->permissions, 8);
        QCOMPARE(stored()->color, 0x1ABC9C);
        QVERIFY(stored()->position != position || position == 0);

        // Given to a member from the members page.
        openTab(QStringLiteral("Участники"), QStringLiteral("adminMembersTab"));
        const qint64 grisha = m_service.userId(QStringLiteral("grisha"));
        clickShown(QStringLiteral("adminMemberRoles-grisha"));
        clickShown(QStringLiteral("roleRow-Helpers"));
        QTRY_VERIFY(club().members.at(grisha).roleIds.contains(roleId));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void ownerKicksBansAndUnbans()
    {
        test::QmlWarningGuard guard;
        QVERIFY(shown(QStringLiteral("adminMembersTab")));
        // The owner's own row has neither button.
        QVERIFY(!shown(QStringLiteral("adminMemberKick-anna")));
        QVERIFY(!shown(QStringLiteral("adminMemberBan-anna")));
        const qint64 ilya = m_service.userId(QStringLiteral("ilya"));
        const qint64 dasha = m_service.userId(QStringLiteral("dasha"));

        // Search by login in another case.
        typeInto(shown(QStringLiteral("adminMembersSearch")), QStringLiteral("ILYA"));
        QTRY_VERIFY(!shown(QStringLiteral("adminMember-dasha")));
        QVERIFY(shown(QStringLiteral("adminMember-ilya")));
        clickShown(QStringLiteral("adminMemberKick-ilya"));
        QTRY_VERIFY(shown(QStringLiteral("confirmDialog")));
        test::saveScreenshot(m_window, QStringLiteral("server-settings-kick"));
        confirm();
        QTRY_VERIFY(!club().members.contains(ilya));
        QTRY_VERIFY(!shown(QStringLiteral("adminMember-ilya")));

        typeInto(shown(QStringLiteral("adminMembersSearch")), QString());
        clickShown(QStringLiteral("adminMemberBan-dasha"));
        confirm();
        QTRY_VERIFY(club().bans.contains(dasha));
        QTRY_VERIFY(!shown(QStringLiteral("adminMember-dasha")));
        QTest::qWait(100);
        test::saveScreenshot(m_window, QStringLiteral("server-settings-members"));
        checkPlain();

        openTab(QStringLiteral("Баны"), QStringLiteral("bansTab"));
        QTRY_VERIFY(shown(QStringLiteral("ban-Дарья Лебедева")));
        test::saveScreenshot(m_window, QStringLiteral("server-settings-bans"));
        clickShown(QStringLiteral("unban-Дарья Лебедева"));
        QTRY_VERIFY(!club().bans.contains(dasha));
        QTRY_VERIFY(shown(QStringLiteral("bansEmpty")));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void ownerUploadsAnEmojiAndUsesIt()
    {
        test::QmlWarningGuard guard;
        openTab(QStringLiteral("Эмодзи"), QStringLiteral("emojiTab"));
        QTemporaryDir files;
        const QString picture = files.filePath(QStringLiteral("Party Time!.png"));
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(QColor(0xff, 0xcc, 0x4d));
        QVERIFY(image.save(picture));

        clickShown(QStringLiteral("emojiUpload"));
        pickFile(picture);
        QTRY_VERIFY(shown(QStringLiteral("textFormDialog")));
        QQuickItem *field = labeledField(QStringLiteral("textFormField"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QStringLiteral("party_time"));
        clickShown(QStringLiteral("textFormSubmit"));
        QTRY_VERIFY(!shown(QStringLiteral("textFormDialog")));
        const auto emoji = [this]() -> std::optional<devserver::Emoji> {
            for (const devserver::Emoji &e : club().emojis) {
                if (e.name == QLatin1String("party_time"))
                    return e;
            }
            return std::nullopt;
        };
        QTRY_VERIFY(emoji().has_value());
        QTRY_VERIFY(shown(QStringLiteral("emojiRow-party_time")));
        QTest::qWait(150);
        test::saveScreenshot(m_window, QStringLiteral("server-settings-emoji"));
        closeSettings();

        // Written as :party_time: in a message, it leaves as the server's emoji.
        const devserver::Channel &lobby = m_service.channel(QStringLiteral("общий"));
        m_state->selectChannel(*m_state->channelById(lobby.id));
        QQuickItem *composer = nullptr;
        QTRY_VERIFY((composer = shown(QStringLiteral("composerField"))));
        click(composer);
        QTRY_VERIFY(composer->hasActiveFocus());
        for (const QChar c : QStringLiteral("hi :party_time: "))
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c), {});
        QTest::keyClick(m_window, Qt::Key_Return);
        const QString token = QStringLiteral("<:party_time:") + emoji()->fileId + u'>';
        const auto sent = [&] {
            const devserver::Channel &channel = m_service.channel(QStringLiteral("общий"));
            return !channel.messages.empty() && channel.messages.back().content.contains(token);
        };
        QTRY_VERIFY_WITH_TIMEOUT(sent(), 5000);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void ownerReadsTheAuditLog()
    {
        test::QmlWarningGuard guard;
        // Enough history for more than one page.
        const qint64 anna = m_service.userId(QStringLiteral("anna"));
        for (int i = 0; i < 60; ++i) {
            m_service.store().audit(club().id, anna, QStringLiteral("channel_update"),
                                    QStringLiteral("channel"), std::nullopt,
                                    QStringLiteral("канал-%1").arg(i));
        }
        openSettings();
        openTab(QStringLiteral("Журнал аудита"), QStringLiteral("auditLogTab"));
        QTRY_VERIFY(shown(QStringLiteral("auditMore")));
        test::saveScreenshot(m_window, QStringLiteral("server-settings-audit"));
        checkPlain();
        QQuickItem *list = shown(QStringLiteral("auditList"));
        QVERIFY(list);
        auto *model =
            qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 50);
        // The next page.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        clickShown(QStringLiteral("auditMore"));
        QTRY_VERIFY(model->rowCount() > 50);

        // Members only: the kick and the ban of the earlier steps, newest first.
        clickShown(QStringLiteral("auditFilter"));
        clickShown(QStringLiteral("auditFilter-Участники"));
        QTRY_VERIFY(model->rowCount() > 0 && model->rowCount() < 10);
        const int sentence = model->roleNames().key("sentence");
        QStringList sentences;
        for (int row = 0; row < model->rowCount(); ++row)
            sentences << model->index(row, 0).data(sentence).toString();
        QVERIFY2(sentences.contains(QStringLiteral("выгнал(а) Илья")),
                 qPrintable(sentences.join('|')));
        QVERIFY(sentences.contains(QStringLiteral("забанил(а) Дарья Лебедева")));
        QVERIFY(sentences.contains(QStringLiteral("разбанил(а) Дарья Лебедева")));
        QTest::qWait(150);
        test::saveScreenshot(m_window, QStringLiteral("server-settings-audit-members"));
        closeSettings();
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // On a phone the tabs are a list of pages over the whole window.
    void phoneShowsTheTabsAsPages()
    {
        test::QmlWarningGuard guard;
        m_window->setMinimumSize(QSize(360, 560));
        m_window->resize(600, 800);
        QTRY_VERIFY(shown(QStringLiteral("phoneLayout")));
        // From the open channel back to the server's channel list.
        QTRY_VERIFY(shown(QStringLiteral("phoneMainPage")) ||
                    shown(QStringLiteral("phoneListPage")));
        if (shown(QStringLiteral("phoneMainPage")))
            clickShown(QStringLiteral("channelBack"));
        QTRY_VERIFY(shown(QStringLiteral("phoneListPage")));
        clickShown(QStringLiteral("serverHeader"));
        clickShown(QStringLiteral("menuEntry-settings"));
        QTRY_VERIFY(shown(QStringLiteral("phoneTabs")));
        QCOMPARE(shown(QStringLiteral("phoneTabs"))->width(), m_window->contentItem()->width());
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("server-settings-phone"));
        clickShown(QStringLiteral("phoneTab-Участники"));
        QTRY_VERIFY(shown(QStringLiteral("adminMembersTab")));
        QTest::qWait(150);
        test::saveScreenshot(m_window, QStringLiteral("server-settings-phone-members"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("serverSettings")));
        m_window->setMinimumSize(QSize(940, 560));
        m_window->resize(1280, 820);
        QTRY_VERIFY(!shown(QStringLiteral("phoneLayout")));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // A moderator: kick, ban and the audit log through one role, emoji through another.
    void moderatorSeesWhatTheirRightsOpen()
    {
        test::QmlWarningGuard guard;
        m_state->logout();
        QTRY_VERIFY(m_state->phase() == AppState::AppPhase::loggedOut);
        signInAs(QStringLiteral("boris"));
        openSettings();
        QCOMPARE(navigation(),
                 (QStringList{"Эмодзи", "Стикеры", "Звуки", "Участники", "Баны", "Журнал аудита"}));
        // The first tab open: the emoji page.
        QVERIFY(shown(QStringLiteral("emojiTab")));
        openTab(QStringLiteral("Участники"), QStringLiteral("adminMembersTab"));
        // No role menu without the right; never the owner's or one's own row.
        QTRY_VERIFY(shown(QStringLiteral("adminMember-vera")));
        QVERIFY(!shown(QStringLiteral("adminMemberRoles-vera")));
        QVERIFY(shown(QStringLiteral("adminMemberKick-vera")));
        QVERIFY(shown(QStringLiteral("adminMemberBan-vera")));
        QVERIFY(!shown(QStringLiteral("adminMemberKick-anna")));
        QVERIFY(!shown(QStringLiteral("adminMemberKick-boris")));
        test::saveScreenshot(m_window, QStringLiteral("server-settings-moderator"));

        // The moderator role loses the audit right while its page is open: the page closes and
        // its neighbour opens.
        openTab(QStringLiteral("Журнал аудита"), QStringLiteral("auditLogTab"));
        const QString token = m_service.token(QStringLiteral("anna"));
        qint64 moderator = 0;
        for (const devserver::Role &role : std::as_const(club().roles)) {
            if (role.name == QStringLiteral("Модератор"))
                moderator = role.id;
        }
        QCOMPARE(m_service.api()
                     .call("PATCH", QStringLiteral("/api/roles/%1").arg(moderator),
                           QJsonObject{{"permissions", 8 | 16 | 32}}, token)
                     .status,
                 200);
        QTRY_VERIFY_WITH_TIMEOUT((m_state->guildById(club().id)->permissions & 256) == 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!navigation().contains(QStringLiteral("Журнал аудита")), 5000);
        QTRY_VERIFY(shown(QStringLiteral("bansTab")));

        // The owner deletes the server: the window closes itself.
        const int deleted =
            m_service.api()
                .call("DELETE", QStringLiteral("/api/guilds/%1").arg(club().id), {}, token)
                .status;
        QVERIFY(deleted == 200 || deleted == 204);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("serverSettings")), 5000);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
};

QTEST_MAIN(TestServerSettingsFlow)
#include "tst_server_settings_flow.moc"
