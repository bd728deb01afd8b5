/*
 * Feeds pictures built in memory to the image preparation functions and checks what comes back.
 * The inputs are hand-assembled GIFs, a drawn picture encoded by Qt, and bare signatures or junk.
 * Each _data slot fills a table, and the slot of the same name runs once per row. An output that
 * must pass through untouched is compared byte for byte; a converted one is decoded again and
 * judged by its size and pixels.
 */
#include "files/images.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

using namespace orvell;

namespace {

// A 1x1 GIF frame of palette entry `index` (0 black, 1 white), LZW-coded by hand.
QByteArray gifFrame(int index)
{
    QByteArray frame = QByteArray::fromHex("21f904000a000000"); // 10 ms delay
    frame += QByteArray::fromHex("2c00000000010001000002");     // 1x1 at 0,0; min code size 2
    // The two strings differ only in the colour of the single pixel, so neighbouring frames really
    // change.
    frame += QByteArray::fromHex(index == 0 ? "02440100" : "024c0100");
    return frame;
}

// Frames alternate black and white: gif(3) is black, white, black. The looping block is written
// even for one frame, so its presence alone must not make a picture count as animated.
QByteArray gif(int frames)
{
    QByteArray bytes = "GIF89a";
    bytes += QByteArray::fromHex("0100010080000000"
                                 "0000ffffff"); // 1x1, two-colour palette
    bytes += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000");
    for (int i = 0; i < frames; ++i)
        bytes += gifFrame(i % 2);
    bytes += ';';
    return bytes;
}

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// No format is named, so Qt goes by the content. Bytes it can't read give a null image of size
// 0x0, which the size comparisons in the tests then catch.
QImage decodeImage(const QByteArray &bytes)
{
    return QImage::fromData(bytes);
}

// Red all over, with the centred square (widened to whole pixels) green: only a correct
// centred crop comes out green to its very edges.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    const int side = std::min(width, height);
    // Dividing by 2.0 keeps the half pixel of an odd margin; integer division would hide it.
    const double left = (width - side) / 2.0;
    const double top = (height - side) / 2.0;
    // Rounds outwards. For 301x200 the square runs from 50.5 to 250.5, so columns 50 up to 251 are
    // painted and a crop that starts on either side of the half pixel still finds green.
    const int x0 = int(std::floor(left));
    const int y0 = int(std::floor(top));
    const int x1 = int(std::ceil(left + side));
    const int y1 = int(std::ceil(top + side));
    QPainter painter(&image);
    painter.fillRect(x0, y0, x1 - x0, y1 - y0, Qt::green);
    return image;
}

// Leaves room for small resampling errors, but a tenth of red blended in (about 25) already fails.
bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 230 && qRed(pixel) < 25 && qBlue(pixel) < 25;
}

} // namespace

// The slots share their names with the functions under test, so calls are written with orvell:: in
// front; a bare name would find the slot, which takes no arguments.
class TestImages : public QObject {
    Q_OBJECT

private slots:
    void ensureWebImage_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expect"); // "same", "png" or "error"

