/*
 * Runs the local chat service as one process: it reads the options, checks them, fills the
 * in-memory store and listens until the event loop ends. One DevServer holds the state that the
 * later steps share: the voice URL and secret, the optional routes and the store being seeded. If
 * built in, a media server is started next from that voice secret and may hand its own address
 * back as the voice URL. The main port opens last, so the first client finds data, routes and
 * voice settings in place. Bad options end the run with 2, a main port that cannot be opened with
 * 1.
 */
#include "dev_demo.h"
#include "dev_downloads.h"
#include "dev_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <memory>

#ifdef ORVELL_DEVSERVER_SFU
#include "sfu/sfu_server.h"
#ifdef ORVELL_SFU_MEDIA
#include "sfu/sfu_media.h"
#endif
#endif

#ifndef ORVELL_DEVSERVER_PORT
// The build can define another port; this value applies only when it does not.
#define ORVELL_DEVSERVER_PORT 8470
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvell-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local chat service for Orvell development, demos and tests."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                  QStringLiteral("port"), QString::number(ORVELL_DEVSERVER_PORT));
    const QCommandLineOption generate(
        QStringLiteral("generate"),
        QStringLiteral("Also build the large \"bench\" account (100 servers, 200,000 messages)."));
    const QCommandLineOption password(QStringLiteral("demo-password"),
                                      QStringLiteral("Password of every demo account."),
                                      QStringLiteral("password"), QStringLiteral("orvell"));
    const QCommandLineOption noDemo(QStringLiteral("no-demo"),
                                    QStringLiteral("Start empty, without the demo accounts."));
    const QCommandLineOption control(
        QStringLiteral("control"),
        QStringLiteral("Accept test hooks under /_control/ (faults, revoked sessions, frames), "
                       "as JSON requests from this machine only."));
    // Used as it stands unless the built-in media server listens and this option was not given;
    // that server's own address then replaces it.
    const QCommandLineOption voiceUrl(QStringLiteral("voice-url"),
                                      QStringLiteral("Media server address handed out with "
                                                     "voice tokens."),
                                      QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:7880"));
    const QCommandLineOption voicePort(
        QStringLiteral("voice-port"),
        QStringLiteral("Port of the built-in media server on 127.0.0.1 (0: any free port)."),
        QStringLiteral("port"), QStringLiteral("7880"));
    const QCommandLineOption voiceSecret(
        QStringLiteral("voice-secret"),
        QStringLiteral("Secret voice tokens are signed with (else $ORVELL_VOICE_SECRET, else "
                       "random per run)."),
        QStringLiteral("secret"));
    const QCommandLineOption noVoice(QStringLiteral("no-voice"),
                                     QStringLiteral("Do not start the built-in media server."));
    const QCommandLineOption downloads(
        QStringLiteral("downloads"),
        QStringLiteral("Serve the update manifest (latest.json) and installers of this folder "
                       "under /download/."),
        QStringLiteral("folder"));
    parser.addOptions({host, port, generate, password, noDemo, control, voiceUrl, voicePort,
                       voiceSecret, noVoice, downloads});
    // Exits by itself on --help or an unknown option, so nothing below runs then. It does not
    // judge values, hence the checks that follow.
    parser.process(app);

    QTextStream err(stderr);
    // Takes numeric addresses only: a host name such as "localhost" gives a null address and is
    // refused below.
    const QHostAddress address(parser.value(host));
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    // "abc" and "-1" fail to parse, while 70000 parses and needs the range test: cast to 16 bits
    // it would turn into 4464.
    if (address.isNull() || !portOk || portNumber > 65535) {
        err << "orvell-devserver: bad --host or --port\n";
        return 2;
    }

    bool voicePortOk = false;
    // Checked even with --no-voice, so a bad value ends the run either way.
    const uint voicePortNumber = parser.value(voicePort).toUInt(&voicePortOk);
    if (!voicePortOk || voicePortNumber > 65535) {
        err << "orvell-devserver: bad --voice-port\n";
        return 2;
    }

    devserver::DevServer server;
    // URL and secret are settled before the media server is built, because its token verifier is
    // given the secret at that moment.
    server.setVoiceUrl(parser.value(voiceUrl));
    if (parser.isSet(voiceSecret))
        server.setVoiceSecret(parser.value(voiceSecret).toUtf8());
    else if (const QByteArray env = qgetenv("ORVELL_VOICE_SECRET"); !env.isEmpty())
        server.setVoiceSecret(env);
    server.setRecordRequests(false); // nobody reads them here
    if (parser.isSet(downloads)) {
        const QString folder = parser.value(downloads);
        if (!QFileInfo(folder).isDir()) {
            err << "orvell-devserver: --downloads: no such folder: " << folder << '\n';
            return 2;
        }
        devserver::addDownloadRoutes(server, folder);
    }
    if (parser.isSet(control)) {
        server.enableControl();
        if (!address.isLoopback())
            err << "orvell-devserver: warning: --control on a non-loopback address\n";
    }
    // Measures seeding, media server start and opening the main port, not option parsing.
    QElapsedTimer timer;
    timer.start();
    if (!parser.isSet(noDemo))
        devserver::seedDemo(server.store(), parser.value(password));
    // Independent of the demo data: --no-demo with --generate seeds the generated set alone.
    if (parser.isSet(generate))
        devserver::seedGenerated(server.store(), parser.value(password));
#ifdef ORVELL_DEVSERVER_SFU
    // The media server voice tokens admit to. An explicit --voice-url still starts it (say, behind
    // a proxy that forwards there); --no-voice leaves voice to whatever that URL names.
    std::unique_ptr<QObject> media;
    // Declared after the relay, so it is destroyed first, while the relay whose hooks it was given
    // still exists.
    std::unique_ptr<devserver::sfu::Server> sfu;
    if (!parser.isSet(noVoice)) {
        devserver::sfu::MediaHooks hooks;
#ifdef ORVELL_SFU_MEDIA
        if (devserver::sfu::Media::available()) {
            auto relay = std::make_unique<devserver::sfu::Media>();
            // Taken before the move, which leaves the local pointer null.
            hooks = relay->hooks();
            media = std::move(relay);
        }
#endif
        if (!media)
            err << "orvell-devserver: no GStreamer WebRTC here: the media server carries no "
                   "media\n";
        sfu = std::make_unique<devserver::sfu::Server>(
            devserver::sfu::roomTokenVerifier(server.voiceApiKey(), server.voiceSecret()), hooks);
#ifdef ORVELL_SFU_MEDIA
        // Server and relay need each other: the server is built with the relay's hooks, so the
        // relay can learn of the server only now. Without a relay the cast gives null and this is
        // skipped.
        if (auto *relay = qobject_cast<devserver::sfu::Media *>(media.get()))
            relay->attach(sfu.get());
#endif
        // The default port may be another instance's: any free one then does, as the URL handed
        // out follows it. A port asked for explicitly is kept or nothing.
        bool listening =
            sfu->listen(QHostAddress::LocalHost, static_cast<quint16>(voicePortNumber));
        // With 7880 taken, a plain start retries on port 0, where the system picks a free one; an
        // explicit --voice-port 7880 does not.
        if (!listening && !parser.isSet(voicePort) && voicePortNumber != 0)
            listening = sfu->listen(QHostAddress::LocalHost, 0);
        if (!listening) {
            // Not fatal, unlike a failure of the main port: the chat service still starts.
            err << "orvell-devserver: warning: the media server cannot listen on port "
                << voicePortNumber << "; voice is off\n";
            sfu.reset();
        } else if (!parser.isSet(voiceUrl)) {
            server.setVoiceUrl(sfu->url().toString());
        }
    }
#endif
    // The cast loses nothing, since larger numbers were refused above.
    const quint16 bound = server.start(address, static_cast<quint16>(portNumber));
    if (bound == 0) {
        err << "orvell-devserver: cannot listen on " << address.toString() << ':' << portNumber
            << '\n';
        return 1;
    }
    err << "orvell-devserver: " << server.store().users.size() << " accounts, "
        << server.store().channels.size() << " channels, ready in " << timer.elapsed() << " ms on "
        << server.baseUrl().toString() << (server.controlEnabled() ? " (control routes on)" : "")
        << ", voice at " << server.voiceUrl() << '\n';
    // The event loop below blocks, and buffered text could stay unseen until exit.
    err.flush();
    return QCoreApplication::exec();
}
