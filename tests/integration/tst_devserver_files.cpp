/*
 * Uploads generated pictures, WAV sounds and small MP4 clips to the local service, then checks the
 * JSON answers and the bytes served afterwards. The helpers build pictures and sounds in memory
 * and read picture sizes back from replies. The usual path is to upload, take the id from the
 * answer and fetch it under /api/files/, with w or poster in the query for a derived picture. One
 * service and one token, made before the first test, are shared, so a test that changes a server
 * setting has to restore it.
 */
#include "dev_media.h"
#include "devserver_fixture.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

using namespace devserver;
using namespace orvell::test;

namespace {

QByteArray picture(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Mono 16-bit silence at 22,050 Hz.
QByteArray wav(int ms)
{
    // The product is worked out in 64 bits: the 95,200 ms row reaches 4,198,320,000 before the
    // division, too much for a 32-bit int. For 500 ms the result is 22,050 bytes.
    const quint32 data = quint32(qint64(22050) * 2 * ms / 1000);
    QByteArray bytes(44, '\0');
    memcpy(bytes.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // samples.
    qToLittleEndian<quint32>(36 + data, bytes.data() + 4);
    memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, bytes.data() + 16);
    qToLittleEndian<quint16>(1, bytes.data() + 20);
    qToLittleEndian<quint16>(1, bytes.data() + 22);
    qToLittleEndian<quint32>(22050, bytes.data() + 24);
    qToLittleEndian<quint32>(44100, bytes.data() + 28);
    qToLittleEndian<quint16>(2, bytes.data() + 32);
    qToLittleEndian<quint16>(16, bytes.data() + 34);
    memcpy(bytes.data() + 36, "data", 4);
    qToLittleEndian<quint32>(data, bytes.data() + 40);
    return bytes + QByteArray(int(data), '\0');
}

// Asks the reader for the size without decoding the whole picture. Bytes that are no picture give
// an invalid size, which fails the comparison with a real one.
QSize sizeOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

bool isRussian(const QString &text)
{
    // One Cyrillic letter is enough. Ё and ё lie outside the ranges А-Я and а-я, so they are
    // listed separately.
    return text.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]")));
}

} // namespace

// Uploads and file downloads of the local service.
class TestDevServerFiles : public QObject {
    Q_OBJECT

