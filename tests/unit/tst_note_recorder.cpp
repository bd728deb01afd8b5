/*
 * Checks the rules and the recorder behind recorded voice and video notes, from pure functions
 * such as releaseStep() and waveBars() up to whole recordings. The recorder tests build a Rig,
 * hand its devices() to a NoteRecorder and steer both sides: gestures go in through start(),
 * drag(), release() and tick(), while the Rig's flags and its nowUs clock decide what the fake
 * devices do. Results come back as signals caught by spies and as files in a temporary folder. A
 * Rig has to be declared before the recorder that uses it, because the fakes keep a reference to
 * it. The voice file tests write real files and decode them again, and one test uses a real
 * microphone where there is one.
 */
#include "note_recorder.h"
#include "qt_note_devices.h"
#include "voice_file.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <limits>

using namespace orvell::notes;

// These let the enums travel inside a QVariant, both as columns of the data tables and as signal
// arguments read back from a spy with value<NoteMode>().
Q_DECLARE_METATYPE(orvell::notes::NoteMode)
Q_DECLARE_METATYPE(orvell::notes::RecState)
Q_DECLARE_METATYPE(orvell::notes::ReleaseStep)

namespace {

// Where a fake device's step waits until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // While this is false, pass() completes without suspending, so a fake start runs through in
    // one go. That is why many tests can expect RecState::recording directly after start(), with
    // no waiting.
    bool hold = false;
    QCoro::Task<void> pass()
    {
        if (hold)
            co_await qCoro(this, &Gate::opened);
    }
    // Clears the flag before emitting, so anything the signal resumes already finds the gate open,
    // and later starts run through until a test sets hold again.
    void open()
    {
        hold = false;
        emit opened();
    }
signals:
    void opened();
};

// What the fakes share with the test: the gates, failures and the files they wrote.
struct Rig {
    // Deleted with everything in it when the Rig goes, so a test that leaves a finished note
    // behind needs no cleanup of its own.
    QTemporaryDir dir;
    Gate starting;
    bool permitted = true;
    bool aac = true;
    bool cameraMissing = false;
    // When set, Voice::start() throws this text, but after it has created its file; the recorder
    // then has something to clean up.
    std::optional<QString> failure;
    // Makes Voice::stop() delete the file and return no path, as if the recording had been lost at
    // the last moment.
    bool loseFile = false;
    // The recorder's monotonic clock, in microseconds. It moves when a test assigns it, so limits
    // of minutes are reached at once and the edges can be hit exactly.
    qint64 nowUs = 0;
    // Paths of the files the fakes created, kept after deletion so that anyFileLeft() can look for
    // leftovers of earlier recordings too.
    QStringList written;

    static void touch(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("note");
    }

    // The lambdas capture this Rig, so changing a flag later affects the devices made from then on
    // and those already running. Each call of a factory makes a fresh fake.
    NoteDevices devices()
    {
        NoteDevices devices;
        devices.voice = [this] { return std::make_unique<Voice>(*this); };
        devices.video = [this]() -> std::unique_ptr<VideoSource> {
            return std::make_unique<Video>(*this);
        };
        // The wall clock stands still; elapsed time is measured on nowUs instead, so the two
        // cannot be confused without a test noticing.
        devices.nowMs = [] { return qint64(1'700'000'000'000); };
        devices.monotonicUs = [this] { return nowUs; };
        devices.tempDir = dir.path();
        return devices;
    }

    struct Voice final : VoiceSource {
        Rig &rig;
        QString path;
        explicit Voice(Rig &r)
            : rig(r)
        {}
        bool permitted() const override { return rig.permitted; }
        bool aacSupported() const override { return rig.aac; }
        // The order matters: the file exists first, then the gate may hold the start back, then
        // the failure is thrown. A cancel or a failure during the start therefore meets a file
        // that is already on disk.
        QCoro::Task<void> start(QString file, bool) override
        {
            path = file;
            touch(file); // the recorder opens its file before it is ready
            rig.written << file;
            co_await rig.starting.pass();
            if (rig.failure)
                throw std::runtime_error(rig.failure->toStdString());
        }
        QCoro::Task<std::optional<QString>> stop() override
        {
            if (rig.loseFile) {
                QFile::remove(path);
                co_return std::nullopt;
            }
            co_return path;
        }
    };

