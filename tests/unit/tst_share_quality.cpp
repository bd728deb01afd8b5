/*
 * Checks the functions that turn displays and a chosen preset into screen-share settings. A preset
 * is picked by name and by whether the display is fast enough, and the list of displays gives the
 * capture size. sharePlan() combines a capture size with a preset into a track, simulcast layers
 * and an optional scale-down, and pinFullQuality() then applies that plan to the sender's
 * encodings. Nothing is captured or sent: the tests compare plain values.
 */
#include "voice/share_quality.h"

#include <QTest>

using namespace orvell;
using media::SenderEncoding;
using media::VideoLayer;

// Lets a list of displays be stored in a test data column and fetched back.
Q_DECLARE_METATYPE(QList<DisplayInfo>)

// The screen-share presets, the fast-display gate, the capture size, and what a preset makes
// of a capture: the track, the simulcast layers and the full-quality encoding's pinning.
class TestShareQuality : public QObject {
    Q_OBJECT

    static QStringList names(const QList<ShareQuality> &presets)
    {
        QStringList list;
        for (const ShareQuality &preset : presets)
            list << preset.name;
        return list;
    }

private slots:
    void presetsFollowTheDisplay()
    {
        QCOMPARE(names(ShareQuality::available(false)),
                 (QStringList{"text", "hd30", "hd60", "qhd60"}));
        QCOMPARE(names(ShareQuality::available(true)),
                 (QStringList{"text", "hd30", "hd60", "qhd60", "hd120"}));
        QCOMPARE(ShareQuality::byName(QStringLiteral("hd120"), true).name, "hd120");
        // A preset that exists but is not offered on this display falls back to hd30, the same as
        // no name or an unknown one.
        QCOMPARE(ShareQuality::byName(QStringLiteral("hd120"), false).name, "hd30");
        QCOMPARE(ShareQuality::byName(std::nullopt, true).name, "hd30");
        QCOMPARE(ShareQuality::byName(QStringLiteral("4k"), true).name, "hd30");
        QCOMPARE(ShareQuality::byName(QStringLiteral("text"), false).title,
                 QStringLiteral("Текст и код"));

        QVERIFY(!supports120Fps({}));
        // Size does not help, the refresh rate decides: 118.9 is too slow and 119 is enough. One
        // such display suffices.
        QVERIFY(!supports120Fps({{QSize(1920, 1080), 60}, {QSize(2560, 1440), 118.9}}));
        QVERIFY(supports120Fps({{QSize(1920, 1080), 60}, {QSize(1920, 1080), 119}}));
    }

    void largestDisplay_data()
    {
        QTest::addColumn<QList<DisplayInfo>>("displays");
        QTest::addColumn<QSize>("size");
        QTest::newRow("none") << QList<DisplayInfo>{} << QSize(1920, 1080);
        QTest::newRow("taller wins")
            << QList<DisplayInfo>{{QSize(2560, 1440), 60}, {QSize(1920, 1200), 60}}
            << QSize(2560, 1440);
        // Heights of 768 and 1024 are both below 1080, so neither display is taken.
        QTest::newRow("small ones keep the floor")
            << QList<DisplayInfo>{{QSize(1366, 768), 60}, {QSize(1280, 1024), 60}}
            << QSize(1920, 1080);
        // Both are 1440 high, so the first keeps its place and the second's 144 Hz counts for
        // nothing.
        QTest::newRow("earlier wins a tie")
            << QList<DisplayInfo>{{QSize(3440, 1440), 60}, {QSize(2560, 1440), 144}}
            << QSize(3440, 1440);
    }
    void largestDisplay()
    {
        QFETCH(QList<DisplayInfo>, displays);
        QFETCH(QSize, size);
        // Qualified, because the test's own name hides the function.
        QCOMPARE(orvell::largestDisplay(displays), size);
    }

