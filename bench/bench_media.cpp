// Calls through the loopback media server, with the real engine.
//
// latency: two rooms in this process; the sender's tone is unmuted and the receiver's decoded
//   output (raw samples written into a pipe by its speaker) is watched for the onset. Mouth to
//   ear minus the sound card: capture buffer, encoder, network, server, jitter buffer, decoder.
// cpu: the server in this process, each participant a child process of this program
//   (`bench_media --client <identity> <url> <audio|video>`); four publish a tone and one of
//   them also a 720p camera picture. Each child's CPU time over a window, per participant.

#include "rtc/rtc_engine.h"
#include "sfu/sfu_media.h"
#include "sfu/sfu_server.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <unistd.h>

using namespace orvell::media;
using namespace orvell::media::rtc;
using namespace std::chrono_literals;

namespace {

const QString kRoom = QStringLiteral("bench");

std::optional<devserver::sfu::Admission> admit(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    return devserver::sfu::Admission{parts[0], parts[0], parts[1]};
}

MediaSources sources(int frequency, QString speaker)
{
    MediaSources s;
    s.microphone = [frequency](const AudioCapture &, const std::optional<QString> &) {
        return QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 "
                              "samplesperbuffer=480 freq=%1")
            .arg(frequency);
    };
    s.camera = [](const VideoCapture &) {
        return QStringLiteral("videotestsrc is-live=true pattern=ball");
    };
    s.screen = [](const QString &, const VideoCapture &) { return QString(); };
    s.speaker = [speaker](const std::optional<QString> &) { return speaker; };
    return s;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

template <typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Runs the event loop for a while without spinning: the CPU figures include this process.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Server {
    devserver::sfu::Media media;
    devserver::sfu::Server signal{admit, media.hooks()};
    Server()
    {
        media.attach(&signal);
        signal.listen();
    }
    QString url() const { return signal.url().toString(); }
};

std::unique_ptr<RtcRoom> join(RtcEngine &engine, const QString &url, const QString &identity)
{
    std::unique_ptr<Room> room = engine.createRoom(RoomOptions{});
    std::unique_ptr<RtcRoom> rtc(static_cast<RtcRoom *>(room.release()));
    await(rtc->connectTo(url, identity + QLatin1Char(':') + kRoom));
    return rtc;
}

// Reads 16-bit mono samples from the pipe and notes, in the steady clock's nanoseconds, when a
// block first goes loud after having been quiet.
struct OnsetWatcher {
    int readEnd = -1;
    std::atomic<qint64> onsetNs{0};
    std::atomic<bool> stop{false};
    QThread *thread = nullptr;