        const QByteArray png = encode(photo(40, 30), "PNG");
        QTest::newRow("png passes") << png << "same";
        // Only the signature is looked at: the service does the real check.
        QTest::newRow("png signature passes") << QByteArray("\x89PNG\r\n\x1a\n-rest", 14) << "same";
        QTest::newRow("jpeg signature passes") << QByteArray("\xFF\xD8\xFF\xE0", 4) << "same";
        QTest::newRow("real jpeg passes") << encode(photo(40, 30), "JPEG") << "same";
        QTest::newRow("bmp becomes png") << encode(photo(40, 30), "BMP") << "png";
        // This GIF carries the looping block as well, yet with one frame it has to be converted.
        QTest::newRow("still gif becomes png") << gif(1) << "png";
        QTest::newRow("animated gif unchanged") << gif(3) << "same";
        QTest::newRow("bare png signature is decoded")
            << QByteArray("\x89PNG\r\n\x1a\n", 8) << "error";
        // The length is passed because the data contains zero bytes. The literal is split after
        // \x18 because the f of ftyp is a hex digit and would be read as part of the escape.
        QTest::newRow("heic header") << QByteArray("\0\0\0\x18"
                                                   "ftypheic\0\0\0\0mif1heic",
                                                   24)
                                     << "error";
        QTest::newRow("text") << QByteArray("not a picture at all") << "error";
        QTest::newRow("empty") << QByteArray() << "error";
    }

    void ensureWebImage()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, expect);
        if (expect == QLatin1String("error")) {
            try {
                orvell::ensureWebImage(input);
                QFAIL("no exception");
            } catch (const UnsupportedImageException &e) {
                QCOMPARE(e.message(),
                         QStringLiteral("Этот формат картинки не поддерживается (например, AVIF "
                                        "или HEIC). Сохраните её как PNG или JPG и попробуйте "
                                        "снова"));
                // A handler that knows only std::exception must read the same text, so what() has
                // to be its UTF-8 form.
                QCOMPARE(QString::fromUtf8(e.what()), e.message());
            }
            return;
        }
        const QByteArray out = orvell::ensureWebImage(input);
        if (expect == QLatin1String("same")) {
            QCOMPARE(out, input);
            return;
        }
        QVERIFY(out.startsWith("\x89PNG"));
        const QImage before = decodeImage(input);
        const QImage after = decodeImage(out);
        QCOMPARE(after.size(), before.size());
        // BMP, GIF and PNG lose nothing and pixel() returns plain ARGB for any storage format, so
        // exact equality holds: red for the BMP, black for the GIF.
        QCOMPARE(after.pixel(0, 0), before.pixel(0, 0));
    }

    void prepareSquareImage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("edge");

        // The expected edge is the shorter side, capped at 512: 1920x1080 gives 512, while 300x200
        // stays at 200 because small pictures are not enlarged.
        QTest::newRow("landscape photo is cut and scaled") << 1920 << 1080 << 512;
        QTest::newRow("small landscape keeps its side") << 300 << 200 << 200;
        QTest::newRow("portrait") << 200 << 300 << 200;
        QTest::newRow("odd margin") << 301 << 200 << 200;
        QTest::newRow("odd margin, scaled") << 1081 << 600 << 512;
        QTest::newRow("large square") << 600 << 600 << 512;
        QTest::newRow("exactly 512") << 512 << 700 << 512;
        QTest::newRow("tiny") << 3 << 1 << 1;
    }

    void prepareSquareImage()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, edge);

        const auto [name, bytes] = orvell::prepareSquareImage(QStringLiteral("photo.jpeg"),
                                                              encode(photo(width, height), "PNG"));
        QCOMPARE(name, QStringLiteral("photo.png"));
        QVERIFY(bytes.startsWith("\x89PNG"));
        const QImage out = decodeImage(bytes);
        QCOMPARE(out.size(), QSize(edge, edge));
        // The corners matter most: red begins right outside the painted square, so a shifted crop
        // or a squeezed whole picture shows red there.
        for (const QPoint point : {QPoint(0, 0), QPoint(edge - 1, 0), QPoint(0, edge - 1),
                                   QPoint(edge - 1, edge - 1), QPoint(edge / 2, edge / 2)}) {
            if (!isGreen(out.pixel(point)))
                QFAIL(qPrintable(QStringLiteral("not the centre at %1,%2: %3")
                                     .arg(point.x())
                                     .arg(point.y())
                                     .arg(QColor(out.pixel(point)).name())));
        }
    }

    void animationPassesThroughSquare()
    {
        const QByteArray animation = gif(2);
        const auto [name, bytes] =
            orvell::prepareSquareImage(QStringLiteral("wave.gif"), animation);
        QCOMPARE(name, QStringLiteral("wave.gif"));
        // A PNG made from one frame would lose the motion, so both the bytes and the .gif name
        // have to survive.
        QCOMPARE(bytes, animation);
    }

    void squareRefusesUndecodable()
    {
        QVERIFY_THROWS_EXCEPTION(
            UnsupportedImageException,
            orvell::prepareSquareImage(QStringLiteral("a.heic"), QByteArray("garbage bytes")));
    }

    void pngFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The name is cut at its last dot if anything stands before it, and .png is added;
        // otherwise the result is image.png. So "photo." keeps its stem, while ".hidden" has none.
        QTest::newRow("extension replaced") << "photo.jpeg"
                                            << "photo.png";
        QTest::newRow("last dot counts") << "archive.tar.gz"
                                         << "archive.tar.png";
        QTest::newRow("only a leading dot") << ".hidden"
                                            << "image.png";
        QTest::newRow("no dot") << "avatar"
                                << "image.png";
        QTest::newRow("empty") << ""
                               << "image.png";
        QTest::newRow("trailing dot") << "photo."
                                      << "photo.png";
    }

    void pngFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(orvell::pngFileName(name), expected);
    }
};

QTEST_MAIN(TestImages)
#include "tst_images.moc"