    void plan_data()
    {
        QTest::addColumn<QSize>("capture");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<double>("scaleDown"); // 0: none
        QTest::addColumn<QList<VideoLayer>>("layers");
        // 1440 lines have to shrink to the preset's 1080: 1440 / 1080 = 1.33. A layer is width,
        // height, frames per second and bits per second.
        QTest::newRow("1440p at 1080p60")
            << QSize(2560, 1440) << "hd60" << 1440.0 / 1080
            << QList<VideoLayer>{{960, 540, 15, 700'000}, {1280, 720, 30, 2'000'000}};
        // The capture has fewer lines than the preset's 1440, so there is no factor at all rather
        // than one below 1.
        QTest::newRow("1080p at 1440p: no upscale")
            << QSize(1920, 1080) << "qhd60" << 0.0
            << QList<VideoLayer>{{960, 540, 15, 700'000}, {1280, 720, 30, 2'000'000}};
        // 2160 / 1080 = 2. With this preset the second layer's frame rate also comes down from 30
        // to 15.
        QTest::newRow("4k for text")
            << QSize(3840, 2160) << "text" << 2.0
            << QList<VideoLayer>{{960, 540, 15, 700'000}, {1280, 720, 15, 2'000'000}};
        // Widths follow the capture's shape and are cut, not rounded: 1000 * 540 / 700 = 771.4
        // gives 771, and 1000 * 720 / 700 = 1028.6 gives 1028.
        QTest::newRow("a narrow window")
            << QSize(1000, 700) << "hd30" << 0.0
            << QList<VideoLayer>{{771, 540, 15, 700'000}, {1028, 720, 30, 2'000'000}};
    }
    void plan()
    {
        QFETCH(QSize, capture);
        QFETCH(QString, preset);
        QFETCH(double, scaleDown);
        QFETCH(QList<VideoLayer>, layers);
        const ShareQuality quality = ShareQuality::byName(preset, true);
        const SharePlan plan = sharePlan(capture, quality, QStringLiteral("vp8"));
        // The track keeps the full capture size; shrinking is left to the scale-down factor.
        QCOMPARE(plan.track.width, capture.width());
        QCOMPARE(plan.track.height, capture.height());
        QCOMPARE(plan.track.fps, quality.fps);
        // Presets hold kilobits per second, the track takes bits per second.
        QCOMPARE(plan.track.maxBitrate, quality.bitrateKbps * 1000);
        QVERIFY(!plan.track.captureSystemAudio);
        QCOMPARE(plan.publish.codec, "vp8");
        QVERIFY(plan.publish.simulcast);
        QVERIFY(!plan.publish.backupCodec);
        QCOMPARE(plan.publish.degradation, quality.degradation);
        QCOMPARE(plan.publish.layers, layers);
        // The data writes 0 for no scale-down, so an absent value is mapped to it.
        QCOMPARE(plan.scaleDown.value_or(0), scaleDown);

        // Only the full-quality encoding is pinned; the layers keep the stack's values.
        QList<SenderEncoding> encodings{{4.0, {}, {}}, {2.0, {}, {}}, {std::nullopt, {}, {}}};
        // The entry without a scale-down of its own is the full-quality one. It is changed in
        // place, and true reports that it was found.
        QVERIFY(pinFullQuality(encodings, plan, quality));
        QCOMPARE(encodings.at(0), (SenderEncoding{4.0, {}, {}}));
        QCOMPARE(encodings.at(1), (SenderEncoding{2.0, {}, {}}));
        QCOMPARE(encodings.at(2),
                 (SenderEncoding{plan.scaleDown, quality.fps, quality.bitrateKbps * 1000}));
        // With no unscaled entry there is nothing to pin, which is reported as false.
        QList<SenderEncoding> layersOnly{{2.0, {}, {}}};
        QVERIFY(!pinFullQuality(layersOnly, plan, quality));
    }
};

QTEST_GUILESS_MAIN(TestShareQuality)
#include "tst_share_quality.moc"
