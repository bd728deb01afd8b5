#pragma once

// The client's whole window against the local service with demo data, for window tests that
// sign in and click through screens: the service, an empty profile, the store, the voice
// controller on the fake engine, and the helpers a user's hands need (find what is shown,
// click it, type, choose a file).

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

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace orvell::test {

class ClientWindow {
public:
    DemoService service;
    QTemporaryDir dir;
    Theme theme;
    std::unique_ptr<Prefs> prefs;
    FakeDesktop desktop;
    std::unique_ptr<AppState> state;
    media::FakeEngine media;
    std::unique_ptr<VoiceController> voice;
    AppHost host;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    // Starts the service and opens the window on the sign-in screen, at `size` (or the window's
    // own size when empty); false on failure.
    bool open(QSize size = {1280, 820})
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        useBundledTheme(theme);
        if (!service.start())
            return false;
        prefs = await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                  PrefsStore::open(dir.path(), QStringLiteral("window"))));
        AppStateDeps deps;
        deps.realtime.connectivity = std::make_unique<AlwaysOnline>();
        deps.realtime.jitter = [] { return 0.0; };
        state = std::make_unique<AppState>(*prefs, desktop, std::move(deps));
        VoiceDeps voiceDeps;
        voiceDeps.engine = &media;
        voiceDeps.keysSupported = [] { return false; };
        voiceDeps.keyDown = [](int) { return false; };
        voiceDeps.autojoin = QString();
        voiceDeps.statsLog = QString();
        voice = std::make_unique<VoiceController>(
            VoiceLinks{*state, *prefs, state->api(), state->realtime(), desktop},
            std::move(voiceDeps));
        host.setVoiceController(voice.get());
        host.setState(state.get());
        AuthImage::setClientSource([this]() -> ApiClient * { return &state->api(); });
        await(state->start());

        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&host)}});
        engine->load(QUrl(QStringLiteral("qrc:/Orvell/root/Main.qml")));
        if (engine->rootObjects().size() != 1)
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        if (!window)
            return false;
        host.attach(window);
        if (!size.isEmpty())
            window->resize(size);
        return QTest::qWaitForWindowExposed(window);
    }

    void close()
    {
        engine.reset();
        host.setVoiceController(nullptr);
        voice.reset();
        host.setState(nullptr);
        state.reset();
        Theme::setGlobal(nullptr);
    }

    // Signs in as a demo user and waits for the home screen.
    bool signInAs(const QString &username)
    {
        state->signIn(service.server.baseUrl().toString(), username, kDemoPassword);
        return QTest::qWaitFor([this] { return state->phase() == AppState::AppPhase::ready; },
                               15'000) &&
               QTest::qWaitFor([this] { return shown(QStringLiteral("homeScreen")) != nullptr; });
    }

    // The first shown item of that name.
    QQuickItem *shown(const QString &name, QQuickItem *root = nullptr) const
    {
        root = root ? root : window->contentItem();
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

    // The text of a shown item; empty when none is shown.
    QString text(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : QString();
    }

    // The text box of a shown LabeledField.
    QQuickItem *labeledField(const QString &name) const
    {
        QQuickItem *labeled = shown(name);
        return labeled ? labeled->property("field").value<QQuickItem *>() : nullptr;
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

    void click(QQuickItem *item)
    {
        const QPoint at =
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseMove(window, at);
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }

    // Waits for a shown item of that name, brings it into view and clicks it; false when none
    // shows. Items a view just replaced linger until their deferred deletion, so that runs
    // first.
    bool clickShown(const QString &name)
    {
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem *item = nullptr;
        if (!QTest::qWaitFor([&] { return (item = shown(name)) != nullptr; }))
            return false;
        scrollIntoView(item);
        QTest::qWait(20);
        click(item);
        return true;
    }

    // Replaces a text box's text by typing it.
    bool typeInto(QQuickItem *box, const QString &text)
    {
        if (!box)
            return false;
        box->forceActiveFocus();
        if (!QTest::qWaitFor([box] { return box->hasActiveFocus(); }))
            return false;
        QMetaObject::invokeMethod(box, "selectAll");
        QTest::keyClick(window, Qt::Key_Backspace);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), {});
        return box->property("text").toString() == text;
    }

    // Chooses `file` in the open picture dialog; false when none opened.
    bool pickFile(const QString &file)
    {
        QObject *picker = nullptr;
        if (!QTest::qWaitFor([&] {
                return (picker = window->contentItem()->findChild<QObject *>(
                            QStringLiteral("imagePicker"))) != nullptr;
            }))
            return false;
        picker->setProperty("selectedFile", QUrl::fromLocalFile(file));
        return QMetaObject::invokeMethod(picker, "accept");
    }

    // Texts that would read outside text as markup.
    QStringList marked() const { return textsNotPlain(window->contentItem()); }
};

} // namespace orvell::test

// Clicks the shown item of that name (a QString) in the test's `m_ui`, or fails the test.
#define CLICK(name)                                                                                \
    do {                                                                                           \
        const QString clicked_ = (name);                                                           \
        QVERIFY2(m_ui.clickShown(clicked_), qPrintable(clicked_));                                 \
    } while (false)
