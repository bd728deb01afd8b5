// The attachment block's rules as tables: which attachment is shown how, the order of the
// block, preview and album geometry, file card icons and texts, the viewer's texts, the
// download throttle and the name a save suggests.
#include "attachment_rules.h"

#include <QTest>
#include <optional>

using namespace orvell;
using namespace orvell::attachments;

namespace {

// Being qint64, this keeps products such as 20 * kMiB + 1 in the same 64-bit type as the sizes
// passed to make().
constexpr qint64 kMiB = 1024 * 1024;

// Builds an attachment from the fields the rules look at. An optional left out stays empty, which
// the rules must tell apart from a zero: a missing size and a size of 0 have rows of their own
// below.
Attachment make(const QString &type, qint64 size = 1000, std::optional<int> width = {},
                std::optional<int> height = {}, std::optional<int> durationMs = {},
                std::optional<QString> kind = {}, bool asFile = false)
{
    Attachment a;
    a.id = QStringLiteral("a");
    // The filename repeats the id. Tests of the shown texts set a real filename afterwards.
    a.filename = a.id;
    a.contentType = type;
    a.size = size;
    a.width = width;
    a.height = height;
    a.durationMs = durationMs;
    a.kind = std::move(kind);
    a.asFile = asFile;
    return a;
}

// Works on its own copy, so a freshly made attachment can be given an id in place; ids() reads
// that id back.
Attachment named(Attachment a, const QString &id)
{
    a.id = id;
    a.filename = id;
    return a;
}

// A plain PNG with no kind and not sent as a file, so what the rules make of it depends on the two
// dimensions alone.
Attachment sized(std::optional<int> width, std::optional<int> height)
{
    return make(QStringLiteral("image/png"), 1000, width, height);
}

// Width and height are fixed at 640 by 360, so a clip has what a poster needs and the rows vary
// just the size, the length and the container.
Attachment clip(qint64 size, std::optional<int> durationMs, const QString &type = "video/mp4")
{
    return make(type, size, 640, 360, durationMs);
}

// Reduces a list to its ids, so that a comparison covers both which attachments are there and
// their order, and a failure prints readable names.
QStringList ids(const QList<Attachment> &list)
{
    QStringList out;
    for (const Attachment &a : list)
        out << a.id;
    return out;
}

} // namespace

// Lets an Attachment be stored in a QVariant, and so be a column of the test tables. The macro has
// to stand outside any namespace and name the type in full.
Q_DECLARE_METATYPE(orvell::Attachment)

