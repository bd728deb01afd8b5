// The decoded-image cache's budget and eviction order, the header checks that refuse a
// picture whose pixels would cost too much before any of them is decoded, and the fetched
// image item keeping to both.
#include "api/api_client.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "image_cache.h"
#include "painted_items.h"
#include "records/user.h"
#include "task_runner.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace orvell;

namespace {

QImage filled(int width, int height, QColor colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

void appendLe16(QByteArray &out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// A GIF of `frames` frames on a `width` x `height` screen. Each frame holds one pixel's data
// (in a `frame`-sized box), so the file stays tiny whatever decoding would cost. (Qt writes no
// GIFs.)
QByteArray gif(int width, int height, int frames, QSize frame = QSize(1, 1))
{
    QByteArray out("GIF89a");
    appendLe16(out, width);
    appendLe16(out, height);
    out.append(QByteArray::fromHex("800000" // a global table of two colours
                                   "000000ffffff"));
    if (frames > 1)
        out.append(QByteArray::fromHex("21ff0b4e45545343415045322e300301000000")); // loop
    for (int i = 0; i < frames; ++i) {
        out.append(QByteArray::fromHex("21f904000a000000")); // 100 ms
        out.append(QByteArray::fromHex("2c00000000"));       // at the top left
        appendLe16(out, frame.width());
        appendLe16(out, frame.height());
        out.append(QByteArray::fromHex("000202440100"));
    }
    out.append(';');
    return out;
}

// CRC-32 as PNG chunks carry it (ISO-HDLC), over the chunk's type and data.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    const QByteArray body = type + data;
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return out + crc;
}

// A valid PNG header claiming `width` x `height`, followed by a scrap of pixel data.
QByteArray forgedPng(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8;                                                    // bits per channel
    header[9] = 6;                                                    // RGBA
    const QByteArray pixels = qCompress(QByteArray(64, '\0')).mid(4); // a zlib stream
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header) + chunk("IDAT", pixels) +
           chunk("IEND", {});
}

} // namespace

Q_DECLARE_METATYPE(orvell::DecodeLimits)
Q_DECLARE_METATYPE(orvell::DecodeVerdict)

class TestImageCache : public QObject {
    Q_OBJECT

    devserver::DevServer *m_server = nullptr;
    std::unique_ptr<ApiClient> m_api;

    int requestsFor(const QString &fileId) const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.rawPath == QLatin1String("/api/files/") + fileId;
        return count;
    }

