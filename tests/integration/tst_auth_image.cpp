// The avatar image item fetches through the REST client: its requests carry the token only
// where the client's may go, and an item that goes away mid-fetch stops it.
#include "api/api_client.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "records/user.h"
#include "painted_items.h"
#include "redirect_fixture.h"
#include "task_runner.h"

#include <QTest>
#include <memory>

using namespace orvell;

namespace {

const QString kPassword = QStringLiteral("test-pass");

} // namespace

class TestAuthImage : public QObject {
    Q_OBJECT

    devserver::DevServer *m_server = nullptr;
    QString m_token;
    std::unique_ptr<ApiClient> m_api;

    QString imageId() const
    {
        for (const auto &[id, file] : m_server->store().files) {
            if (file.contentType.startsWith(QLatin1String("image/")))
                return id;
        }
        return {};
    }

    int fileRequests() const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.rawPath.startsWith(QLatin1String("/api/files/"));
        return count;
    }

    void useClient(const QString &base, const QString &token)
    {
        m_api = std::make_unique<ApiClient>();
        m_api->setBaseUrl(base);
        m_api->setToken(token);
    }

private slots:
    void initTestCase()
    {
        m_server = new devserver::DevServer(this);
        m_server->store().passwordRounds = 100;
        devserver::seedDemo(m_server->store(), kPassword);
        QVERIFY(m_server->start() != 0);
        QVERIFY(ApiClient::isFileId(imageId()));
        ApiClient api;
        api.setBaseUrl(m_server->baseUrl().toString());
        m_token = test::await(api.login("anna", kPassword)).first;
        AuthImage::setClientSource([this] { return m_api.get(); });
    }

    void cleanup()
    {
        m_server->clearFaults();
        m_api.reset();
    }

    void cleanupTestCase() { AuthImage::setClientSource({}); }

    void showsTheStoredImage()
    {
        useClient(m_server->baseUrl().toString(), m_token);
        AuthImage item;
        item.setSize({32, 32});
        item.setFileId(imageId());
        QTRY_VERIFY(item.ready());
    }

    void redirectToAnotherOriginCarriesNoToken()
    {
        test::CrossOriginRedirect redirect;
        useClient(redirect.base(), QStringLiteral("secret-token"));
        AuthImage item;
        item.setSize({40, 40});
        item.setFileId(QStringLiteral("0123456789abcdef0123456789abcdef"));
        QTRY_VERIFY(redirect.redirects > 0);
        // A loader that followed would be at the other origin within moments.
        QTest::qWait(300);
        QVERIFY2(!redirect.sawAuthorization(), redirect.received.constData());
        QVERIFY(!item.ready());
    }

    void itemGoneMidFetch()
    {
        devserver::FaultRule stall;
        stall.path = QRegularExpression("^/api/files/");
        stall.stallAfter = 0;
        m_server->addFault(stall);
        useClient(m_server->baseUrl().toString(), m_token);
        const int before = fileRequests();
        {
            AuthImage item;
            item.setSize({48, 48});
            item.setFileId(imageId());
            QTRY_VERIFY(fileRequests() > before);
        }
        // The client lives on and serves the next item.
        AuthImage next;
        next.setSize({48, 48});
        next.setFileId(imageId());
        QTRY_VERIFY(next.ready());
    }
};

QTEST_MAIN(TestAuthImage)
#include "tst_auth_image.moc"