class TestAttachmentRules : public QObject {
    Q_OBJECT

private slots:
    // The derived flags, one column each: video, has poster, inline video, autoplays, image,
    // media.
    void classification_data()
    {
        QTest::addColumn<Attachment>("attachment");
        QTest::addColumn<QString>("flags"); // "vpiaIm" where set, "-" where not
        // A letter's place in the flags string is the place of its check in classification(), so a
        // new flag means changing both along with each row's string.
        const auto row = [](const char *name, const Attachment &a, const char *flags) {
            QTest::newRow(name) << a << QString::fromLatin1(flags);
        };
        row("photo", sized(800, 600), "----Im");
        // The height alone does not make an image; the next row shows that the width alone does.
        row("image without a width", sized({}, 600), "------");
        row("image with a width only", sized(800, {}), "----Im");
        // Being sent as a file overrides the type and the dimensions, so the same photo loses both
        // flags.
        row("image sent as a file",
            make("image/png", 1000, 800, 600, std::nullopt, std::nullopt, true), "------");
        // Any kind rules an image out here, even one such as "voice" that does not fit the type.
        row("image with a kind", make("image/png", 1000, 800, 600, std::nullopt, "voice", false),
            "------");
        row("short small mp4", clip(5 * kMiB, 60'000), "vpia-m");
        // Inline play and autoplay have separate size limits, 20 MiB and 10 MiB. A clip of 15 MiB
        // lies between them and keeps "i" but loses "a".
        row("15 MiB, 60 s: inline, no autoplay", clip(15 * kMiB, 60'000), "vpi--m");
        // The limit is inclusive: 10 * 1048576 = 10485760 bytes still autoplays, and the next
        // row's 10485761 does not.
        row("exactly 10 MiB autoplays", clip(10 * kMiB, 60'000), "vpia-m");
        row("a byte over 10 MiB", clip(10 * kMiB + 1, 60'000), "vpi--m");
        row("exactly 20 MiB is inline", clip(20 * kMiB, 60'000), "vpi--m");
        // Past the inline limit the clip is no longer media, but it remains a video with a poster.
        row("a byte over 20 MiB", clip(20 * kMiB + 1, 60'000), "vp----");
        // The length limit is inclusive too: 180'000 ms is 180 s exactly.
        row("exactly 180 s is inline", clip(kMiB, 180'000), "vpia-m");
        row("200 s: a file card", clip(kMiB, 200'000), "vp----");
        // A length of zero counts like a missing one: without a known positive length a video is
        // not played inline.
        row("zero length", clip(kMiB, 0), "vp----");
        row("no length", clip(kMiB, {}), "vp----");
        row("quicktime", clip(kMiB, 1000, "video/quicktime"), "vpia-m");
        row("webm", clip(kMiB, 1000, "video/webm"), "vpia-m");
        // Any of the tested video types is a video, but this container stays out of inline play
        // although its size and length are well within the limits.
        row("other container", clip(kMiB, 1000, "video/x-matroska"), "vp----");
        // Unlike an image, a video sent as a file keeps its video and poster flags; it loses
        // inline play and its place among the media.
        row("video sent as a file", make("video/mp4", kMiB, 640, 360, 1000, std::nullopt, true),
            "vp----");
        // A poster needs both dimensions, and they must be positive, as the zero width in the next
        // row shows. Without a poster there is no inline play either.
        row("video without a height",
            make("video/mp4", kMiB, 640, std::nullopt, 1000, std::nullopt, false), "v-----");
        row("video with a zero width", make("video/mp4", kMiB, 0, 360, 1000, std::nullopt, false),
            "v-----");
        // The kind outranks the content type: with the kind "video" this mp4 is not even counted
        // as a video.
        row("round video note", make("video/mp4", kMiB, 640, 640, 1000, "video", false), "------");
        row("voice note", make("audio/ogg", kMiB, std::nullopt, std::nullopt, 1000, "voice", false),
            "------");
        row("pdf", make("application/pdf", kMiB), "------");
    }
    void classification()
    {
        QFETCH(Attachment, attachment);
        QFETCH(QString, flags);
        // Turns one flag into its letter or a dash, so the six results join into a single string
        // and a failure shows all of them at once.
        const auto mark = [](bool set, char c) { return set ? QChar::fromLatin1(c) : u'-'; };
        QString actual;
        actual += mark(attachment.isVideo(), 'v');
        actual += mark(attachment.hasPoster(), 'p');
        actual += mark(attachment.isInlineVideo(), 'i');
        actual += mark(attachment.autoplays(), 'a');
        actual += mark(attachment.isImage(), 'I');
        actual += mark(isMedia(attachment), 'm');
        QCOMPARE(actual, flags);
    }

    void splitKeepsMessageOrderWithinEachPart()
    {
        // Media and other attachments alternate, so a split that sorted or reversed either part
        // would fail. The voice note is kept out of the media by its kind, and "bigclip" by its 30
        // MiB, which is over the inline limit of 20 MiB.
        const QList<Attachment> list{
            named(make("application/pdf"), "pdf"),
            named(make("image/png", 10, 30, 30), "photo1"),
            named(make("audio/ogg", 10, std::nullopt, std::nullopt, 1000, "voice"), "voice"),
            named(make("video/mp4", kMiB, 640, 360, 5000), "clip"),
            named(make("image/jpeg", 10, 40, 30), "photo2"),
            named(make("video/mp4", 30 * kMiB, 640, 360, 5000), "bigclip"),
        };
        const Split parts = split(list);
        QCOMPARE(ids(parts.media), (QStringList{"photo1", "clip", "photo2"}));
        QCOMPARE(ids(parts.others), (QStringList{"pdf", "voice", "bigclip"}));
    }

    void singlePreviewSize_data()
    {
        QTest::addColumn<Attachment>("attachment");
        QTest::addColumn<double>("available");
        QTest::addColumn<QSizeF>("size");
        // The box is 400 wide and 360 high, and the smaller scale wins: min(400 / 4000, 360 /
        // 1000) = 0.1 gives 400 by 100.
        QTest::newRow("panorama") << sized(4000, 1000) << 800.0 << QSizeF(400, 100);
        // The image keeps its scale of 1, and then each side is raised to 60.
        QTest::newRow("tiny image grows to the minimum")
            << sized(30, 30) << 800.0 << QSizeF(60, 60);
        QTest::newRow("never scaled up") << sized(200, 100) << 800.0 << QSizeF(200, 100);
        // Here the height decides: 360 / 900 = 0.4, so the width becomes 300 * 0.4 = 120.
        QTest::newRow("tall: held to 360") << sized(300, 900) << 800.0 << QSizeF(120, 360);
        // The available width replaces 400 when it is smaller: 100 / 800 = 0.125 gives 100 by 75.
        QTest::newRow("narrow column") << sized(800, 600) << 100.0 << QSizeF(100, 75);
        // Scaling by 0.36 gives 3.6 by 360. Raising the width to 60 leaves the height alone, so
        // the proportions of the picture are given up here.
        QTest::newRow("thin: the minimum width only")
            << sized(10, 1000) << 800.0 << QSizeF(60, 360);
        QTest::newRow("no dimensions: 400x300") << sized({}, {}) << 800.0 << QSizeF(400, 300);
        QTest::newRow("no dimensions, narrow") << sized({}, {}) << 200.0 << QSizeF(200, 150);
        // Counting the height as 1 avoids a division by zero; the resulting 200 by 1 is then
        // raised to a height of 60.
        QTest::newRow("zero height counts as 1") << sized(200, 0) << 800.0 << QSizeF(200, 60);
        // A negative width, as a layout may pass before it has settled, must not yield a negative
        // or empty size; both sides fall back to the minimum of 60.
        QTest::newRow("no room at all") << sized(800, 600) << -5.0 << QSizeF(60, 60);
    }
    void singlePreviewSize()
    {
        QFETCH(Attachment, attachment);
        QFETCH(double, available);
        QFETCH(QSizeF, size);
        // The namespace has to be written out, because inside the class the bare name finds this
        // test method and not the function under test. The same goes for the other tests named
        // after their function.
        QCOMPARE(attachments::singlePreviewSize(attachment, available), size);
    }

    void albumRows_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("0") << 0 << QList<int>{};
        QTest::newRow("1") << 1 << QList<int>{1};
        QTest::newRow("2") << 2 << QList<int>{2};
        // Three is the case of more than one item where a row holds a single tile: one wide tile
        // on top and two below.
        QTest::newRow("3") << 3 << QList<int>{1, 2};
        QTest::newRow("4") << 4 << QList<int>{2, 2};
        QTest::newRow("5") << 5 << QList<int>{2, 3};
        QTest::newRow("6") << 6 << QList<int>{3, 3};
        // A row holds at most three tiles, and where rows differ in length the shorter ones come
        // first: 7 is 2 + 2 + 3 and not 3 + 3 + 1.
        QTest::newRow("7") << 7 << QList<int>{2, 2, 3};
        QTest::newRow("8") << 8 << QList<int>{2, 3, 3};
        QTest::newRow("9") << 9 << QList<int>{3, 3, 3};
        QTest::newRow("10") << 10 << QList<int>{2, 2, 3, 3};
        // The count is capped at 10, so 14 items get the same rows as 10 and the other four have
        // no tile.
        QTest::newRow("more than 10") << 14 << QList<int>{2, 2, 3, 3};
    }
    void albumRows()
    {
        QFETCH(int, n);
        QFETCH(QList<int>, rows);
        QCOMPARE(attachments::albumRows(n), rows);
    }

    void albumLayout_data()
    {
        QTest::addColumn<QList<Attachment>>("media");
        QTest::addColumn<double>("available");
        QTest::addColumn<QList<QRectF>>("rects");
        const Attachment square = sized(500, 500);
        // The album is at most 400 wide even with 600 available. One gap of 3 leaves 397, which is
        // 198.5 for each square, and the second starts at 198.5 + 3 = 201.5.
        QTest::newRow("two squares")
            << QList<Attachment>{square, square} << 600.0
            << QList<QRectF>{{0, 0, 198.5, 198.5}, {201.5, 0, 198.5, 198.5}};
        // A tile alone in its row takes the full width: 400 * 900 / 1600 = 225. The next row
        // starts a gap lower, at 228.
        QTest::newRow("three: a wide first row, then two")
            << QList<Attachment>{sized(1600, 900), square, square} << 600.0
            << QList<QRectF>{{0, 0, 400, 225}, {0, 228, 198.5, 198.5}, {201.5, 228, 198.5, 198.5}};
        // At full width this photo would be far higher than 260, so its row is cut to that and the
        // second row starts at 263.
        QTest::newRow("three: a tall first photo is held to 260")
            << QList<Attachment>{sized(900, 1600), square, square} << 600.0
            << QList<QRectF>{{0, 0, 400, 260}, {0, 263, 198.5, 198.5}, {201.5, 263, 198.5, 198.5}};
        // Both rows hit the lower bound. The squares are (100 - 3) / 2 = 48.5 wide and would be as
        // high, but are raised to 90; their widths stay, so the row still fits the album.
        QTest::newRow("three: a panorama first is held to 90")
            << QList<Attachment>{sized(4000, 500), square, square} << 100.0
            << QList<QRectF>{{0, 0, 100, 90}, {0, 93, 48.5, 90}, {51.5, 93, 48.5, 90}};
        // Ratios 4 and 0.1 clamp to 1.8 and 0.6: R = 2.4, row 397 / 2.4.
        QTest::newRow("ratios clamped")
            << QList<Attachment>{sized(4000, 1000), sized(100, 1000)} << 400.0
            << QList<QRectF>{{0, 0, 297.75, 165.41666666666666},
                             {300.75, 0, 99.25, 165.41666666666666}};
        // The ratios add up to 3.6, and 397 / 3.6 = 110.28 is above the minimum of 90, so the row
        // keeps its computed height.
        QTest::newRow("two wide: a low row")
            << QList<Attachment>{sized(1800, 1000), sized(1800, 1000)} << 400.0
            << QList<QRectF>{{0, 0, 198.5, 110.27777777777777},
                             {201.5, 0, 198.5, 110.27777777777777}};
        // One missing dimension is enough to count as square. Each tile is (151 - 3) / 2 = 74
        // wide, and the height is raised from 74 to 90.
        QTest::newRow("missing sizes count as square, narrow album")
            << QList<Attachment>{sized({}, {}), sized(300, {})} << 151.0
            << QList<QRectF>{{0, 0, 74, 90}, {77, 0, 74, 90}};
        // 10 by 0 is read as 10 by 1, and that ratio is clamped to 1.8. With the square the sum is
        // 2.8, so the row is 397 / 2.8 = 141.79 high and the first tile 1.8 times as wide.
        QTest::newRow("zero height counts as 1")
            << QList<Attachment>{sized(10, 0), square} << 400.0
            << QList<QRectF>{{0, 0, 255.21428571428572, 141.78571428571428},
                             {258.21428571428572, 0, 141.78571428571428, 141.78571428571428}};
    }
    void albumLayout()
    {
        QFETCH(QList<Attachment>, media);
        QFETCH(double, available);
        QFETCH(QList<QRectF>, rects);
        const QList<TileRect> tiles = attachments::albumLayout(media, available);
        // The sizes come first: a failed QCOMPARE leaves the test, so the loop below cannot index
        // past the end of the expected list.
        QCOMPARE(tiles.size(), rects.size());
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            // The index points back into the media list, so tiles must come out in the order of
            // the media.
            QCOMPARE(tiles.at(i).index, int(i));
            QCOMPARE(tiles.at(i).rect, rects.at(i));
        }
        QCOMPARE(albumHeight(tiles), rects.back().bottom());
    }

    // Whatever the mix, every row spans the album exactly and rows follow 3 apart.
    void albumRowsSpanTheAlbum()
    {
        // Twelve items, two more than an album takes, with missing, tiny, very wide and very tall
        // sizes among them, so the clamps and the cap come into play as n grows.
        const QList<Attachment> mix{sized(4000, 1000), sized(300, 900),   sized({}, {}),
                                    sized(640, 480),   sized(1, 1),       sized(1000, 1600),
                                    sized(500, 500),   sized(2000, 1000), sized(333, 777),
                                    sized(100, 10),    sized(10, 10),     sized(20, 30)};
        for (int n = 2; n <= mix.size(); ++n) {
            // 380 is below the album's maximum of 400, so the rows have to fill exactly the width
            // passed in.
            const QList<TileRect> tiles = attachments::albumLayout(mix.mid(0, n), 380);
            QCOMPARE(tiles.size(), qsizetype(qMin(n, kMaxAlbumItems)));
            // The running state of the walk: rowTop is where the next row must start, and next is
            // the index of its first tile.
            double rowTop = 0;
            qsizetype next = 0;
            // The uncapped n is passed on purpose of the check: the row lengths must add up to the
            // tiles laid out, or the lookups below would run past the list.
            for (const int k : attachments::albumRows(n)) {
                const QRectF first = tiles.at(next).rect;
                const QRectF last = tiles.at(next + k - 1).rect;
                QCOMPARE(first.left(), 0.0);
                QCOMPARE(first.top(), rowTop);
                QCOMPARE(last.right(), 380.0);
                for (int j = 0; j < k; ++j) {
                    const QRectF r = tiles.at(next + j).rect;
                    QCOMPARE(r.height(), first.height());
                    // A row is between 90 and 200 high, or up to 260 when it holds a single tile.
                    QVERIFY(r.height() >= 90 && r.height() <= (k == 1 ? 260 : 200));
                    if (j > 0)
                        QCOMPARE(r.left(), tiles.at(next + j - 1).rect.right() + kAlbumGap);
                }
                // The next row is expected a gap below this one; after the last row this leaves
                // one gap too many, which the height check takes off again.
                rowTop = first.bottom() + kAlbumGap;
                next += k;
            }
            QCOMPARE(albumHeight(tiles), rowTop - kAlbumGap);
        }
    }

    void extension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        // The last dot counts, and the result is in upper case, the form the colour table below is
        // given.
        QTest::newRow("last dot, upper case") << "report.final.PDF"
                                              << "PDF";
        QTest::newRow("lower case") << "notes.txt"
                                    << "TXT";
        QTest::newRow("no dot") << "Makefile"
                                << "";
        // A longer extension is cut and not dropped, so "markdown" still yields "MARK".
        QTest::newRow("five letters cut to four") << "x.markdown"
                                                  << "MARK";
        QTest::newRow("four letters kept") << "a.docx"
                                           << "DOCX";
        // A dot at the very start marks a hidden file and no extension, so the name has none.
        QTest::newRow("dot first") << ".bashrc"
                                   << "";
        QTest::newRow("nothing after the dot") << "name."
                                               << "";
        QTest::newRow("double extension") << "archive.tar.gz"
                                          << "GZ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void extension()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(extensionOf(name), extension);
    }

    void fileTypeColor_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("pdf") << "PDF"
                             << "application/pdf" << QColor(0xE5534B);
        QTest::newRow("text document") << "MD"
                                       << "text/markdown" << QColor(0x4A90E2);
        QTest::newRow("docx") << "DOCX"
                              << "application/octet-stream" << QColor(0x4A90E2);
        QTest::newRow("sheet") << "CSV"
                               << "text/csv" << QColor(0x3BA55C);
        QTest::newRow("slides") << "ODP"
                                << "" << QColor(0xE8833A);
        QTest::newRow("archive by extension") << "7Z"
                                              << "" << QColor(0xD9A62E);
        QTest::newRow("archive by type") << ""
                                         << "application/x-zip-compressed" << QColor(0xD9A62E);
        QTest::newRow("program") << "APK"
                                 << "" << QColor(0x7D8590);
        QTest::newRow("audio") << "OGG"
                               << "audio/ogg" << QColor(0x9B59B6);
        QTest::newRow("video") << "MKV"
                               << "video/x-matroska" << QColor(0xD64F8A);
        QTest::newRow("image") << "HEIC"
                               << "image/heic" << QColor(0x16A6A6);
        // This row and the next two fix the order of the checks: the document extensions win over
        // the content type, and the zip type wins over the program extensions.
        QTest::newRow("extension before type") << "PDF"
                                               << "audio/mpeg" << QColor(0xE5534B);
        QTest::newRow("document before zip type") << "DOCX"
                                                  << "application/zip" << QColor(0x4A90E2);
        QTest::newRow("zip type before program") << "EXE"
                                                 << "application/zip" << QColor(0xD9A62E);
        // What no rule matches gets the accent colour handed in by the caller.
        QTest::newRow("anything else: accent") << "XYZ"
                                               << "application/octet-stream" << QColor(0x5865F2);
    }
    void fileTypeColor()
    {
        QFETCH(QString, extension);
        QFETCH(QString, contentType);
        QFETCH(QColor, colour);
        const QColor actual = attachments::fileTypeColor(extension, contentType, QColor(0x5865F2));
        QCOMPARE(actual, colour);
        // The expected colours are built from plain RGB numbers, which QColor takes as opaque.
        QCOMPARE(actual.alpha(), 255);
    }

    void texts_data()
    {
        QTest::addColumn<Attachment>("attachment");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("viewer");
        // 1536 / 1024 = 1.5, shown with one decimal. The details line has the size alone, while
        // the viewer puts the filename before it.
        Attachment pdf = make("application/pdf", 1536);
        pdf.filename = QStringLiteral("report.pdf");
        QTest::newRow("file") << pdf << "1.5 КБ"
                              << "report.pdf  ·  1.5 КБ";
        // 75'000 ms reads as 1:15. The length appears in the details line, and the viewer shows
        // the dimensions in its place.
        Attachment video = make("video/mp4", 3 * kMiB, 1920, 1080, 75'000);
        video.filename = QStringLiteral("clip.mp4");
        QTest::newRow("video") << video << "3.0 МБ  ·  1:15"
                               << "clip.mp4  ·  1920×1080  ·  3.0 МБ";
        // A missing part disappears together with its separator. One dimension without the other
        // is left out as well, and 10 МБ is written without a decimal, unlike 3.0 МБ.
        Attachment noLength = make("video/x-matroska", 10 * kMiB, 1920, std::nullopt);
        noLength.filename = QStringLiteral("raw.mkv");
        QTest::newRow("video without length or height") << noLength << "10 МБ"
                                                        << "raw.mkv  ·  10 МБ";
        // Its kind means it does not count as a video, so the 5 s are missing from the details,
        // but the viewer still shows its dimensions.
        Attachment note = make("video/mp4", 2048, 240, 240, 5000, "video");
        note.filename = QStringLiteral("note.mp4");
        QTest::newRow("a round note is no video") << note << "2.0 КБ"
                                                  << "note.mp4  ·  240×240  ·  2.0 КБ";
    }
    void texts()
    {
        QFETCH(Attachment, attachment);
        QFETCH(QString, details);
        QFETCH(QString, viewer);
        QCOMPARE(detailsLine(attachment), details);
        QCOMPARE(viewerInfo(attachment), viewer);
    }

    void progressAndPosition()
    {
        const Attachment file = make("application/zip", 3 * kMiB);
        QCOMPARE(progressLine(file, 0), QStringLiteral("0 Б из 3.0 МБ"));
        QCOMPARE(progressLine(file, 0.5), QStringLiteral("1.5 МБ из 3.0 МБ"));
        // The fraction of the size is rounded to whole bytes: 1000 * 0.2506 = 250.6 becomes 251.
        // 1000 stays in bytes because it is below 1024.
        QCOMPARE(progressLine(make("text/plain", 1000), 0.2506), QStringLiteral("251 Б из 1000 Б"));
        // With one item or none there is no position to tell, so the text is empty. Otherwise the
        // index counts from 0 and the text from 1.
        QCOMPARE(viewerPosition(0, 1), QString());
        QCOMPARE(viewerPosition(0, 0), QString());
        QCOMPARE(viewerPosition(0, 3), QStringLiteral("1 из 3"));
        QCOMPARE(viewerPosition(4, 5), QStringLiteral("5 из 5"));
    }

    void progressWorthStoring_data()
    {
        QTest::addColumn<double>("last");
        QTest::addColumn<double>("next");
        QTest::addColumn<bool>("store");
        QTest::newRow("below a step") << 0.0 << 0.009 << false;
        QTest::newRow("exactly a step") << 0.0 << 0.01 << true;
        // In doubles 0.03 - 0.02 comes out slightly below 0.01, so a bare comparison with the step
        // would skip this value; the next row has the same trouble.
        QTest::newRow("a step despite rounding") << 0.02 << 0.03 << true;
        QTest::newRow("a step from an odd start") << 0.1 << 0.11 << true;
        // The allowance for rounding has to stay small: 0.0099 is still not a step.
        QTest::newRow("just short of a step") << 0.5 << 0.5099 << false;
        // The end is stored although it is just 0.005 away, or the progress would stop short of
        // complete. Once 1.0 is stored, it is not stored again.
        QTest::newRow("the end, however close") << 0.995 << 1.0 << true;
        QTest::newRow("the end again") << 1.0 << 1.0 << false;
        QTest::newRow("backwards") << 0.3 << 0.2 << false;
    }
    void progressWorthStoring()
    {
        QFETCH(double, last);
        QFETCH(double, next);
        QFETCH(bool, store);
        QCOMPARE(attachments::progressWorthStoring(last, next), store);
    }

    void suggestedSaveName_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        QTest::newRow("unicode kept") << "Отчёт 2024 😀.pdf"
                                      << "Отчёт 2024 😀.pdf";
        QTest::newRow("relative path") << "../../etc/passwd"
                                       << "passwd";
        // The backslash separates paths on whatever system the test runs, so the directories go
        // here too.
        QTest::newRow("windows path") << "C:\\x\\a.txt"
                                      << "a.txt";
        QTest::newRow("mixed separators") << "a/b\\..\\c.txt"
                                          << "c.txt";
        // Nothing is left after the last separator, so the fallback name "file" is used.
        QTest::newRow("ends in a separator") << "folder/"
                                             << "file";
        // The length is passed because the string would otherwise end at the NUL.
        QTest::newRow("NUL inside") << QString::fromUtf16(u"a\0b", 3) << "ab";
        QTest::newRow("controls") << "tab\there\r\n\x7f.txt"
                                  << "tabhere.txt";
        // These characters are dropped and not replaced, so the letters close up.
        QTest::newRow("reserved characters") << "a:b*c?d\"e<f>g|h.txt"
                                             << "abcdefgh.txt";
        // U+202E makes the text after it display from right to left, which would hide the real
        // ending; without it the name reads as it is.
        QTest::newRow("direction override")
            << QString::fromUtf16(u"invoice\u202Etxt.exe") << "invoicetxt.exe";
        QTest::newRow("dot") << "."
                             << "file";
        QTest::newRow("dot dot") << ".."
                                 << "file";
        QTest::newRow("only dots") << "....."
                                   << "file";
        QTest::newRow("dots and spaces") << " . . "
                                         << "file";
        QTest::newRow("empty") << ""
                               << "file";
        // Dots and spaces are trimmed at both ends, so a hidden file's name loses its leading dot.
        QTest::newRow("leading dot, trailing dot and space") << " .hidden. "
                                                             << "hidden";
        // Windows reserves device names even with an extension, hence the underscore in front. The
        // letters keep their case, and a longer word such as "console" is left alone.
        QTest::newRow("device name") << "CON.txt"
                                     << "_CON.txt";
        QTest::newRow("device name, lower case") << "com1"
                                                 << "_com1";
        QTest::newRow("not a device name") << "console.txt"
                                           << "console.txt";
        const QString a300(300, u'a');
        // The limit is 200 with the extension included, so 196 letters and ".pdf" remain.
        QTest::newRow("long: the extension kept") << a300 + ".pdf" << QString(196, u'a') + ".pdf";
        QTest::newRow("long without extension") << a300 << QString(200, u'a');
        // An ending this long is not kept as an extension; the whole name is simply cut: 2 + 198 =
        // 200.
        QTest::newRow("long extension is not one") << "x." + a300 << "x." + QString(198, u'a');
        // ".txt" leaves room for 196 units, and the 196th would be the first half of an emoji. The
        // cut moves back to 195, so the result has 199 units.
        QTest::newRow("long: no half surrogate pair")
            << QString(195, u'a') + QString::fromUtf16(u"😀").repeated(10) + ".txt"
            << QString(195, u'a') + ".txt";
        // The cut at 196 leaves one space after the letters, and that is trimmed before the
        // extension is put back.
        QTest::newRow("long: no trailing space before the extension")
            << QString(195, u'a') + QString(100, u' ') + "b.txt" << QString(195, u'a') + ".txt";
    }
    void suggestedSaveName()
    {
        QFETCH(QString, sent);
        QFETCH(QString, suggested);
        const QString name = attachments::suggestedSaveName(sent);
        QCOMPARE(name, suggested);
        // size() counts UTF-16 units, so this is the limit in units and not in visible characters.
        QVERIFY(name.size() <= kMaxSaveNameLength);
    }
};

QTEST_MAIN(TestAttachmentRules)
#include "tst_attachment_rules.moc"