private slots:
    void initTestCase()
    {
        m_server = new devserver::DevServer(this);
        m_server->store().passwordRounds = 100;
        devserver::seedDemo(m_server->store(), QStringLiteral("test-pass"));
        QVERIFY(m_server->start() != 0);
        m_api = std::make_unique<ApiClient>();
        m_api->setBaseUrl(m_server->baseUrl().toString());
        m_api->setToken(test::await(m_api->login("anna", "test-pass")).first);
        AuthImage::setClientSource([this] { return m_api.get(); });
    }

    void cleanupTestCase() { AuthImage::setClientSource({}); }

    void crcMatchesTheReference()
    {
        // The check value every CRC-32/ISO-HDLC implementation gives.
        QCOMPARE(crc32("123456789"), 0xcbf43926u);
    }

    void budgetAndLeastRecentlyUsedEviction()
    {
        ImageCache cache;
        QCOMPARE(cache.budget(), ImageCache::kDefaultBudget);
        QCOMPARE(ImageCache::kDefaultBudget, qint64(96) * 1024 * 1024);
        const qint64 tile = filled(10, 10).sizeInBytes();
        QCOMPARE(tile, qint64(400));
        cache.setBudget(3 * tile);

        cache.insert("a", 96, filled(10, 10, Qt::red));
        cache.insert("b", 96, filled(10, 10, Qt::green));
        cache.insert("c", 96, filled(10, 10, Qt::blue));
        QCOMPARE(cache.used(), 3 * tile);
        // The width is part of the key.
        QVERIFY(!cache.find("a", -1));
        QCOMPARE(cache.find("a", 96)->pixelColor(0, 0), QColor(Qt::red));

        // "a" was just used: "b" is the oldest and goes.
        cache.insert("d", 96, filled(10, 10));
        QCOMPARE(cache.used(), 3 * tile);
        QVERIFY(!cache.find("b", 96));
        QVERIFY(cache.find("a", 96) && cache.find("c", 96) && cache.find("d", 96));

        // Replacing an entry counts only the new one.
        cache.insert("a", 96, filled(5, 10, Qt::yellow));
        QCOMPARE(cache.used(), 2 * tile + tile / 2);
        QCOMPARE(cache.find("a", 96)->pixelColor(0, 0), QColor(Qt::yellow));

        // A smaller budget evicts at once, oldest first ("c", then "d" was used after it).
        cache.setBudget(tile + tile / 2);
        QCOMPARE(cache.used(), tile + tile / 2);
        QVERIFY(!cache.find("c", 96));
        QVERIFY(cache.find("d", 96) && cache.find("a", 96));

        cache.clear();
        QCOMPARE(cache.used(), qint64(0));
        QVERIFY(!cache.find("a", 96));
    }

    void tooLargeForTheWholeBudgetIsNotKept()
    {
        ImageCache cache;
        cache.setBudget(1000);
        cache.insert("small", -1, filled(10, 10));
        cache.insert("huge", -1, filled(16, 16)); // 1024 bytes
        QVERIFY(!cache.find("huge", -1));
        QVERIFY(cache.find("small", -1));
        QCOMPARE(cache.used(), qint64(400));
        // A newer picture under a kept key replaces it even when it cannot be kept itself:
        // the old one is not what the file is now.
        cache.insert("small", -1, filled(16, 16));
        QVERIFY(!cache.find("small", -1));
        QCOMPARE(cache.used(), qint64(0));
        cache.insert("null", -1, QImage());
        QVERIFY(!cache.find("null", -1));
    }

    void animationsHaveTheirOwnBudget()
    {
        ImageCache cache;
        QCOMPARE(cache.animationBudget(), ImageCache::kDefaultAnimationBudget);
        cache.setBudget(400);
        cache.setAnimationBudget(250);
        cache.insert("still", -1, filled(10, 10));
        cache.insertAnimation("one", QByteArray(100, 'a'));
        cache.insertAnimation("two", QByteArray(100, 'b'));
        QCOMPARE(cache.animationUsed(), qint64(200));
        QCOMPARE(cache.used(), qint64(400));
        QCOMPARE(*cache.findAnimation("one"), QByteArray(100, 'a'));
        cache.insertAnimation("three", QByteArray(100, 'c'));
        QVERIFY(!cache.findAnimation("two"));
        QVERIFY(cache.findAnimation("one") && cache.findAnimation("three"));
        cache.insertAnimation("huge", QByteArray(300, 'h'));
        QVERIFY(!cache.findAnimation("huge"));
        QVERIFY(cache.find("still", -1));
        cache.clear();
        QCOMPARE(cache.animationUsed(), qint64(0));
        QCOMPARE(cache.used(), qint64(0));
    }

    void inspectAndDecode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<DecodeLimits>("limits");
        QTest::addColumn<DecodeVerdict>("verdict");
        QTest::addColumn<QSize>("decoded"); // 0 x 0: decodeStill gives a null image
        const DecodeLimits normal;
        const QSize none(0, 0);
        QTest::newRow("png") << encoded(filled(30, 20), "PNG") << normal << DecodeVerdict::still
                             << QSize(30, 20);
        QTest::newRow("jpeg") << encoded(filled(30, 20), "JPEG") << normal << DecodeVerdict::still
                              << QSize(30, 20);
        QTest::newRow("gif of one frame")
            << gif(3, 2, 1) << normal << DecodeVerdict::still << QSize(3, 2);
        QTest::newRow("animated gif: the still is its first frame")
            << gif(3, 2, 3) << normal << DecodeVerdict::animated << QSize(3, 2);
        QTest::newRow("500 frames")
            << gif(4, 4, 500) << normal << DecodeVerdict::animated << QSize(4, 4);
        QTest::newRow("2000 frames") << gif(4, 4, 2000) << normal << DecodeVerdict::refused << none;
        // 1000 x 1000 x 4 x 17 frames is just over 64 MiB; 16 frames just under.
        QTest::newRow("frames too large together")
            << gif(1000, 1000, 17) << normal << DecodeVerdict::refused << none;
        QTest::newRow("frames just within")
            << gif(1000, 1000, 16) << normal << DecodeVerdict::animated << QSize(1000, 1000);
        // Qt's handler tells the frame's size for large screens; decoding takes the screen's.
        QTest::newRow("gif screen over the pixel limit")
            << gif(10000, 5000, 1) << normal << DecodeVerdict::refused << none;
        QTest::newRow("large screen, tiny frames")
            << gif(4000, 4000, 2) << normal << DecodeVerdict::refused << none;
        QTest::newRow("frames reaching beyond a small screen")
            << gif(10, 10, 2, QSize(5000, 5000)) << normal << DecodeVerdict::refused << none;
        // The same forgery at a sane size passes: the header itself is sound.
        QTest::newRow("forged png header: 300 x 200")
            << forgedPng(300, 200) << normal << DecodeVerdict::still << none;
        QTest::newRow("forged png header: 100000 x 100000")
            << forgedPng(100000, 100000) << normal << DecodeVerdict::refused << none;
        QTest::newRow("forged png header: 8000 x 8000, under Qt's own limit")
            << forgedPng(8000, 8000) << normal << DecodeVerdict::refused << none;
        DecodeLimits tight;
        tight.maxPixels = 600;
        tight.maxFrames = 2;
        QTest::newRow("pixel limit is inclusive")
            << encoded(filled(30, 20), "PNG") << tight << DecodeVerdict::still << QSize(30, 20);
        QTest::newRow("a pixel over the limit")
            << encoded(filled(31, 20), "PNG") << tight << DecodeVerdict::refused << none;
        QTest::newRow("frame limit is inclusive")
            << gif(3, 2, 2) << tight << DecodeVerdict::animated << QSize(3, 2);
        QTest::newRow("a frame over the limit")
            << gif(3, 2, 3) << tight << DecodeVerdict::refused << none;
        QTest::newRow("png signature only")
            << QByteArray::fromHex("89504e470d0a1a0a") << normal << DecodeVerdict::refused << none;
        QTest::newRow("not a picture")
            << QByteArray("hello, world") << normal << DecodeVerdict::refused << none;
        QTest::newRow("empty") << QByteArray() << normal << DecodeVerdict::refused << none;
    }
    void inspectAndDecode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(DecodeLimits, limits);
        QFETCH(DecodeVerdict, verdict);
        QFETCH(QSize, decoded);
        QCOMPARE(inspect(bytes, limits), verdict);
        QCOMPARE(decodeStill(bytes, limits).size(), decoded);
    }

    // The item shows and keeps what passes the checks (by file id and requested width) and
    // neither shows nor keeps what does not.
    void imageItemKeepsToTheLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("hint"); // 0: the whole file
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("plays");
        QTest::newRow("still, sized") << encoded(filled(60, 40), "PNG") << 44 << true << false;
        QTest::newRow("still, whole") << encoded(filled(60, 40), "PNG") << 0 << true << false;
        QTest::newRow("animation, whole") << gif(3, 2, 3) << 0 << true << true;
        QTest::newRow("forged png header, whole")
            << forgedPng(100000, 100000) << 0 << false << false;
        QTest::newRow("2000 frames, whole") << gif(4, 4, 2000) << 0 << false << false;
        QTest::newRow("large screen, tiny frames, whole")
            << gif(4000, 4000, 2) << 0 << false << false;
    }
    void imageItemKeepsToTheLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, hint);
        QFETCH(bool, ready);
        QFETCH(bool, plays);
        static int serial = 0;
        const QString fileId = QStringLiteral("%1").arg(++serial, 32, 16, QLatin1Char('0'));
        m_server->store().files[fileId] = {bytes, "picture", "image/png"};
        ImageCache &cache = ImageCache::instance();
        cache.clear();

        AuthImage item;
        item.setRound(false);
        item.setWidthHint(hint);
        item.setSize({22, 22});
        item.setFileId(fileId);
        QTRY_VERIFY(requestsFor(fileId) > 0);
        if (ready) {
            QTRY_VERIFY(item.ready());
        } else {
            QTest::qWait(300); // long enough for a small answer on the loopback
            QVERIFY(!item.ready());
        }
        QCOMPARE(item.playing(), plays);
        const int width = hint > 0 ? hint : ImageCache::kWholeFile;
        QCOMPARE(bool(cache.find(fileId, width)), ready && !plays);
        QCOMPARE(bool(cache.findAnimation(fileId)), plays);
        if (!ready) {
            QCOMPARE(cache.used(), qint64(0));
            QCOMPARE(cache.animationUsed(), qint64(0));
        }

        // Another item for the same picture takes it from the cache.
        const int before = requestsFor(fileId);
        AuthImage again;
        again.setRound(false);
        again.setWidthHint(hint);
        again.setSize({22, 22});
        again.setFileId(fileId);
        if (ready) {
            QVERIFY(again.ready());
            QCOMPARE(again.playing(), plays);
            QCOMPARE(requestsFor(fileId), before);
        }
    }
};

QTEST_MAIN(TestImageCache)
#include "tst_image_cache.moc"
