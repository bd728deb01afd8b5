#include "dev_demo.h"
#include "dev_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#ifndef ORVELL_DEVSERVER_PORT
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
    const QCommandLineOption voiceUrl(QStringLiteral("voice-url"),
                                      QStringLiteral("Media server address handed out with "
                                                     "voice tokens."),
                                      QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:7880"));
    parser.addOptions({host, port, generate, password, noDemo, control, voiceUrl});
    parser.process(app);

    QTextStream err(stderr);
    const QHostAddress address(parser.value(host));
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (address.isNull() || !portOk || portNumber > 65535) {
        err << "orvell-devserver: bad --host or --port\n";
        return 2;
    }

    devserver::DevServer server;
    server.setVoiceUrl(parser.value(voiceUrl));
    server.setRecordRequests(false); // nobody reads them here
    if (parser.isSet(control)) {
        server.enableControl();
        if (!address.isLoopback())
            err << "orvell-devserver: warning: --control on a non-loopback address\n";
    }
    QElapsedTimer timer;
    timer.start();
    if (!parser.isSet(noDemo))
        devserver::seedDemo(server.store(), parser.value(password));
    if (parser.isSet(generate))
        devserver::seedGenerated(server.store(), parser.value(password));
    const quint16 bound = server.start(address, static_cast<quint16>(portNumber));
    if (bound == 0) {
        err << "orvell-devserver: cannot listen on " << address.toString() << ':' << portNumber
            << '\n';
        return 1;
    }
    err << "orvell-devserver: " << server.store().users.size() << " accounts, "
        << server.store().channels.size() << " channels, ready in " << timer.elapsed() << " ms on "
        << server.baseUrl().toString() << (server.controlEnabled() ? " (control routes on)" : "")
        << '\n';
    err.flush();
    return QCoreApplication::exec();
}