    DemoService m_service;
    QString m_token;

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_token = m_service.signIn("anna");
    }

    void uploads_data()
    {
        // Rows with status 200 describe the expected answer. In the refused ones the columns after
        // status are fillers, since uploads() returns before it compares them.
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentType"); // empty: not checked
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QSize>("size");     // invalid: no width and height
        QTest::addColumn<QString>("kind");   // empty: none
        QTest::addColumn<int>("durationMs"); // 0: none

        // A default QSize is invalid, which the test takes to mean that width and height must not
        // be given as numbers.
        const QSize none;
        QTest::newRow("picture") << "message"
                                 << "photo.png" << picture(300, 200) << 200 << "image/png"
                                 << "photo.png" << QSize(300, 200) << "" << 0;
        // The name has no extension, so image/jpeg has to come from the content.
        QTest::newRow("jpeg by its bytes")
            << "message"
            << "camera" << picture(64, 48, "JPEG") << 200 << "image/jpeg"
            << "camera" << QSize(64, 48) << "" << 0;
        QTest::newRow("text file") << "message"
                                   << "notes.txt" << QByteArray("hello\n") << 200 << "text/plain"
                                   << "notes.txt" << none << "" << 0;
        QTest::newRow("video") << "message"
                               << "clip.mp4" << headerOnlyMp4(640, 360, 5'000) << 200 << "video/mp4"
                               << "clip.mp4" << QSize(640, 360) << "" << 5'000;
        // The clip is made 0 by 0, which must come out as no width and height at all, not as
        // zeros; the duration is still reported.
        QTest::newRow("video without a size")
            << "message"
            << "clip.mp4" << headerOnlyMp4(0, 0, 5'000) << 200 << "video/mp4"
            << "clip.mp4" << none << "" << 5'000;
        QTest::newRow("voice note") << "voice_note"
                                    << "voice.m4a" << headerOnlyMp4(0, 0, 2'500) << 200 << ""
                                    << "voice.m4a" << none << "voice" << 2'500;
        QTest::newRow("voice note as wav") << "voice_note"
                                           << "voice.wav" << wav(500) << 200 << ""
                                           << "voice.wav" << none << "voice" << 500;
        QTest::newRow("video note")
            << "video_note"
            << "video.mp4" << headerOnlyMp4(240, 240, 4'000) << 200 << "video/mp4"
            << "video.mp4" << QSize(240, 240) << "video" << 4'000;
        // Just the part after the last slash is kept as the stored name, so the directories before
        // it don't reach the answer.
        QTest::newRow("path in the name")
            << "message"
            << "../../etc/пароль.txt" << QByteArray("x") << 200 << "text/plain"
            << QStringLiteral("пароль.txt") << none << "" << 0;

        // Both sides are divided by 4, so the longer one lands on 128 and the proportions hold.
        // The JPEG becomes a PNG, and the name's extension follows.
        QTest::newRow("emoji shrinks")
            << "emoji"
            << "big.jpg" << picture(512, 256, "JPEG") << 200 << "image/png"
            << "big.png" << QSize(128, 64) << "" << 0;
        QTest::newRow("small emoji kept") << "emoji"
                                          << "small.png" << picture(64, 64) << 200 << "image/png"
                                          << "small.png" << QSize(64, 64) << "" << 0;
        QTest::newRow("sticker shrinks") << "sticker"
                                         << "s.png" << picture(640, 1280) << 200 << "image/png"
                                         << "s.png" << QSize(160, 320) << "" << 0;
        // Unlike emoji and stickers, the result is a fixed square: 400 by 300 gives 256 by 256,
        // and the smaller icon below is scaled up to the same size.
        QTest::newRow("avatar squared") << "avatar"
                                        << "me.png" << picture(400, 300) << 200 << "image/png"
                                        << "me.png" << QSize(256, 256) << "" << 0;
        QTest::newRow("small icon enlarged")
            << "guild_icon"
            << "icon.jpeg" << picture(32, 48, "JPEG") << 200 << "image/png"
            << "icon.png" << QSize(256, 256) << "" << 0;
        QTest::newRow("sound") << "sound"
                               << "boop.wav" << wav(500) << 200 << ""
                               << "boop.wav" << none << "" << 500;

        QTest::newRow("emoji not a picture") << "emoji"
                                             << "e.png" << QByteArray("not an image") << 400 << ""
                                             << "" << none << "" << 0;
        QTest::newRow("avatar not a picture") << "avatar"
                                              << "a.txt" << QByteArray("text") << 400 << ""
                                              << "" << none << "" << 0;
        QTest::newRow("sound not audio") << "sound"
                                         << "s.png" << picture(10, 10) << 400 << ""
                                         << "" << none << "" << 0;
        // At 95.2 seconds the samples take 4,198,320 bytes, just over the 4,194,304 of 4 MiB. The
        // file is proper audio and is refused for its size, with 413 rather than the 400 of the
        // row above.
        QTest::newRow("sound over 4 MiB") << "sound"
                                          << "long.wav" << wav(95'200) << 413 << ""
                                          << "" << none << "" << 0;
        QTest::newRow("unknown purpose") << "banner"
                                         << "b.png" << picture(10, 10) << 400 << ""
                                         << "" << none << "" << 0;
    }

    void uploads()
    {
        QFETCH(QString, purpose);
        QFETCH(QString, filename);
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QString, contentType);
        QFETCH(QString, storedName);
        QFETCH(QSize, size);
        QFETCH(QString, kind);
        QFETCH(int, durationMs);

        const RawReply reply = m_service.upload(m_token, purpose, filename, bytes);
        QCOMPARE(reply.status, status);
        const QJsonObject a = reply.object();
        if (status != 200) {
            QVERIFY2(isRussian(a["message"].toString()), reply.body.constData());
            return;
        }
        const QString id = a["id"].toString();
        QVERIFY(Store::isFileId(id));
        QCOMPARE(a["filename"].toString(), storedName);
        if (!contentType.isEmpty())
            QCOMPARE(a["contentType"].toString(), contentType);
        // isDouble() tells a number from a missing key, which toInt() would turn into 0.
        QCOMPARE(a["width"].isDouble(), size.isValid());
        QCOMPARE(a["height"].isDouble(), size.isValid());
        if (size.isValid())
            QCOMPARE(QSize(a["width"].toInt(), a["height"].toInt()), size);
        // A missing key reads as an empty string here and as 0 or false in the next two lines, so
        // an empty kind or a zero duration in a row also accepts an answer that leaves it out.
        QCOMPARE(a["kind"].toString(), kind);
        QCOMPARE(a["durationMs"].toInt(), durationMs);
        QCOMPARE(a["asFile"].toBool(), false);

        // What is served is what the answer described.
        const RawReply file = m_service.raw("GET", "/api/files/" + id, m_token);
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body.size(), a["size"].toInteger());
        if (contentType.startsWith("image/"))
            QCOMPARE(sizeOf(file.body), size);
    }

    // The 500 MiB limit, lowered here so that the test sends kilobytes.
    void messageUploadLimit()
    {
        // Exactly 1,000 bytes must pass and 1,001 must not, so a file as large as the limit is
        // still allowed.
        m_service.server.setMessageUploadLimit(1'000);
        const RawReply fits = m_service.upload(m_token, "message", "a.bin", QByteArray(1'000, 'x'));
        const RawReply over = m_service.upload(m_token, "message", "b.bin", QByteArray(1'001, 'x'));
        const RawReply note =
            m_service.upload(m_token, "voice_note", "voice.m4a", QByteArray(1'001, 'x'));
        // Put back before the first comparison, because a failing QCOMPARE leaves the function at
        // once and the low limit would then hit later tests on the same service. The value is 500
        // times 1024 times 1024.
        m_service.server.setMessageUploadLimit(524'288'000);
        QCOMPARE(fits.status, 200);
        QCOMPARE(over.status, 413);
        QCOMPARE(over.object(), (QJsonObject{{"message", QStringLiteral("Файл больше 500 МБ")},
                                             {"error", "too_large"}}));
        QCOMPARE(note.status, 413);
        // Pictures for emoji and the like are judged by their own rules.
        QCOMPARE(m_service.upload(m_token, "emoji", "e.png", picture(40, 40)).status, 200);
    }

    void malformedUploads_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        // With the boundary B, parts start at --B and the body ends at --B--. The form bodies
        // below each spoil a different piece of an otherwise proper upload.
        const QByteArray type = "multipart/form-data; boundary=B";
        QTest::newRow("json body") << QByteArray("application/json") << QByteArray("{}");
        QTest::newRow("no file part")
            << type
            << QByteArray("--B\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n--B--");
        QTest::newRow("file part without name")
            << type
            << QByteArray("--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n1\r\n--B--");
        // The data stops without a closing boundary, as when the sender breaks off midway.
        QTest::newRow("cut off") << type
                                 << QByteArray("--B\r\nContent-Disposition: form-data; "
                                               "name=\"file\"; filename=\"a\"\r\n\r\n123");
    }

    void malformedUploads()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        // Posted by hand, because the row has to set the Content-Type and the raw body itself.
        QNetworkAccessManager http;
        QNetworkRequest request(m_service.server.baseUrl().resolved(QUrl("/api/uploads")));
        request.setRawHeader("authorization", "Bearer " + m_token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        std::unique_ptr<QNetworkReply> reply(http.post(request, body));
        // The reply finishes from the event loop, which doesn't run here before wait(), so the spy
        // is in place in time.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10'000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        QVERIFY(isRussian(QJsonDocument::fromJson(reply->readAll())["message"].toString()));
    }

    void uploadsNeedSession()
    {
        QCOMPARE(m_service.upload("not-a-session", "message", "a.txt", "x").status, 401);
    }

    void scaledPictures_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("width"); // 0: the original bytes
        QTest::newRow("narrower") << "?w=100" << 200 << 100;
        // Scaling goes down, not up: this row and the next must give back the stored file
        // untouched rather than a new encoding of it.
        QTest::newRow("wider than the original") << "?w=2000" << 200 << 0;
        QTest::newRow("exact width") << "?w=640" << 200 << 0;
        QTest::newRow("not a number") << "?w=abc" << 400 << 0;
        QTest::newRow("zero") << "?w=0" << 400 << 0;
        QTest::newRow("negative") << "?w=-5" << 400 << 0;
    }

    void scaledPictures()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(int, width);
        const QByteArray original = picture(640, 400);
        const QString id =
            m_service.upload(m_token, "message", "wide.png", original).object()["id"].toString();

        const RawReply first = m_service.raw("GET", "/api/files/" + id + query, m_token);
        QCOMPARE(first.status, status);
        if (status != 200)
            return;
        if (width == 0) {
            QCOMPARE(first.body, original);
            return;
        }
        QCOMPARE(first.contentType, QByteArray("image/png"));
        const QSize size = sizeOf(first.body);
        QCOMPARE(size.width(), width);
        // For a width of 100 the exact height is 62.5 and the integer division gives 62, so 61 to
        // 63 pass however the service rounds.
        QVERIFY(qAbs(size.height() - 400 * width / 640) <= 1);
        // Served again from the per-width copy, byte for byte.
        QCOMPARE(m_service.raw("GET", "/api/files/" + id + query, m_token).body, first.body);
    }

    void widthOfOtherFiles()
    {
        const QByteArray text = "plain text";
        const QString id =
            m_service.upload(m_token, "message", "a.txt", text).object()["id"].toString();
        // A width means nothing for text, so it is ignored rather than refused.
        QCOMPARE(m_service.raw("GET", "/api/files/" + id + "?w=100", m_token).body, text);
        // A JPEG stays a JPEG when scaled.
        const QString jpeg =
            m_service.upload(m_token, "message", "p.jpg", picture(800, 600, "JPEG"))
                .object()["id"]
                .toString();
        const RawReply scaled = m_service.raw("GET", "/api/files/" + jpeg + "?w=200", m_token);
        QCOMPARE(scaled.contentType, QByteArray("image/jpeg"));
        QCOMPARE(sizeOf(scaled.body), QSize(200, 150));
    }

    void posters()
    {
        const auto idOf = [this](const QString &purpose, const QString &name,
                                 const QByteArray &bytes) {
            return m_service.upload(m_token, purpose, name, bytes).object()["id"].toString();
        };
        const QString video = idOf("message", "clip.mp4", headerOnlyMp4(320, 180, 3'000));
        const RawReply poster = m_service.raw("GET", "/api/files/" + video + "?poster=1", m_token);
        QCOMPARE(poster.status, 200);
        QCOMPARE(poster.contentType, QByteArray("image/png"));
        // The poster's size must be the one the clip was made with.
        QCOMPARE(sizeOf(poster.body), QSize(320, 180));
        // The poster wins over a width, as the client never sends both.
        QCOMPARE(m_service.raw("GET", "/api/files/" + video + "?poster=1&w=50", m_token).body,
                 poster.body);
        const QString note = idOf("video_note", "video.mp4", headerOnlyMp4(240, 240, 2'000));
        QCOMPARE(sizeOf(m_service.raw("GET", "/api/files/" + note + "?poster=1", m_token).body),
                 QSize(240, 240));

        // Two ways to have no poster: a file that is no video, and a video that gives no size to
        // draw one in.
        const QString still = idOf("message", "p.png", picture(20, 20));
        QCOMPARE(m_service.raw("GET", "/api/files/" + still + "?poster=1", m_token).status, 404);
        const QString sizeless = idOf("message", "s.mp4", headerOnlyMp4(0, 0, 1'000));
        QCOMPARE(m_service.raw("GET", "/api/files/" + sizeless + "?poster=1", m_token).status, 404);

        // The demo's clip was never uploaded; its poster comes from its own header.
        QString demoClip;
        // Searched by name because the demo's ids aren't known here. An empty result is caught
        // below, before it could turn into a request without an id.
        for (const auto &[id, file] : m_service.store().files) {
            if (file.filename == QStringLiteral("прогулка.mp4"))
                demoClip = id;
        }
        QVERIFY(!demoClip.isEmpty());
        QCOMPARE(sizeOf(m_service.raw("GET", "/api/files/" + demoClip + "?poster=1", m_token).body),
                 QSize(640, 360));
    }

    void unknownFiles()
    {
        QCOMPARE(
            m_service.raw("GET", "/api/files/0123456789abcdef0123456789abcdef", m_token).status,
            404);
        // The slashes are percent-encoded, so the climb out of the directory stays a single path
        // segment instead of being resolved away as part of the URL.
        QCOMPARE(m_service.raw("GET", "/api/files/..%2F..%2Fetc%2Fpasswd", m_token).status, 404);
    }
};

// QImage and its readers work without a GUI application, so these tests need no display either.
QTEST_GUILESS_MAIN(TestDevServerFiles)
#include "tst_devserver_files.moc"
