/*
 * Checks the voice settings in two layers: free functions and the key binder through tables of
 * input and outcome, then the page's model and key binding over a live controller. Page wires the
 * second layer together: the controller works on the store and an engine, the view wraps the
 * controller, and the model reads from the view, the state and the keys. Stored preferences are
 * the shared state, so a test changes one side and checks the other. Device lists load in
 * coroutines, so a test calls reload(), waits until loading() is false and only then reads the
 * rows.
 */
#include "fake/fake_engine.h"
#include "fake_global_keys.h"
#include "store_fixture.h"
#include "voice/voice_controller.h"
#include "voice_settings_model.h"
#include "voice_view.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <stdexcept>

using namespace orvell;
using namespace orvell::voicesettings;

namespace {

// The fake engine, whose device lists can wait for the test or fail. The lists are handed out
// as copies: the fake's own devices() gives its lists away on the first call.
struct TestEngine final : media::MediaEngine {
    media::FakeEngine inner;
    // Gates devices() alone: in hold mode a query stops here until release(). The camera preview
    // has its own step inside the inner engine.
    media::FakeStep step;
    bool outputsFail = false;
    std::unique_ptr<media::Room> createRoom(const media::RoomOptions &options) override
    {
        return inner.createRoom(options);
    }
    QCoro::Task<QList<media::Device>> devices(media::DeviceKind kind) override
    {
        // Waits before the lists and outputsFail are read, so a held query answers with their
        // values at the time of release, not at the time of the call.
        co_await step.run();
        switch (kind) {
        case media::DeviceKind::audioInput:
            co_return QList<media::Device>(inner.audioInputs);
        case media::DeviceKind::audioOutput:
            // Thrown inside the coroutine, so it comes out where the caller awaits the task and
            // not at the call. The text is what loadError() later has to show.
            if (outputsFail)
                throw std::runtime_error("нет звуковой системы");
            co_return QList<media::Device>(inner.audioOutputs);
        case media::DeviceKind::videoInput:
            co_return QList<media::Device>(inner.videoInputs);
        }
        co_return {};
    }
    QCoro::Task<void> selectDefaultOutput(QString deviceId) override
    {
        // Hands on the inner engine's task without being a coroutine itself. The id is moved
        // along, as it was taken by value.
        return inner.selectDefaultOutput(std::move(deviceId));
    }
    media::DesktopCapture *desktopCapture() override { return inner.desktopCapture(); }
    QCoro::Task<media::VideoTrackPtr> cameraPreview(std::optional<QString> deviceId) override
    {
        return inner.cameraPreview(std::move(deviceId));
    }
};

// A store without a service, a voice session over an engine, the keys a test holds, and the
// page's model over all of them.
struct Page {
    // Members are destroyed in reverse order: the model first, then the view, the controller, the
    // keys and engine, and the store last. The controller works on the store, the engine and the
    // keys, so it has to stay declared after them.
    test::Store store;
    TestEngine own;
    test::FakeGlobalKeys keys;
    GlobalKeysView keysView;
    std::unique_ptr<VoiceController> controller;
    VoiceView voice;
    VoiceSettingsModel model;

    // An engine passed in is not owned and must outlive the Page, so tests declare it first.
    // Without one, the Page uses its own.
    explicit Page(media::MediaEngine *engine = nullptr)
    {
        VoiceDeps deps;
        deps.engine = engine ? engine : &own;
        // Both lambdas capture this, so a Page must stay at its address. They ask the fake at each
        // call, which lets a test switch keys.available after construction and have the controller
        // notice.
        deps.keysSupported = [this] { return keys.supported(); };
        deps.keyDown = [this](int code) { return keys.isDown(code); };
        deps.statsLog = QString();
        controller = std::make_unique<VoiceController>(
            VoiceLinks{*store.state, *store.prefs, store.state->api(), store.state->realtime(),
                       store.desktop},
            std::move(deps));
        // The same fake keys reach the page by two ways: the controller asks through the lambdas
        // above, the model through keysView. A change to the fake is therefore seen by both.
        voice.setController(controller.get(), store.state.get());
        keysView.setKeys(&keys);
        model.setVoice(&voice);
        model.setState(store.state.get());
        model.setKeys(&keysView);
    }
    Prefs &prefs() { return *store.prefs; }

