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

// Runs the image item against an in-process demo server and checks both what the item shows and
// which requests reach the server. The server and one login token are set up once and shared,
// while each test builds its own client through useClient(). The item is never handed a client: it
// gets one from a source function registered at start-up, so a test must call useClient() before
// it sets a file id. Tests then wait on the event loop for the item to become ready or for a
// request to be logged.
const QString kPassword = QStringLiteral("test-pass");

// A 1x1 GIF of two frames (black, then white), looping.
const QByteArray kAnimatedGif = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff"
    "21ff0b4e45545343415045322e300301000000"
    "21f904000a0000002c0000000001000100000202440100"
    "21f904000a0000002c00000000010001000002024c0100"
    "3b");

} // namespace

class TestAuthImage : public QObject {
    Q_OBJECT

    devserver::DevServer *m_server = nullptr;
    // Obtained by one login in initTestCase() and reused by the later clients, so the tests need
    // no login of their own.
    QString m_token;
    // Replaced by useClient() and dropped in cleanup(), which runs after a test's local items are
    // destroyed.
    std::unique_ptr<ApiClient> m_api;

    // Returns the first stored file with an image content type, or an empty id if there is none.
    QString imageId() const
    {
        for (const auto &[id, file] : m_server->store().files) {
            if (file.contentType.startsWith(QLatin1String("image/")))
                return id;
        }
        return {};
    }

    // The server's log spans all tests, so callers compare against a count taken beforehand. Each
    // matching path adds 1, since the bool converts to int.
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
        // The tests below need a seeded image; a failure here makes Qt Test skip them all.
        QVERIFY(ApiClient::isFileId(imageId()));
        ApiClient api;
        api.setBaseUrl(m_server->baseUrl().toString());
        m_token = test::await(api.login("anna", kPassword)).first;
        // The lambda reads m_api at call time, so it follows each replacement and yields null
        // between tests. It captures this, hence the reset in cleanupTestCase().
        AuthImage::setClientSource([this] { return m_api.get(); });
    }

    void cleanup()
    {
        // Faults live in the shared server, so one left behind would affect the next test.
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

    // A width hint asks for that width (times the pixel ratio, 1 here); a hint of 0 asks for
    // the whole file, and an animated one then plays. A sized copy is a still picture.
    void widthHintAndAnimation_data()
    {
        QTest::addColumn<bool>("animatedFile");
        QTest::addColumn<int>("hint");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("plays");
        QTest::newRow("still, sized") << false << 44 << "w=44" << false;
        QTest::newRow("still, whole") << false << 0 << "" << false;
        QTest::newRow("animated, whole") << true << 0 << "" << true;
        QTest::newRow("animated, sized") << true << 30 << "w=30" << false;
    }
    void widthHintAndAnimation()
    {
        QFETCH(bool, animatedFile);
        QFETCH(int, hint);
        QFETCH(QString, query);
        QFETCH(bool, plays);
        QString fileId = imageId();
        if (animatedFile) {
            fileId = QStringLiteral("fedcba9876543210fedcba9876543210");
            // The GIF stays in the shared store. The still rows run first, so imageId() cannot
            // pick it for them.
            m_server->store().files[fileId] = {kAnimatedGif, "dance.gif", "image/gif"};
        }
        useClient(m_server->baseUrl().toString(), m_token);
        const qsizetype before = m_server->requests().size();
        AuthImage item;
        item.setRound(false);
        item.setFit(true);
        item.setWidthHint(hint);
        // The size differs from both hints, so "w=44" can only match if the hint, not the 22-pixel
        // width, sets the query.
        item.setSize({22, 22});
        item.setFileId(fileId);
        QTRY_VERIFY(item.ready());
        QCOMPARE(item.playing(), plays);
        // Skips requests logged before this row; the checks below look at the last one.
        const auto requests = m_server->requests().mid(before);
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.back().rawPath, "/api/files/" + fileId);
        QCOMPARE(requests.back().rawQuery, query);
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
        // The redirect must not end in a displayed image either.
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
            // Leaves the scope, destroying the item, only once its request has reached the server.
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