    struct Video final : VideoSource {
        Rig &rig;
        QString path;
        explicit Video(Rig &r)
            : rig(r)
        {}
        // Unlike the voice fake, this waits and fails before any file exists, since the camera is
        // opened first and recording begins in a separate step.
        QCoro::Task<void> open() override
        {
            co_await rig.starting.pass();
            if (rig.cameraMissing)
                throw std::runtime_error("камера не найдена");
        }
        // Creates the file under a fixed name, so a second video in the same Rig would overwrite
        // the first.
        QCoro::Task<void> startRecording() override
        {
            path = rig.dir.filePath(QStringLiteral("camera.mp4"));
            touch(path);
            rig.written << path;
            co_return;
        }
        QCoro::Task<std::optional<QString>> stopRecording() override { co_return path; }
    };

    // True as soon as one file of the whole test still exists. A delivered note keeps its file, so
    // this is of use in tests where no note is expected to survive.
    bool anyFileLeft() const
    {
        return std::any_of(written.begin(), written.end(),
                           [](const QString &f) { return QFile::exists(f); });
    }
};

// A tone at half of full scale: -9 dBFS as a level.
QList<qint16> tone(int rate, int ms)
{
    // The length is rate times duration: 16,000 Hz for 1,500 ms gives 24,000 samples, and 48,000
    // Hz gives 72,000.
    QList<qint16> samples(qsizetype(rate) * ms / 1000);
    // A sine's RMS is its peak divided by the square root of 2: 16,384 becomes about 11,585, which
    // is 0.354 of 32,768 and so about -9 dB.
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = qint16(16'384 * std::sin(2 * M_PI * 440 * double(i) / rate));
    return samples;
}

// What a player gets out of a note file: its samples at one rate and their level.
struct Heard {
    // The -1 and the infinitely low level stay in place when decoding fails or takes too long, so
    // the callers' lower bounds fail instead of passing on a partial result.
    qint64 samples = -1;
    double dbfs = -std::numeric_limits<double>::infinity();
};

// Decodes through Qt Multimedia, as the note's player will.
Heard hear(const QString &path, int rate)
{
    Heard heard;
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    QAudioDecoder decoder;
    decoder.setAudioFormat(format);
    decoder.setSource(QUrl::fromLocalFile(path));
    QList<qint16> all;
    bool failed = false;
    // The lambda writes to locals by reference. That works because the decoder is a local declared
    // after heard and before the loop that waits, and no buffer is handled once this function has
    // returned.
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &decoder, [&] {
        const QAudioBuffer buffer = decoder.read();
        // The format set above is a request. If a buffer came in another rate, channel count or
        // sample type, the sample count would mean something else, so the whole result is dropped.
        if (buffer.format().sampleFormat() != QAudioFormat::Int16 ||
            buffer.format().channelCount() != 1 || buffer.format().sampleRate() != rate) {
            failed = true;
            return;
        }
        all.append(QList<qint16>(buffer.constData<qint16>(),
                                 buffer.constData<qint16>() + buffer.sampleCount()));
    });
    // Both spies are attached before start(), so that a decoder that finishes or fails early is
    // still noticed.
    QSignalSpy finished(&decoder, &QAudioDecoder::finished);
    QSignalSpy errors(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error));
    decoder.start();
    // Waits up to 100 × 50 ms, or 5 seconds. qWait() runs the event loop, which the decoder needs
    // to deliver its buffers.
    for (int i = 0; i < 100 && finished.isEmpty() && errors.isEmpty(); ++i)
        QTest::qWait(50);
    if (!finished.isEmpty() && errors.isEmpty() && !failed) {
        heard.samples = all.size();
        heard.dbfs = dbfsOf(all.constData(), all.size());
    }
    return heard;
}

} // namespace

