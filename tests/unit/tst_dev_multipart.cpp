/*
 * Checks the multipart parser, the video header probe and the picture helpers on bytes built in
 * memory, with no server and no sample files. Qt Test runs parse and videoHeaders once per row of
 * the _data slot that shares their name, so each column's name and type must agree with its
 * QFETCH. Both parsers return an optional: a row first says whether a value is expected, and the
 * contents are compared only when there is one. The picture slot has no table; it passes one
 * generated image through scaling, cropping, encoding and decoding.
 */
#include "dev_http.h"
#include "dev_media.h"

#include <QTest>

using namespace devserver;

namespace {

// Builds one part as it travels on the wire. The headers must bring their own CRLF after every
// line, because the CRLF added here is the blank line that ends them. The CRLF after the body
// belongs to the next delimiter, so the parser must not return it as content. The closing
// "--boundary--" is left to the caller, which lets a row omit it.
QByteArray part(const QByteArray &boundary, const QByteArray &headers, const QByteArray &body)
{
    return "--" + boundary + "\r\n" + headers + "\r\n" + body + "\r\n";
}

} // namespace

// The pieces of the local service that read what clients upload: form bodies and video headers.
class TestDevMultipart : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("names");     // field names, in order
        QTest::addColumn<QStringList>("filenames"); // of the same parts
        QTest::addColumn<QList<QByteArray>>("bodies");

        const QByteArray type = "multipart/form-data; boundary=XyZ";
        const QByteArray fileHeaders = "Content-Disposition: form-data; name=\"file\"; "
                                       "filename=\"a.png\"\r\nContent-Type: image/png\r\n";
        // The length is given because the first byte is NUL and a plain C string would end there.
        // It counts the ten bytes written plus the literal's own terminating NUL, so the body also
        // ends in a zero byte.
        const QByteArray binary("\x00\r\n--Xy\r\n\xff", 11);

        QTest::newRow("one file") << type << part("XyZ", fileHeaders, "PNGDATA") + "--XyZ--\r\n"
                                  << true << QStringList{"file"} << QStringList{"a.png"}
                                  << QList<QByteArray>{"PNGDATA"};
        // Bytes that look like a line break and a shorter delimiter stay inside the part.
        QTest::newRow("binary body")
            << type << part("XyZ", fileHeaders, binary) + "--XyZ--" << true << QStringList{"file"}
            << QStringList{"a.png"} << QList<QByteArray>{binary};
        // The semicolon sits inside the quotes, so cutting the header at every ";" would leave
        // half a boundary. Text before the first delimiter and after the closing one is dropped.
        // The first part has no filename and reports an empty one; the second has an empty body,
        // where the blank line is followed at once by the delimiter's CRLF.
        QTest::newRow("quoted boundary and preamble")
            << QByteArray("multipart/form-data; boundary=\"a;b\"")
            << "preamble\r\n" + part("a;b", "Content-Disposition: form-data; name=\"x\"\r\n", "1") +
                   part("a;b", fileHeaders, "") + "--a;b--\r\nepilogue"
            << true << QStringList{"x", "file"} << QStringList{"", "a.png"}
            << QList<QByteArray>{"1", ""};
        // The header name is in lower case here and must still be found, and the file name arrives
        // as raw UTF-8 bytes.
        QTest::newRow("utf-8 file name")
            << type
            << part("XyZ",
                    "content-disposition: form-data; name=\"file\"; filename=\"" +
                        QStringLiteral("фото 1.png").toUtf8() + "\"\r\n",
                    "z") +
                   "--XyZ--"
            << true << QStringList{"file"} << QStringList{QStringLiteral("фото 1.png")}
            << QList<QByteArray>{"z"};
        // When both forms are present, filename* wins over filename. Its value is percent-encoded
        // after the charset prefix: %D1%8F is the two-byte UTF-8 form of "я".
        QTest::newRow("extended file name")
            << type
            << part("XyZ",
                    "Content-Disposition: form-data; name=\"file\"; filename=\"x\"; "
                    "filename*=UTF-8''%D1%8F.txt\r\n",
                    "z") +
                   "--XyZ--"
            << true << QStringList{"file"} << QStringList{QStringLiteral("я.txt")}
            << QList<QByteArray>{"z"};
        // On the wire the name reads a\"b; the backslash is removed and the quote it protects does
        // not end the value.
        QTest::newRow("escaped quote in name")
            << type
            << part("XyZ", "Content-Disposition: form-data; name=\"file\"; filename=\"a\\\"b\"\r\n",
                    "z") +
                   "--XyZ--"
            << true << QStringList{"file"} << QStringList{"a\"b"} << QList<QByteArray>{"z"};
        // The part itself is complete, yet without the closing delimiter the whole body is refused
        // rather than returned in part, so a cut upload is not taken for a finished one.
        QTest::newRow("no closing delimiter")
            << type << part("XyZ", fileHeaders, "cut off") << false << QStringList{}
            << QStringList{} << QList<QByteArray>{};
        QTest::newRow("no boundary")
            << QByteArray("multipart/form-data") << part("XyZ", fileHeaders, "z") + "--XyZ--"
            << false << QStringList{} << QStringList{} << QList<QByteArray>{};
        QTest::newRow("not multipart")
            << QByteArray("application/json") << QByteArray("{}") << false << QStringList{}
            << QStringList{} << QList<QByteArray>{};
        // The delimiters in the body are well formed but are not the ones the content type
        // announces.
        QTest::newRow("wrong boundary")
            << type << part("Other", fileHeaders, "z") + "--Other--" << false << QStringList{}
            << QStringList{} << QList<QByteArray>{};
        // The header line is followed directly by the closing delimiter, with no blank line
        // between headers and body.
        QTest::newRow("headers never end")
            << type << QByteArray("--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\n--XyZ--")
            << false << QStringList{} << QStringList{} << QList<QByteArray>{};
    }

    void parse()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QFETCH(QStringList, names);
        QFETCH(QStringList, filenames);
        QFETCH(QList<QByteArray>, bodies);

        const auto parts = parseMultipart(body, contentType);
        QCOMPARE(parts.has_value(), valid);
        // Rows that expect a refusal end here; their empty lists are only placeholders.
        if (!parts)
            return;
        QStringList gotNames;
        QStringList gotFiles;
        QList<QByteArray> gotBodies;
        for (const MultipartPart &p : *parts) {
            gotNames << QString::fromUtf8(p.name);
            gotFiles << p.filename;
            gotBodies << p.body;
        }
        // The lists are compared in order, so the parts must come back in the order they had in
        // the body.
        QCOMPARE(gotNames, names);
        QCOMPARE(gotFiles, filenames);
        QCOMPARE(gotBodies, bodies);
    }

    void videoHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("container");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("durationMs");

        QTest::newRow("landscape")
            << headerOnlyMp4(640, 360, 12'000) << true << 640 << 360 << 12'000;
        // With no picture track the size is 0 x 0, but the file still counts as a container and
        // keeps its duration.
        QTest::newRow("audio only") << headerOnlyMp4(0, 0, 2'500) << true << 0 << 0 << 2'500;
        // An absurd size is not believed: nobody should render a poster that large.
        QTest::newRow("huge size")
            << headerOnlyMp4(60'000, 40'000, 1'000) << true << 0 << 0 << 1'000;
        // Headers written after the media data, as many recorders do; the type box is 28 bytes.
        const QByteArray late = headerOnlyMp4(320, 240, 500);
        // Puts a media box between the type box and the rest. Its first four bytes are the
        // big-endian size, 0x10 = 16: 4 for the size, 4 for "mdat" and 8 of payload. The probe has
        // to step over it by that size to reach the headers. The explicit length keeps the leading
        // NUL bytes.
        QTest::newRow("headers after media data")
            << late.left(28) + QByteArray("\0\0\0\x10mdat01234567", 16) + late.mid(28) << true
            << 320 << 240 << 500;
        // Sixty bytes hold the 28-byte type box and only 32 bytes of what follows, so the result
        // is no value at all, not a container with zero sizes.
        QTest::newRow("cut in the header")
            << headerOnlyMp4(320, 240, 500).left(60) << false << 0 << 0 << 0;
        QTest::newRow("not a container") << QByteArray("GIF89a.....") << false << 0 << 0 << 0;
    }

    void videoHeaders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, container);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, durationMs);

        const auto info = probeMp4(bytes);
        QCOMPARE(info.has_value(), container);
        if (!info)
            return;
        QCOMPARE(info->width, width);
        QCOMPARE(info->height, height);
        QCOMPARE(info->durationMs, durationMs);
    }

    void pictures()
    {
        QImage wide(512, 256, QImage::Format_RGB32);
        // The pixels of a new QImage are uninitialised until filled.
        wide.fill(Qt::red);
        // The longer side decides the scale: 512 to 128 is a quarter, so 256 becomes 64.
        QCOMPARE(fitWithin(wide, 128).size(), QSize(128, 64));
        QCOMPARE(fitWithin(wide, 1024).size(), QSize(512, 256)); // never enlarged
        // The requested side equals the image's shorter one, so the square is cut from the full
        // height.
        QCOMPARE(centredSquare(wide, 256).size(), QSize(256, 256));
        const auto decoded = decodeImage(pngBytes(wide));
        QVERIFY(decoded);
        QCOMPARE(decoded->format, QByteArray("png"));
        QVERIFY(!decoded->animated);
        // The expected size is wrapped in an optional because QCOMPARE needs the same type on both
        // sides.
        QCOMPARE(imageSize(pngBytes(wide)), std::optional<QSize>(QSize(512, 256)));
        QVERIFY(!decodeImage("not a picture"));
        QCOMPARE(posterPlaceholder(64, 36).size(), QSize(64, 36));
    }
};

// QImage works without a GUI application, so a core application is enough. The moc include below
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDevMultipart)
#include "tst_dev_multipart.moc"