    // Reads column 0 through the role named "label", the way a QML delegate would, so a renamed
    // role shows up as a failure.
    static QStringList labels(QAbstractItemModel *list)
    {
        QStringList texts;
        for (int row = 0; row < list->rowCount(); ++row)
            texts << list->index(row, 0).data(roleOf(list, "label")).toString();
        return texts;
    }
    // Searches the role table backwards, from name to number. -1 says that the model has no role
    // of that name.
    static int roleOf(QAbstractItemModel *list, const QByteArray &name)
    {
        return list->roleNames().key(name, -1);
    }
};

} // namespace

// The voice page: which codec chip and device entry show, the microphone switches under music
// mode, the binding of a push-to-talk key, and the model over a session on the fake engine.
class TestVoiceSettings : public QObject {
    Q_OBJECT

private slots:
    void codecChoicesInOrder()
    {
        // QList equality covers the order as well as each label and value, so moving a chip is a
        // visible change here.
        const QList<CodecChoice> expected{
            {"VP8", "vp8"}, {"H.264", "h264"}, {"VP9", "vp9"}, {"AV1", "av1"}};
        QCOMPARE(codecChoices(), expected);
    }

    void selectedCodec_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing stored") << ""
                                        << "h264";
        QTest::newRow("each offered codec") << "vp9"
                                            << "vp9";
        QTest::newRow("first chip") << "vp8"
                                    << "vp8";
        QTest::newRow("last chip") << "av1"
                                   << "av1";
        QTest::newRow("a codec not offered") << "hevc"
                                             << "h264";
        // The match is on the stored value and is case-sensitive. "VP8" is the text on the chip,
        // not its value, so it falls back to h264 like an unknown codec.
        QTest::newRow("a label, not a value") << "VP8"
                                              << "h264";
    }
    void selectedCodec()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Qualified because this test method has the same name as the function under test and
        // hides it; the using directive does not help inside the class. The same holds for the
        // other qualified calls in this class.
        QCOMPARE(voicesettings::selectedCodec(stored), shown);
    }

    void deviceEntries_data()
    {
        QTest::addColumn<QList<media::Device>>("devices");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("no devices") << QList<media::Device>{} << QStringList{"По умолчанию"};
        QTest::newRow("labels, and the id when a label is empty")
            << QList<media::Device>{{"a1", "Гарнитура"}, {"usb-2", ""}}
            << QStringList{"По умолчанию", "Гарнитура", "usb-2"};
    }
    void deviceEntries()
    {
        QFETCH(QList<media::Device>, devices);
        QFETCH(QStringList, texts);
        const QList<DeviceEntry> entries = voicesettings::deviceEntries(devices);
        QStringList shown;
        for (const DeviceEntry &entry : entries)
            shown << entry.text;
        QCOMPARE(shown, texts);
        // The default entry carries no id at all, which sets it apart from a real device. The
        // comparison of texts above has already shown that the list is not empty.
        QVERIFY(!entries.first().id);
        // The default takes row 0, so device i is found at row i + 1. Its id must be kept even
        // where the text shown is the label.
        for (int i = 0; i < devices.size(); ++i)
            QCOMPARE(entries.at(i + 1).id, std::optional(devices.at(i).id));
    }

    void shownEntry_data()
    {
        QTest::addColumn<QVariant>("stored"); // null: nothing stored
        QTest::addColumn<int>("shown");
        QTest::newRow("nothing stored: the default") << QVariant() << 0;
        QTest::newRow("a device in the list") << QVariant("b") << 2;
        // Rows are 0 for the default, then a, b and c at 1, 2 and 3. The lookup goes by id, so the
        // empty label of c does not matter.
        QTest::newRow("a device without a label") << QVariant("c") << 3;
        QTest::newRow("an unplugged device reads as the default") << QVariant("gone") << 0;
        QTest::newRow("an empty id is no device") << QVariant("") << 0;
    }
    void shownEntry()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        const QList<DeviceEntry> entries =
            voicesettings::deviceEntries({{"a", "A"}, {"b", "B"}, {"c", ""}});
        // An optional id cannot be written plainly as a table cell, so a null QVariant stands for
        // "nothing stored" and becomes nullopt here.
        const std::optional<QString> id =
            stored.isNull() ? std::nullopt : std::optional(stored.toString());
        QCOMPARE(voicesettings::shownEntry(entries, id), shown);
    }

    void processingSwitch_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("music");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on, speech") << true << false << true << true;
        QTest::newRow("off, speech") << false << false << false << true;
        // Music mode wins over the stored value: the switch shows off and cannot be moved. The
        // stored true is only masked, which musicModeLocksProcessing checks over the model.
        QTest::newRow("on, music: off and locked") << true << true << false << false;
        QTest::newRow("off, music") << false << true << false << false;
    }
    void processingSwitch()
    {
        QFETCH(bool, stored);
        QFETCH(bool, music);
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        // The extra parentheses keep the macro from reading the comma inside the braces as another
        // argument.
        QCOMPARE(voicesettings::processingSwitch(stored, music),
                 (ProcessingSwitch{checked, enabled}));
    }

    void fpsInfoText()
    {
        QCOMPARE(voicesettings::fpsInfoText(true),
                 QStringLiteral("Экран 1080p · 120 к/с доступен: обнаружен дисплей с частотой "
                                "от 120 Гц."));
        QCOMPARE(voicesettings::fpsInfoText(false),
                 QStringLiteral("Экран 1080p · 120 к/с появится при обнаружении дисплея с "
                                "частотой от 120 Гц."));
        QVERIFY(!voicesettings::supports120Fps());
        // The probe is shared by the whole process, not held by an object. It is cleared again
        // below with an empty function, which reads as "not supported", so later tests start from
        // the same state.
        voicesettings::setSupports120Fps([] { return true; });
        QVERIFY(voicesettings::supports120Fps());
        voicesettings::setSupports120Fps({});
        QVERIFY(!voicesettings::supports120Fps());
    }

    // Each tick is the first key down at that poll; -1 is none.
    void keyBinder_data()
    {
        QTest::addColumn<QList<int>>("ticks");
        QTest::addColumn<int>("outcome"); // KeyBinder::Step of the last tick
        QTest::addColumn<int>("chosen");
        using Step = KeyBinder::Step;
        // The two 16s are the key held since the click and are ignored, -1 shows that it was let
        // go, and only then does 65 count as a choice.
        QTest::newRow("Shift held from the click, released, then a key")
            << QList<int>{16, 16, -1, 65} << int(Step::chosen) << 65;
        // No tick without a key ever comes, so the binder stays in its release phase and 65 is not
        // chosen, however often it is seen.
        QTest::newRow("a key still held is not taken")
            << QList<int>{65, 65, 65} << int(Step::waiting) << 0;
        QTest::newRow("the release alone chooses nothing")
            << QList<int>{16, -1, -1} << int(Step::waiting) << 0;
        QTest::newRow("Escape cancels") << QList<int>{-1, 27} << int(Step::cancelled) << 0;
        QTest::newRow("the middle mouse button") << QList<int>{-1, 4} << int(Step::chosen) << 4;
    }
    void keyBinder()
    {
        QFETCH(QList<int>, ticks);
        QFETCH(int, outcome);
        QFETCH(int, chosen);
        KeyBinder binder;
        binder.start();
        // A new binding starts by waiting for a release even when no key has been seen yet; the
        // first empty tick ends that phase.
        QVERIFY(binder.waitingRelease());
        KeyBinder::Step step = KeyBinder::Step::waiting;
        for (int i = 0; i < ticks.size(); ++i) {
            step = binder.tick(ticks.at(i) < 0 ? std::nullopt : std::optional(ticks.at(i)));
            // Each tick but the last must still be waiting, so a row has to end at the tick that
            // decides it.
            if (i + 1 < ticks.size())
                QCOMPARE(step, KeyBinder::Step::waiting);
        }
        QCOMPARE(int(step), outcome);
        QCOMPARE(binder.active(), step == KeyBinder::Step::waiting);
        // The 0 in the chosen column of the other rows is a filler and is not compared.
        if (step == KeyBinder::Step::chosen)
            QCOMPARE(binder.chosen(), chosen);
        // An ended binding takes nothing more.
        if (step != KeyBinder::Step::waiting) {
            // With no binding running, tick() also answers waiting. That answer alone does not
            // show that a binding is alive; active() does.
            QCOMPARE(binder.tick(66), KeyBinder::Step::waiting);
            QVERIFY(!binder.active());
        }
    }

    // The binding as the page runs it: the stored key, its name and the end report.
    void binding_data()
    {
        QTest::addColumn<QList<int>>("held"); // keys down at successive polls; -1: none
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("middle mouse button after letting go of Shift")
            << QList<int>{16, -1, 4} << 4 << "Колёсико мыши";
        // Escape ends the binding without storing it as the key: 192, the default, remains, and
        // its name comes from the entry the test adds to systemNames.
        QTest::newRow("Escape keeps the default key, named by the system")
            << QList<int>{-1, 27} << 192 << "`";
        // The system has no name for 200, so the label falls back to the key's number.
        QTest::newRow("a key the system cannot name")
            << QList<int>{-1, 200} << 200 << "Клавиша 200";
    }
    void binding()
    {
        QFETCH(QList<int>, held);
        QFETCH(int, stored);
        QFETCH(QString, name);
        Page page;
        page.keys.systemNames.insert(192, "`");
        GlobalKeysView keys;
        keys.setKeys(&page.keys);
        PttKeyBinding binding;
        binding.setKeys(&keys);
        binding.setState(page.store.state.get());
        QCOMPARE(binding.keyName(), QStringLiteral("`"));
        QSignalSpy finished(&binding, &PttKeyBinding::finished);
        binding.start();
        QVERIFY(binding.waiting());
        // Each round leaves at most one key down and calls tick() by hand. The event loop does not
        // run in between, so the binding's own timer cannot slip in an extra poll and the sequence
        // stays exact.
        for (int code : held) {
            page.keys.releaseAll();
            if (code >= 0)
                page.keys.press(code);
            binding.tick();
        }
        QVERIFY(!binding.waiting());
        // The end is reported exactly once, for a cancelled binding as well as for a chosen key.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(page.prefs().pttKey(), stored);
        QCOMPARE(binding.keyName(), name);
    }

    // The timer does the polling; removing the binding ends it.
    void bindingPollsUntilAKey()
    {
        Page page;
        PttKeyBinding binding;
        binding.setKeys(&page.keysView);
        binding.setState(page.store.state.get());
        QSignalSpy finished(&binding, &PttKeyBinding::finished);
        // Pressed before start(), so the binding begins with a key held. The 60 ms wait gives the
        // timer time to poll, and the held key must still not be taken.
        page.keys.press(16);
        binding.start();
        QTest::qWait(60);
        QVERIFY(binding.waiting());
        page.keys.releaseAll();
        // Waits until a poll has seen no key down. If 5 were pressed earlier, a poll could miss
        // the gap and treat 5 as the key still held, and the binding would never end.
        QTRY_VERIFY(!binding.binder().waitingRelease());
        page.keys.press(5);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(page.prefs().pttKey(), 5);

        auto removed = std::make_unique<PttKeyBinding>();
        removed->setKeys(&page.keysView);
        removed->setState(page.store.state.get());
        removed->start();
        removed.reset();
        page.keys.releaseAll();
        page.keys.press(6);
        QTest::qWait(60);
        QCOMPARE(page.prefs().pttKey(), 5);
    }

    void bindingWithoutKeysGivesUp()
    {
        Page page;
        // With the keys unavailable no press could ever arrive, so the binding has to end by
        // itself instead of waiting forever. The default key 192 stays stored.
        page.keys.available = false;
        PttKeyBinding binding;
        binding.setKeys(&page.keysView);
        binding.setState(page.store.state.get());
        binding.start();
        binding.tick();
        QVERIFY(!binding.waiting());
        QCOMPARE(page.prefs().pttKey(), 192);
    }

    void devicesFromTheSession()
    {
        Page page;
        page.own.inner.audioInputs = {{"mic-1", "Микрофон"}, {"mic-2", ""}};
        page.own.inner.videoInputs = {};
        // Written straight to the preferences before the load: one id that the engine lists and
        // one that it does not, so the indexes below cover both cases.
        page.prefs().setAudioInputId(QStringLiteral("mic-2"));
        page.prefs().setAudioOutputId(QStringLiteral("unplugged"));
        // The testers watch the two models during the following reloads and report inconsistent
        // row signals, so they must exist before the first change.
        QAbstractItemModelTester inputsTester(page.model.inputs());
        QAbstractItemModelTester camerasTester(page.model.cameras());

        page.model.reload();
        QTRY_VERIFY(!page.model.loading());
        QVERIFY(!page.model.loadFailed());
        QCOMPARE(Page::labels(page.model.inputs()),
                 (QStringList{"По умолчанию", "Микрофон", "mic-2"}));
        QCOMPARE(Page::labels(page.model.outputs()), (QStringList{"По умолчанию", "Динамики"}));
        QCOMPARE(Page::labels(page.model.cameras()), QStringList{"По умолчанию"});
        // Row 0 is the default, mic-1 is 1 and mic-2 is 2. The missing output "unplugged" falls
        // back to row 0.
        QCOMPARE(page.model.inputIndex(), 2);
        QCOMPARE(page.model.outputIndex(), 0);
        QCOMPARE(page.model.cameraIndex(), 0);

        // Choosing goes through the session, which stores the choice.
        test::await(page.model.choose(VoiceSettingsModel::Kind::output, 1));
        QCOMPARE(page.prefs().audioOutputId(), std::optional<QString>("out-1"));
        QCOMPARE(page.model.outputIndex(), 1);
        // The stored id alone would not prove that the session took part. The engine's call log
        // shows that the output was switched as well.
        QVERIFY2(page.own.inner.calls.contains(QStringLiteral("default output out-1")),
                 qPrintable(page.own.inner.calls.join(", ")));
        // Row 0 removes the stored id and does not write one, so the preference is an empty
        // optional again.
        test::await(page.model.choose(VoiceSettingsModel::Kind::input, 0));
        QVERIFY(!page.prefs().audioInputId());
        QCOMPARE(page.model.inputIndex(), 0);
        // A row the list no longer has changes nothing.
        test::await(page.model.choose(VoiceSettingsModel::Kind::input, 7));
        QVERIFY(!page.prefs().audioInputId());

        // A refresh shows what is plugged in now.
        page.own.inner.videoInputs = {{"cam-9", "Веб-камера"}};
        page.model.reload();
        QTRY_VERIFY(!page.model.loading());
        QCOMPARE(Page::labels(page.model.cameras()), (QStringList{"По умолчанию", "Веб-камера"}));
    }

    void deviceLoadFailure()
    {
        TestEngine engine;
        engine.outputsFail = true;
        Page page(&engine);
        page.model.reload();
        QTRY_VERIFY(!page.model.loading());
        QVERIFY(page.model.loadFailed());
        QCOMPARE(page.model.loadError(), QStringLiteral("нет звуковой системы"));
        // One failing query spoils the whole load: the inputs too show just the default entry, so
        // the page never mixes loaded and failed lists.
        QCOMPARE(page.model.inputs()->rowCount(), 1);
        // A refresh that works clears the error.
        engine.outputsFail = false;
        page.model.reload();
        QTRY_VERIFY(!page.model.loading());
        QVERIFY(!page.model.loadFailed());
        QCOMPARE(page.model.outputs()->rowCount(), 2);
    }

    // The lists are empty while they load; a refresh or a closed page drops an older load's
    // result, and a session gone meanwhile ends the load with empty lists.
    void loadsInFlight()
    {
        TestEngine engine;
        engine.step.mode = media::FakeStep::Mode::hold;
        Page page(&engine);
        page.model.reload();
        QVERIFY(page.model.loading());
        // The single row is the default entry, which is there without any device.
        QCOMPARE(page.model.inputs()->rowCount(), 1);
        engine.inner.audioInputs = {};
        page.model.reload();
        // Two reloads give two held queries: a load asks for one kind at a time, and starting a
        // second does not pull back the query of the first.
        QCOMPARE(engine.step.held(), 2);
        {
            // This model is destroyed with its load still held. When the query resumes after
            // release(), it must not touch the model that is gone.
            VoiceSettingsModel closing;
            closing.setVoice(&page.voice);
            closing.reload();
        }
        // Pass mode has to be set before the release. A load asks for further kinds after the
        // first, and in hold mode the next query would stop again.
        engine.step.mode = media::FakeStep::Mode::pass;
        engine.step.release();
        QTRY_VERIFY(!page.model.loading());
        // The inputs were emptied after the first reload, and the result shows the empty list. The
        // outputs have 2 rows: the default and the fake's one device.
        QCOMPARE(Page::labels(page.model.inputs()), QStringList{"По умолчанию"});
        QCOMPARE(page.model.outputs()->rowCount(), 2);

        engine.step.mode = media::FakeStep::Mode::hold;
        page.model.reload();
        // The session goes away while a query is held. The engine is declared outside the Page and
        // lives on, so the query can still finish; its load then ends with empty lists and no
        // error.
        page.controller.reset();
        engine.step.release();
        QTRY_VERIFY(!page.model.loading());
        QVERIFY(!page.model.loadFailed());
        QCOMPARE(page.model.outputs()->rowCount(), 1);
    }

    void withoutSession()
    {
        Page page;
        page.voice.setController(nullptr, nullptr);
        page.model.reload();
        // Checked without waiting: with no session there is nothing to query, so the load is over
        // when reload() returns.
        QVERIFY(!page.model.loading());
        QCOMPARE(page.model.inputs()->rowCount(), 1);
        QCOMPARE(Page::labels(page.model.inputs()), QStringList{"По умолчанию"});
        // Choosing the default still stores it, for the session to read when it starts.
        page.prefs().setVideoInputId(QStringLiteral("cam-1"));
        test::await(page.model.choose(VoiceSettingsModel::Kind::camera, 0));
        QVERIFY(!page.prefs().videoInputId());
        // These setters write the preferences themselves, so a missing controller does not lose
        // the choice.
        page.model.setPttEnabled(true);
        page.model.setMusicMode(true);
        QVERIFY(page.prefs().pttEnabled() && page.prefs().musicMode());
    }

    void musicModeLocksProcessing()
    {
        Page page;
        // Turns one of the three switches off beforehand, so a restored value can be told from a
        // default: the other two are on.
        page.prefs().setEchoCancellation(false);
        QVERIFY(page.model.noiseSuppression() && !page.model.echoCancellation());
        QVERIFY(page.model.processingEnabled());

        page.model.setMusicMode(true);
        QVERIFY(page.prefs().musicMode());
        QVERIFY(!page.model.processingEnabled());
        QVERIFY(!page.model.noiseSuppression());
        QVERIFY(!page.model.echoCancellation());
        QVERIFY(!page.model.autoGainControl());
        // Locked switches change nothing stored.
        page.model.setEchoCancellation(true);
        page.model.setAutoGainControl(false);
        QVERIFY(!page.prefs().echoCancellation());
        QVERIFY(page.prefs().autoGainControl());

        page.model.setMusicMode(false);
        QVERIFY(page.model.processingEnabled());
        // The stored values show again, on, off and on, because music mode covered them and did
        // not overwrite them.
        QVERIFY(page.model.noiseSuppression());
        QVERIFY(!page.model.echoCancellation());
        QVERIFY(page.model.autoGainControl());
        page.model.setNoiseSuppression(false);
        QVERIFY(!page.prefs().noiseSuppression());
    }

    void inputModeAndVideo()
    {
        Page page;
        QVERIFY(page.model.keysSupported());
        QSignalSpy changes(&page.model, &VoiceSettingsModel::prefsChanged);
        page.model.setPttEnabled(true);
        QVERIFY(page.prefs().pttEnabled());
        // The controller needs both the stored switch and working keys. Further down the keys
        // become unavailable and it answers no, although push-to-talk was switched on here.
        QVERIFY(page.controller->pttEnabled());
        QVERIFY(!changes.isEmpty());

        QCOMPARE(page.model.codec(), QStringLiteral("h264"));
        page.model.setCodec(QStringLiteral("av1"));
        QCOMPARE(page.prefs().videoCodec(), QStringLiteral("av1"));
        QCOMPARE(page.model.codec(), QStringLiteral("av1"));
        // An unknown codec is refused on writing and av1 stays. This is a second barrier:
        // selectedCodec shows h264 when an unknown value is already stored.
        page.model.setCodec(QStringLiteral("mpeg2"));
        QCOMPARE(page.prefs().videoCodec(), QStringLiteral("av1"));

        page.model.setDataSaver(true);
        QVERIFY(page.prefs().videoDataSaver() && page.model.dataSaver());

        // Without global keys the input mode is not offered, and push-to-talk never opens.
        page.keys.available = false;
        QVERIFY(!page.model.keysSupported());
        QVERIFY(!page.controller->pttEnabled());
        // No keys object at all must read the same as keys that are not supported.
        page.keysView.setKeys(nullptr);
        QVERIFY(!page.model.keysSupported());
    }

    // The camera preview opens only when asked, follows the chosen camera, reaches the view's
    // sink, ends when switched off, and a camera that cannot open says so.
    void cameraPreview()
    {
        Page page;
        page.model.reload();
        QTRY_VERIFY(!page.model.loading());
        QVERIFY(!page.model.previewOn());
        // Loading the device lists must not open the camera. The engine logs each preview it is
        // asked for, so the word must not appear yet.
        QVERIFY(!page.own.inner.calls.join(',').contains(QLatin1String("preview")));

        QVideoSink sink;
        page.model.attachPreview(&sink);
        page.model.setPreviewOn(true);
        QTRY_VERIFY(page.model.previewReady());
        // No camera is stored, so the engine is asked without an id and logs "default".
        QCOMPARE(page.own.inner.calls.last(), QStringLiteral("preview default"));
        // Ready means that the camera is open. Frames arrive later through the event loop, so the
        // sink has to be waited for separately.
        QTRY_VERIFY(sink.videoFrame().isValid());

        // Another camera: the preview opens it instead.
        test::await(page.model.choose(VoiceSettingsModel::Kind::camera, 1));
        QTRY_COMPARE(page.own.inner.calls.last(), QStringLiteral("preview cam-1"));
        QTRY_VERIFY(page.model.previewReady());

        page.model.setPreviewOn(false);
        QVERIFY(!page.model.previewReady());
        // The sink is declared after the Page and so is destroyed before it. Detaching it first
        // keeps the model from holding a pointer to a sink that is gone.
        page.model.detachPreview(&sink);

        // Makes the next camera opening fail. The model has to put its own words before the
        // engine's reason and switch the preview off again, so the switch does not claim a picture
        // that never came.
        page.own.inner.camera.mode = media::FakeStep::Mode::fail;
        page.model.setPreviewOn(true);
        QTRY_COMPARE(page.model.previewError(), QStringLiteral("Не удалось включить камеру: сбой"));
        QVERIFY(!page.model.previewOn());
    }
};

// Creates the application object that the timers, coroutines and QTRY waits above depend on. The
// .moc include below brings in the meta-object code for the class defined in this .cpp file.
QTEST_MAIN(TestVoiceSettings)
#include "tst_voice_settings.moc"