// The notes' rules as tables, and the recorder through its states over fake devices and a
// clock the test moves: short holds, release and cancel while starting, failures, the limits,
// locking and sliding away, and files never left behind.
class TestNoteRecorder : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test row. The mode is remembered across recorders, and lockingAndLimits()
    // leaves it at video, so without this the result of a test would depend on which ran before
    // it.
    void init() { NoteRecorder::setRememberedMode(NoteMode::voice); }

    // Between the ends the level is linear: -50 dBFS is 0, 0 dBFS is 1, and -25 gives 0.5. The
    // result is held between 0.05 and 1, so silence still shows a small bar.
    void levels_data()
    {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("level");
        QTest::newRow("silence") << -std::numeric_limits<double>::infinity() << 0.05;
        // Comparisons with NaN are false, so a plain clamp would hand it on; the row pins that it
        // is treated as silence.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.05;
        QTest::newRow("below the floor") << -60.0 << 0.05;
        QTest::newRow("floor") << -50.0 << 0.05;
        QTest::newRow("half") << -25.0 << 0.5;
        QTest::newRow("full scale") << 0.0 << 1.0;
        QTest::newRow("clipping") << 6.0 << 1.0;
    }
    void levels()
    {
        QFETCH(double, dbfs);
        QFETCH(double, level);
        QCOMPARE(levelFromDbfs(dbfs), level);
    }

    // A lock wins over the elapsed time, a start in progress postpones the decision, and otherwise
    // 0.7 s separates a slip from a note. The two µs rows pin that edge: 700,000 already counts as
    // long enough.
    void releaseAndDrag_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<RecState>("state");
        QTest::addColumn<qint64>("elapsedUs");
        QTest::addColumn<ReleaseStep>("step");
        QTest::newRow("locked") << true << RecState::recording << qint64(5'000'000)
                                << ReleaseStep::nothing;
        QTest::newRow("starting") << false << RecState::starting << qint64(0)
                                  << ReleaseStep::pending;
        QTest::newRow("699 999 µs")
            << false << RecState::recording << qint64(699'999) << ReleaseStep::tooShort;
        QTest::newRow("700 000 µs")
            << false << RecState::recording << qint64(700'000) << ReleaseStep::finish;
        QTest::newRow("idle") << false << RecState::idle << qint64(0) << ReleaseStep::nothing;
    }
    void releaseAndDrag()
    {
        QFETCH(bool, locked);
        QFETCH(RecState, state);
        QFETCH(qint64, elapsedUs);
        QFETCH(ReleaseStep, step);
        QCOMPARE(releaseStep(locked, state, elapsedUs), step);

        // These checks do not depend on the row. Both thresholds are strict: 121 to the left
        // cancels and 120 does not, 81 upwards locks and 80 does not. Locking also puts the button
        // back, hence the zero offset.
        QVERIFY(dragStep({-121, 0}).cancel);
        QVERIFY(!dragStep({-120, 0}).cancel);
        QVERIFY(dragStep({-10, -81}).lock);
        QCOMPARE(dragStep({-10, -81}).offset, QPointF());
        QCOMPARE(dragStep({50, 30}).offset, QPointF()); // right and down do not count
        QVERIFY(!dragStep({300, -80}).lock);
    }

    void texts()
    {
        QCOMPARE(recordingTime(RecState::starting, 0), QStringLiteral("Подготовка…"));
        // Tenths are cut off, not rounded: 7,450 ms is 7 s and 450 ms, shown as 4 tenths.
        QCOMPARE(recordingTime(RecState::recording, 7'450), QStringLiteral("0:07,4"));
        QCOMPARE(recordingTime(RecState::recording, 75'000), QStringLiteral("1:15,0"));
        QCOMPARE(recordTooltip(NoteMode::voice, RecState::idle, false),
                 QStringLiteral("Удерживайте — записать голосовое. Нажмите — кружок"));
        QCOMPARE(recordTooltip(NoteMode::video, RecState::idle, false),
                 QStringLiteral("Удерживайте — записать кружок. Нажмите — голосовое"));
        QCOMPARE(recordTooltip(NoteMode::voice, RecState::recording, true),
                 QStringLiteral("Отправить (Enter)"));
        QCOMPARE(recordTooltip(NoteMode::voice, RecState::recording, false), QString());
        // An error of 130 characters is cut to 120 and gets an ellipsis, so a long device message
        // cannot fill the screen.
        const QString longError(130, u'ж');
        QCOMPARE(startFailure(NoteMode::voice, longError),
                 QStringLiteral("Не удалось включить микрофон: ") + QString(120, u'ж') + u'…');
        QCOMPARE(recordingFileName(5, false), QStringLiteral("orvell_rec_5.wav"));
    }

    void waveform()
    {
        // No data: 48 equal bars.
        const WaveBars none = waveBars({}, 320);
        QCOMPARE(none.values, QList<int>(48, 40));
        // 48 bars have 47 gaps of 2 px between them, so 320 px leave 226 px for the bars, about
        // 4.7 px each.
        QCOMPARE(none.barWidth, (320 - 2 * 47) / 48.0);
        // More values than fit: resampled, each bar the loudest it covers, never overflowing.
        QByteArray many(300, char(10));
        // As a signed char this byte is -1, so the bars have to read the bytes as unsigned. It is
        // also the one loud value among 300, which an average over its neighbours would hide.
        many[299] = char(255);
        const WaveBars fitted = waveBars(many, 100);
        // 29 bars with 28 gaps of 2 px leave 44 of the 100 px, about 1.5 px a bar. Each bar then
        // stands for roughly ten of the 300 values.
        QCOMPARE(fitted.values.size(), 29);
        QCOMPARE(fitted.values.last(), 255);
        QVERIFY(fitted.values.size() * fitted.barWidth + (fitted.values.size() - 1) * 2 <=
                100.0001);
        // A value of 10 out of 255 would be 1.2 px of 30 and is raised to 3, while 255 fills the
        // full height.
        QCOMPARE(fitted.barHeight(0, 30), 3.0); // the 3 px floor
        QCOMPARE(fitted.barHeight(28, 30), 30.0);
        // Played: a bar whose centre is at or before the played fraction.
        const WaveBars four = waveBars(QByteArray(4, char(100)), 200);
        // With four bars the first centre lies about an eighth of the way along and the second
        // near 0.375, so 0.3 has not reached the second.
        QVERIFY(four.played(0, 0.125));
        QVERIFY(!four.played(1, 0.3));
        // A duration of zero must give 0, not a division by zero.
        QCOMPARE(playedFraction(500, 0), 0.0);
        // 50 of 200 px is a quarter of 10,001 ms, 2,500.25, cut to 2,500. The next two lines hold
        // clicks outside the bar to the start and the end.
        QCOMPARE(seekTarget(50, 200, 10'001), qint64(2500));
        QCOMPARE(seekTarget(-5, 200, 10'000), qint64(0));
        QCOMPARE(seekTarget(250, 200, 10'000), qint64(10'000));
        // Live levels: the newest at the right end.
        QCOMPARE(liveBars({0.3, 0.9}, 19), (QList<double>{0.05, 0.3, 0.9}));
        // Four levels where two fit: the oldest drop out at the left. In the case above, three fit
        // and two exist, so the left is padded with the 0.05 floor.
        QCOMPARE(liveBars({0.1, 0.2, 0.3, 0.4}, 10), (QList<double>{0.3, 0.4}));
    }

    // The files voice notes are written to: every sample handed in comes back out of a decoder,
    // at its level, and the length is what was written.
    void voiceFiles_data()
    {
        QTest::addColumn<bool>("aac");
        QTest::addColumn<int>("rate");
        QTest::newRow("wav") << false << 16'000;
        QTest::newRow("aac") << true << 48'000;
    }
    void voiceFiles()
    {
        QFETCH(bool, aac);
        QFETCH(int, rate);
        // Encoders depend on the platform, so this row is skipped where none exists while the WAV
        // row still runs.
        if (aac && !aacEncoderAvailable())
            QSKIP("no AAC encoder here");
        QTemporaryDir dir;
        const QString path = dir.filePath(recordingFileName(1, aac));
        const QList<qint16> samples = tone(rate, 1'500);
        std::unique_ptr<VoiceFile> file = aac ? openAacFile(path, rate) : openWavFile(path, rate);
        // In the uneven pieces a microphone delivers.
        for (qsizetype at = 0; at < samples.size(); at += 777)
            file->write(samples.constData() + at, std::min<qsizetype>(777, samples.size() - at));
        // The last piece is a short one: 24,000 samples are 30 pieces of 777 and one of 690, and
        // the count has to include it.
        QCOMPARE(file->samples(), samples.size());
        QCOMPARE(file->durationMs(), 1'500);
        QVERIFY(QCoro::waitFor(file->finish()));
        // The writer is destroyed before the file is read, so the checks see what remains once
        // nothing holds it open.
        file.reset();

        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        if (aac) {
            // An MP4 file starts with a box: four bytes of size, then the type, which is ftyp for
            // the first one.
            QCOMPARE(bytes.mid(4, 4), QByteArray("ftyp"));
        } else {
            // A plain WAV header takes 44 bytes, followed by two bytes a sample: 48,044 bytes for
            // 24,000 samples. The sizes at offsets 4 and 40 depend on the final length, 48,036 and
            // 48,000 here, so they are right only if the writer knows the total in the end.
            QCOMPARE(bytes.size(), 44 + samples.size() * 2);
            QCOMPARE(bytes.left(4), QByteArray("RIFF"));
            QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
            QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24), quint32(rate));
            QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40),
                     quint32(samples.size() * 2));
            // Sample 100 lies 2.75 periods into the 440 Hz tone at 16,000 Hz, at the trough near
            // -16,384, so a wrong sign or byte order would show.
            QCOMPARE(qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * 100), samples[100]);
        }
        const Heard heard = hear(path, rate);
        // An AAC encoder works in frames of 1,024 samples: the last one may be padded.
        QVERIFY2(heard.samples >= samples.size() && heard.samples <= samples.size() + 2'048,
                 qPrintable(QString::number(heard.samples)));
        // A matching length could still be silence or badly scaled sound, so the level has to
        // agree within 1 dB as well.
        QVERIFY2(std::abs(heard.dbfs - dbfsOf(samples.constData(), samples.size())) < 1.0,
                 qPrintable(QString::number(heard.dbfs)));
    }

    // A file nothing reached, or one that cannot be created, is no note.
    void voiceFileFailures_data()
    {
        QTest::addColumn<bool>("aac");
        QTest::newRow("wav") << false;
        QTest::newRow("aac") << true;
    }
    void voiceFileFailures()
    {
        QFETCH(bool, aac);
        if (aac && !aacEncoderAvailable())
            QSKIP("no AAC encoder here");
        QTemporaryDir dir;
        const auto open = [aac](const QString &path) {
            return aac ? openAacFile(path, 48'000) : openWavFile(path, 48'000);
        };
        std::unique_ptr<VoiceFile> empty = open(dir.filePath(QStringLiteral("empty")));
        // Opening works and nothing is written, so finish() has to report false rather than hand
        // over a file without sound.
        QVERIFY(!QCoro::waitFor(empty->finish()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 open(dir.filePath(QStringLiteral("missing/folder/note"))));
    }

    void voiceNote_data()
    {
        QTest::addColumn<bool>("aac");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("AAC") << true << ".m4a";
        // Without an AAC encoder the file stays a WAV file and says so.
        QTest::newRow("WAV") << false << ".wav";
    }
    void voiceNote()
    {
        QFETCH(bool, aac);
        QFETCH(QString, suffix);
        Rig rig;
        rig.aac = aac;
        NoteRecorder recorder(rig.devices());
        QSignalSpy notes(&recorder, &NoteRecorder::noteReady);
        recorder.start();
        // The gate is open, so the whole start has run by the time start() returns.
        QCOMPARE(recorder.state(), RecState::recording);
        rig.nowUs = 1'500'000;
        recorder.tick();
        QCOMPARE(recorder.elapsedUs(), 1'500'000);
        // At 1.5 s the hold is past the 0.7 s minimum, so letting go sends the note. The state is
        // idle at once, while the note itself may follow later, which is why it is waited for.
        recorder.release();
        QCOMPARE(recorder.state(), RecState::idle);
        QTRY_COMPARE(notes.size(), 1);
        const QString file = notes.at(0).at(0).toString();
        QVERIFY(file.endsWith(suffix));
        QVERIFY(QFileInfo(file).fileName().startsWith(QLatin1String("orvell_rec_")));
        QCOMPARE(notes.at(0).at(1).value<NoteMode>(), NoteMode::voice);
    }

    // The real microphone (a sound server's test tone where one runs): the samples feed both the
    // level reports and the file, which decodes to the tone; a recording dropped when the screen
    // goes away leaves nothing behind.
    void realMicrophone()
    {
        NoteDevices devices = qtNoteDevices();
        // This source is created just to ask for permission and is dropped again; the recorder
        // makes its own.
        if (!devices.voice()->permitted())
            QSKIP("no microphone here");
        QTemporaryDir dir;
        devices.tempDir = dir.path();
        NoteRecorder recorder(devices);
        QSignalSpy notes(&recorder, &NoteRecorder::noteReady);
        QSignalSpy messages(&recorder, &NoteRecorder::message);
        recorder.start();
        QTRY_COMPARE(recorder.state(), RecState::recording);
        // A sound server's test tone arrives in blocks of two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.levels().isEmpty(), 5'000);
        QVERIFY(recorder.levels().last() > 0.05);
        recorder.finish();
        QTRY_COMPARE_WITH_TIMEOUT(notes.size(), 1, 5'000);
        QCOMPARE(messages.size(), 0);
        const QString file = notes.at(0).at(0).toString();
        QVERIFY(
            file.endsWith(aacEncoderAvailable() ? QLatin1String(".m4a") : QLatin1String(".wav")));
        // Decoded at 16,000 Hz, so 16,000 samples mean at least one second of sound reached the
        // file.
        const Heard heard = hear(file, 16'000);
        QVERIFY2(heard.samples >= 16'000, qPrintable(QString::number(heard.samples)));
        QVERIFY2(heard.dbfs > -40, qPrintable(QString::number(heard.dbfs)));
        // The finished note is removed so that the folder is empty before the second recording,
        // whose cleanup is judged by the folder being empty.
        QFile::remove(file);

        recorder.start();
        QTRY_COMPARE(recorder.state(), RecState::recording);
        QTest::qWait(300);
        recorder.dispose();
        QTRY_VERIFY(QDir(dir.path()).isEmpty());
        // The folder is checked a second time after a pause, since a device that is still shutting
        // down could create or finish its file late.
        QTest::qWait(200);
        QVERIFY(QDir(dir.path()).isEmpty());
        QCOMPARE(notes.size(), 1);
    }

    void shortHoldsAndCancels()
    {
        Rig rig;
        NoteRecorder recorder(rig.devices());
        QSignalSpy notes(&recorder, &NoteRecorder::noteReady);
        QSignalSpy messages(&recorder, &NoteRecorder::message);

        // Held for half a second: nothing is sent, the hint shows, the file goes.
        recorder.start();
        // Adds to the clock instead of setting it: the hold is measured from the start of this
        // recording, not from zero.
        rig.nowUs += 500'000;
        recorder.release();
        QCOMPARE(messages.takeFirst().at(0).toString(),
                 QStringLiteral("Удерживайте кнопку, чтобы записать голосовое"));
        QTRY_VERIFY(!rig.anyFileLeft());

        // Released before the microphone was ready: started, then released at once.
        rig.starting.hold = true;
        recorder.start();
        QCOMPARE(recorder.state(), RecState::starting);
        // The release cannot be decided yet, so it is kept as pending. When the gate opens the
        // clock has not moved, so the hold counts as 0 µs and the same hint appears.
        recorder.release();
        rig.starting.open();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(recorder.state(), RecState::idle);
        QTRY_VERIFY(!rig.anyFileLeft());

        // Cancelled while starting: the start finds out and throws its recording away.
        rig.starting.hold = true;
        recorder.start();
        // The state is idle at once although the start is still waiting at the gate, with its file
        // already created. That file can go once the gate opens.
        recorder.cancel();
        QCOMPARE(recorder.state(), RecState::idle);
        rig.starting.open();
        QTRY_VERIFY(!rig.anyFileLeft());

        // Slid left past 120: cancelled and deleted; right does nothing.
        recorder.start();
        recorder.drag({40, 0});
        QCOMPARE(recorder.state(), RecState::recording);
        recorder.drag({-121, 0});
        QCOMPARE(recorder.state(), RecState::idle);
        QTRY_VERIFY(!rig.anyFileLeft());
        QCOMPARE(notes.size(), 0);
        // This is the hint from the early release, which was waited for but not taken out. The two
        // cancels added no message.
        QCOMPARE(messages.size(), 1);
    }

    void lockingAndLimits()
    {
        Rig rig;
        NoteRecorder recorder(rig.devices());
        QSignalSpy notes(&recorder, &NoteRecorder::noteReady);
        recorder.start();
        recorder.drag({-10, -81});
        QVERIFY(recorder.locked());
        QCOMPARE(recorder.dragOffset(), QPointF());
        recorder.release(); // hands-free: letting go changes nothing
        QCOMPARE(recorder.state(), RecState::recording);
        recorder.drag({-200, 0}); // ignored once locked
        QCOMPARE(recorder.state(), RecState::recording);
        // 0.1 s before the limit nothing happens; at exactly 300 s the tick ends the recording,
        // locked or not, and the lock is cleared with it.
        rig.nowUs = 299'900'000;
        recorder.tick();
        QCOMPARE(recorder.state(), RecState::recording);
        rig.nowUs = 300'000'000;
        recorder.tick(); // the voice limit sends it
        QCOMPARE(recorder.state(), RecState::idle);
        QVERIFY(!recorder.locked());
        QTRY_COMPARE(notes.size(), 1);

        // A video note stops at 60 s, and the mode is remembered for new recorders.
        recorder.toggleMode();
        QCOMPARE(recorder.mode(), NoteMode::video);
        NoteRecorder second(rig.devices());
        QCOMPARE(second.mode(), NoteMode::video);
        QSignalSpy videoNotes(&second, &NoteRecorder::noteReady);
        QSignalSpy changes(&second, &NoteRecorder::changed);
        // The clock already stands at 300 s, so the limit of 60 s has to count from the start of
        // this recording; otherwise the first tick would be far past it.
        const qint64 begin = rig.nowUs;
        second.start();
        QVERIFY(second.cameraReady());
        QVERIFY(changes.size() >= 3); // starting, camera ready, recording
        second.toggleMode();          // not while recording
        QCOMPARE(second.mode(), NoteMode::video);
        rig.nowUs = begin + 60'000'000;
        second.tick();
        QTRY_COMPARE(videoNotes.size(), 1);
        QCOMPARE(videoNotes.at(0).at(1).value<NoteMode>(), NoteMode::video);
    }

    void failures()
    {
        Rig rig;
        // Permission is refused before a file is opened, and the reason in the message comes from
        // the recorder, not from the fake.
        rig.permitted = false;
        NoteRecorder recorder(rig.devices());
        QSignalSpy messages(&recorder, &NoteRecorder::message);
        recorder.start();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.takeFirst().at(0).toString(),
                 QStringLiteral("Не удалось включить микрофон: нет доступа к микрофону"));
        QCOMPARE(recorder.state(), RecState::idle);

        // A microphone that fails after opening its file leaves no file behind.
        rig.permitted = true;
        rig.failure = QStringLiteral("устройство занято");
        recorder.start();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.takeFirst().at(0).toString(),
                 QStringLiteral("Не удалось включить микрофон: устройство занято"));
        // Checked without waiting: by the time the failure is reported, the file has to be gone.
        QVERIFY(!rig.anyFileLeft());

        rig.failure.reset();
        rig.cameraMissing = true;
        // Switches to video for the camera failure; the second toggle below returns to voice,
        // where loseFile has its effect.
        recorder.toggleMode();
        recorder.start();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.takeFirst().at(0).toString(),
                 QStringLiteral("Не удалось включить камеру: камера не найдена"));

        // The recording vanished on the way out.
        recorder.toggleMode();
        rig.loseFile = true;
        recorder.start();
        rig.nowUs += 2'000'000;
        // The recording is long enough at 2 s, but stop() returns no path, so a message has to
        // take the place of the note.
        recorder.finish();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("Запись не сохранилась"));
    }

    void disposedWhileRecording()
    {
        Rig rig;
        // Held by pointer so that the test can destroy the recorder before its last check; the
        // spies keep their records after that.
        auto recorder = std::make_unique<NoteRecorder>(rig.devices());
        QSignalSpy notes(recorder.get(), &NoteRecorder::noteReady);
        QSignalSpy changes(recorder.get(), &NoteRecorder::changed);
        recorder->start();
        rig.nowUs = 3'000'000;
        changes.clear();
        recorder->dispose();
        QCOMPARE(changes.size(), 1); // the cancel, then silence
        // Once disposed, the recorder ignores a new start and stays idle, so a late gesture cannot
        // switch the microphone on again.
        recorder->start();
        QCOMPARE(recorder->state(), RecState::idle);
        QTRY_VERIFY(!rig.anyFileLeft());
        recorder.reset();
        QCOMPARE(notes.size(), 0);
    }
};

// No window is needed, but waits, timers and awaited signals need the event loop of the
// application object this creates. The .moc file follows because classes with Q_OBJECT are defined
// in this source file.
QTEST_GUILESS_MAIN(TestNoteRecorder)
#include "tst_note_recorder.moc"