    void start()
    {
        thread = QThread::create([this] {
            std::vector<qint16> block(240); // 5 ms
            bool quiet = true;
            while (!stop) {
                const ssize_t got = ::read(readEnd, block.data(), block.size() * 2);
                if (got <= 0)
                    break;
                double sum = 0;
                const ssize_t samples = got / 2;
                for (ssize_t i = 0; i < samples; ++i)
                    sum += double(block[size_t(i)]) * block[size_t(i)];
                const double rms = std::sqrt(sum / double(std::max<ssize_t>(samples, 1)));
                const bool loud = rms > 1500; // the tone at half volume is about 11,000
                if (loud && quiet && onsetNs == 0)
                    onsetNs = std::chrono::steady_clock::now().time_since_epoch().count();
                if (rms < 300)
                    quiet = true;
                else if (loud)
                    quiet = false;
            }
        });
        thread->start();
    }
};

int latency(int trials)
{
    Server server;
    int fds[2];
    if (::pipe(fds) != 0)
        return 1;
    OnsetWatcher watcher;
    watcher.readEnd = fds[0];
    watcher.start();
    const QString speaker = QStringLiteral("audioconvert ! audioresample ! "
                                           "audio/x-raw,format=S16LE,channels=1,rate=48000 ! "
                                           "fdsink fd=%1 sync=true async=false")
                                .arg(fds[1]);
    RtcEngine sendingEngine(sources(1000, QStringLiteral("fakesink sync=false async=false")));
    RtcEngine receivingEngine(sources(500, speaker));
    auto sender = join(sendingEngine, server.url(), QStringLiteral("speaker"));
    auto receiver = join(receivingEngine, server.url(), QStringLiteral("listener"));
    await(sender->localParticipant()->publishMicrophone({}, {}));
    await(sender->localParticipant()->setMicrophoneEnabled(false));
    waitMs(3000);

    QList<double> results;
    for (int i = 0; i < trials; ++i) {
        await(sender->localParticipant()->setMicrophoneEnabled(false));
        waitMs(1200);
        watcher.onsetNs = 0;
        const qint64 start = std::chrono::steady_clock::now().time_since_epoch().count();
        await(sender->localParticipant()->setMicrophoneEnabled(true));
        QElapsedTimer limit;
        limit.start();
        while (watcher.onsetNs == 0 && limit.elapsed() < 2000)
            waitMs(1);
        if (watcher.onsetNs == 0) {
            std::printf("trial %d: no onset within 2 s\n", i + 1);
            continue;
        }
        const double ms = double(watcher.onsetNs - start) / 1e6;
        results << ms;
        std::printf("trial %d: %.1f ms\n", i + 1, ms);
    }
    std::printf(
        "mouth-to-ear latency (no sound card), median of %lld: %.1f ms; min %.1f, max %.1f\n",
        static_cast<long long>(results.size()), median(results),
        results.isEmpty() ? 0.0 : *std::min_element(results.begin(), results.end()),
        results.isEmpty() ? 0.0 : *std::max_element(results.begin(), results.end()));
    watcher.stop = true;
    sender.reset();
    receiver.reset();
    ::close(fds[1]);
    watcher.thread->wait(2000);
    ::close(fds[0]);
    return results.isEmpty() ? 1 : 0;
}

// One participant of the CPU run: joins, publishes, listens through a sink that discards.
int client(const QString &identity, const QString &url, bool video)
{
    RtcEngine engine(sources(300 + int(qHash(identity) % 500),
                             QStringLiteral("fakesink sync=false async=false")));
    auto room = join(engine, url, identity);
    await(room->localParticipant()->publishMicrophone({}, {}));
    if (video) {
        VideoCapture capture;
        capture.width = 1280;
        capture.height = 720;
        capture.fps = 30;
        capture.maxBitrate = 1'700'000;
        await(room->localParticipant()->setCameraEnabled(true, capture));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

double cpuSeconds(qint64 pid)
{
    // /proc files report no size, so they are read with plain stdio.
    const QByteArray path = QStringLiteral("/proc/%1/stat").arg(pid).toLocal8Bit();
    FILE *file = std::fopen(path.constData(), "r");
    if (!file)
        return 0;
    char buffer[1024] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    const QByteArray line(buffer, qsizetype(got));
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    const double ticks = double(fields.value(11).toLongLong() + fields.value(12).toLongLong());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

int cpu(int windowSeconds)
{
    Server server;
    QList<QProcess *> children;
    const QStringList names{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3"),
                            QStringLiteral("p4")};
    for (const QString &name : names) {
        auto *child = new QProcess;
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--client"), name, server.url(),
                      name == names.first() ? QStringLiteral("video") : QStringLiteral("audio")});
        children << child;
    }
    for (QProcess *child : std::as_const(children)) {
        QElapsedTimer limit;
        limit.start();
        while (!child->canReadLine() && limit.elapsed() < 20'000)
            waitMs(50); // the server in this process must keep answering
    }
    waitMs(3000); // everyone subscribed and steady
    QList<double> before;
    for (QProcess *child : std::as_const(children))
        before << cpuSeconds(child->processId());
    const double serverBefore = cpuSeconds(QCoreApplication::applicationPid());
    QElapsedTimer wall;
    wall.start();
    waitMs(windowSeconds * 1000);
    const double seconds = double(wall.elapsed()) / 1000.0;
    QList<double> audioOnly;
    for (int i = 0; i < children.size(); ++i) {
        const double share = (cpuSeconds(children[i]->processId()) - before[i]) / seconds * 100;
        std::printf("%s (%s): %.1f %% of one core\n", qPrintable(names[i]),
                    i == 0 ? "audio + 720p camera" : "audio", share);
        if (i > 0)
            audioOnly << share;
    }
    const double serverShare =
        (cpuSeconds(QCoreApplication::applicationPid()) - serverBefore) / seconds * 100;
    std::printf("audio participants, median: %.1f %% of one core; media server: %.1f %%\n",
                median(audioOnly), serverShare);
    for (QProcess *child : std::as_const(children)) {
        child->kill();
        child->waitForFinished(3000);
        delete child;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // X11 capture is not used here; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--client"))
        return client(args.value(2), args.value(3), args.value(4) == QLatin1String("video"));
    if (!devserver::sfu::Media::available()) {
        std::printf("GStreamer's WebRTC elements are missing\n");
        return 1;
    }
    const QString what = args.value(1, QStringLiteral("all"));
    int failed = 0;
    if (what == QLatin1String("latency") || what == QLatin1String("all"))
        failed |= latency(args.value(2).toInt() > 0 ? args.value(2).toInt() : 15);
    if (what == QLatin1String("cpu") || what == QLatin1String("all"))
        failed |= cpu(
            args.value(2).toInt() > 0 && what == QLatin1String("cpu") ? args.value(2).toInt() : 10);
    return failed;
}
