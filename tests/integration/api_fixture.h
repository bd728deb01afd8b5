#pragma once

// What the REST client's tests share: the demo service with anna signed in, and every log line
// kept, so that a test can check what was logged and what never may be.
#include "api/api_client.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "records/user.h"
#include "task_runner.h"

#include <QMutex>
#include <QStringList>
#include <memory>

namespace orvell::test {

inline const QString kApiPassword = QStringLiteral("test-pass");

class KeptLog {
public:
    static void install() { qInstallMessageHandler(keep); }
    static void uninstall() { qInstallMessageHandler(nullptr); }
    static QStringList since(qsizetype from)
    {
        QMutexLocker locker(&lock());
        return lines().mid(from);
    }
    static qsizetype size()
    {
        QMutexLocker locker(&lock());
        return lines().size();
    }

private:
    static QMutex &lock()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
    static void keep(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker locker(&lock());
        lines() << message;
    }
};

// The demo service on a free loopback port, and anna's session on it.
struct SignedInService {
    devserver::DevServer *server = nullptr;
    QString token;

    // Starts the service as a child of `parent` and signs anna in; her user record, or an
    // empty one when the service did not start.
    User start(QObject *parent)
    {
        server = new devserver::DevServer(parent);
        server->store().passwordRounds = 100; // sign-ins are not what is tested here
        devserver::seedDemo(server->store(), kApiPassword);
        if (server->start() == 0)
            return {};
        ApiClient api;
        api.setBaseUrl(server->baseUrl().toString());
        auto [signedIn, user] = await(api.login("anna", kApiPassword));
        token = signedIn;
        return user;
    }

    // A client signed in as anna, with the service's normal time-outs.
    std::unique_ptr<ApiClient> client() const
    {
        auto api = std::make_unique<ApiClient>();
        api->setBaseUrl(server->baseUrl().toString());
        api->setToken(token);
        return api;
    }
};

} // namespace orvell::test
