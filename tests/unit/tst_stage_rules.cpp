// The stage's rules: how tiles share the area (and never get a negative size), the receive
// quality each asks for, the quality bars, the round buttons per session state and the texts.
#include "stage_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::stage;
using media::ConnectionQuality;
using media::VideoQuality;

// Checks the pure layout, quality, button and text functions by calling them with plain values, so
// no session, service or media engine takes part. Qt Test pairs a slot with the function of the
// same name plus "_data" and runs it once per row, and QFETCH reads the columns by name. Slots
// without such a partner run once with their values inline. The tests share no mutable state, so
// rows and slots can run in any order; two static helpers build a fresh guild channel and a fresh
// conversation for the text checks.
class TestStageRules : public QObject {
    Q_OBJECT

    static Channel guildChannel()
    {
        Channel channel;
        channel.id = 10;
        channel.guildId = 1;
        channel.kind = ChannelKind::voice;
        channel.name = QStringLiteral("Голосовая");
        return channel;
    }

    // The user, id 1, is listed before the other member, so code that simply took the first member
    // would produce "Я" and fail in texts(). Neither guildId nor name is set here: the expected
    // title has to come from dmMembers.
    static Channel conversation()
    {
        Channel channel;
        channel.id = 20;
        channel.kind = ChannelKind::dm;
        Member me;
        me.user.id = 1;
        me.user.displayName = QStringLiteral("Я");
        Member other;
        other.user.id = 2;
        other.user.displayName = QStringLiteral("Борис");
        channel.dmMembers = {me, other};
        return channel;
    }

private slots:
    void grid_data()
    {
        // Every value streamed into a row must have exactly its column's type, in column order.
        // That is why sizes are written as 1000.0: a plain 1000 is an int and Qt Test rejects it
        // for a double column.
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tileHeight");

        // The full width gives 1000 * 9 / 16 = 562.5, which still fits in 600, so width is the
        // limit.
        QTest::newRow("one tile: width-bound") << 1 << 1000.0 << 600.0 << 1 << 562.5;
        // 279 against 144 (one column), 184.5 (three) and 137.25 (four).
        QTest::newRow("four tiles: two columns") << 4 << 1000.0 << 600.0 << 2 << 279.0;
        // One column gives 400 * 9 / 16 = 225, and the height would allow (1000 - 8) / 2 = 496.
        // Two columns leave (400 - 8) / 2 = 196 of width and a height of only 110.25, so stacking
        // wins.
        QTest::newRow("two tiles in a tall area: one column") << 2 << 400.0 << 1000.0 << 1 << 225.0;
        // No tiles means zero columns, so a caller that divides by the column count has to handle
        // this case first.
        QTest::newRow("no tiles") << 0 << 1000.0 << 600.0 << 0 << 0.0;
        // Every column count ends at height 0 here, and the tie stays with one column.
        QTest::newRow("zero area") << 3 << 0.0 << 0.0 << 1 << 0.0;
        // One column needs eight gaps, 64 of a height of 10; three columns need two gaps, 16 of a
        // width of 10. The negative remainders must come out as 0, not as a negative tile.
        QTest::newRow("smaller than the gaps") << 9 << 10.0 << 10.0 << 1 << 0.0;
        QTest::newRow("negative area") << 2 << -50.0 << -20.0 << 1 << 0.0;
    }
    void grid()
    {
        QFETCH(int, count);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, columns);
        QFETCH(double, tileHeight);
        const Grid grid = gridFor(count, width, height);
        QCOMPARE(grid.columns, columns);
        QCOMPARE(grid.tileHeight, tileHeight);
        // Evaluated left to right in double, 279 * 16 / 9 = 496. Writing it as tileHeight * (16 /
        // 9) would divide integers and give a factor of 1.
        QCOMPARE(grid.tileWidth, tileHeight * 16 / 9);
        // With no tiles or with clamped sizes the boxes may be empty, but a negative side is never
        // allowed. For a count of zero the grid itself is still checked above.
        for (const QRectF &box : gridBoxes(count, width, height)) {
            QVERIFY(box.width() >= 0);
            QVERIFY(box.height() >= 0);
        }
    }

    void gridBoxesAreCentredAndWrap()
    {
        // The tile fills the width, so only the height is left to centre: (600 - 562.5) / 2 =
        // 18.75.
        QCOMPARE(gridBoxes(1, 1000, 600), QList<QRectF>{QRectF(0, 18.75, 1000, 562.5)});

        // Three tiles in two columns: the lone tile of the second row is centred too.
        const QList<QRectF> boxes = gridBoxes(3, 1000, 600);
        QCOMPARE(boxes.size(), 3);
        const Grid grid = gridFor(3, 1000, 600);
        QCOMPARE(grid.columns, 2);
        const double w = grid.tileWidth;
        const double h = grid.tileHeight;
        // With w = 496 and h = 279 a full row is 2 * 496 + 8 = 1000, so left is 0, and top is (600
        // - 566) / 2 = 17. The lone third tile then sits at x = 252, y = 304.
        const double left = (1000 - (2 * w + 8)) / 2;
        const double top = (600 - (2 * h + 8)) / 2;
        QCOMPARE(boxes[0], QRectF(left, top, w, h));
        QCOMPARE(boxes[1], QRectF(left + w + 8, top, w, h));
        QCOMPARE(boxes[2], QRectF((1000 - w) / 2, top + h + 8, w, h));
    }

    void focus()
    {
        // The first argument counts the other tiles, not the focused one, so 0 gives the big tile
        // the whole area with no room kept for a strip.
        const Focus alone = focusBoxes(0, 1000, 600);
        QCOMPARE(alone.big, QRectF(0, 0, 1000, 600));
        QVERIFY(alone.strip.isEmpty());

        const Focus withOthers = focusBoxes(2, 1000, 600);
        // The strip takes 120 and the gap 8, which leaves 600 - 128 = 472 for the big tile.
        QCOMPARE(withOthers.big, QRectF(0, 0, 1000, 472));
        QCOMPARE(withOthers.strip,
                 (QList<QRectF>{QRectF(0, 480, 190, 120), QRectF(198, 480, 190, 120)}));
        // Two tiles of 190 and one gap of 8; the second tile therefore starts at 198.
        QCOMPARE(withOthers.stripWidth, 388.0);

        // Less room than the strip: nothing below zero.
        const Focus cramped = focusBoxes(3, 100, 50);
        // At a height of 50 the strip shrinks from 120 to 50 and starts at 0, so the big tile gets
        // nothing. The strip has priority over the big tile.
        QCOMPARE(cramped.big.height(), 0.0);
        QCOMPARE(cramped.strip.first().y(), 0.0);
        QCOMPARE(cramped.strip.first().height(), 50.0);
    }

    void quality_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<VideoQuality>("expected");
        // Quality depends on height times ratio, in physical pixels: up to and including 240 is
        // low, up to and including 540 is medium, above that high. The rows below sit on both
        // limits and just past them.
        QTest::newRow("one tile at 1x") << 562.5 << 1.0 << VideoQuality::high;
        QTest::newRow("four tiles at 1x") << 279.0 << 1.0 << VideoQuality::medium;
        // 279 * 2 = 558 passes 540, although the same tile at a ratio of 1 is medium.
        QTest::newRow("four tiles at 2x") << 279.0 << 2.0 << VideoQuality::high;
        QTest::newRow("240 is still low") << 240.0 << 1.0 << VideoQuality::low;
        QTest::newRow("just above 240") << 240.5 << 1.0 << VideoQuality::medium;
        QTest::newRow("540 is still medium") << 270.0 << 2.0 << VideoQuality::medium;
        QTest::newRow("just above 540") << 541.0 << 1.0 << VideoQuality::high;
        QTest::newRow("collapsed tile") << 0.0 << 1.0 << VideoQuality::low;
    }
    void quality()
    {
        QFETCH(double, height);
        QFETCH(double, ratio);
        QFETCH(VideoQuality, expected);
        QCOMPARE(gridQuality(height, ratio), expected);
    }

    void qualityBars_data()
    {
        QTest::addColumn<ConnectionQuality>("quality");
        QTest::addColumn<int>("bars");
        // Qt Test converts a plain string literal to QString when it is streamed, so the text
        // columns need no QStringLiteral.
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("excellent") << ConnectionQuality::excellent << 4 << "green"
                                   << "Отличное соединение";
        QTest::newRow("good") << ConnectionQuality::good << 3 << "yellow"
                              << "Хорошее соединение";
        QTest::newRow("poor") << ConnectionQuality::poor << 1 << "red"
                              << "Плохое соединение";
        // Lost shares red with poor and zero bars with unknown, so neither the colour nor the bar
        // count alone identifies a grade.
        QTest::newRow("lost") << ConnectionQuality::lost << 0 << "red"
                              << "Соединение потеряно";
        QTest::newRow("unknown") << ConnectionQuality::unknown << 0 << "faint"
                                 << "Качество неизвестно";
    }
    void qualityBars()
    {
        QFETCH(ConnectionQuality, quality);
        QFETCH(int, bars);
        QFETCH(QString, color);
        QFETCH(QString, tooltip);
        QCOMPARE(qualityGrade(quality), (QualityGrade{bars, color, tooltip}));
        // The name QML passes round-trips; a name nobody knows reads as unknown.
        QCOMPARE(qualityFromName(qualityName(quality)), quality);
        QCOMPARE(qualityFromName(QStringLiteral("bogus")), ConnectionQuality::unknown);
    }

    void controls_data()
    {
        // The flags are positional: muted first, deafened second, then the camera and sharing
        // pair, and last whether the soundboard is offered. All are bools, so a reordered struct
        // would still compile and silently change what each row means.
        QTest::addColumn<SessionFlags>("flags");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("icons");
        QTest::addColumn<QStringList>("tooltips");
        QTest::addColumn<QString>("red");    // ids drawn red, joined
        QTest::addColumn<QString>("active"); // ids drawn active, joined

        QTest::newRow("guild channel, all on")
            << SessionFlags{false, false, false, false, true}
            << QStringList{"mic", "sound", "camera", "screen", "soundboard", "leave"}
            << QStringList{"mic",         "headset",          "stage_videocam_off",
                           "stage_share", "stage_soundboard", "call_end"}
            << QStringList{"Выключить микрофон",  "Выключить звук",  "Включить камеру",
                           "Демонстрация экрана", "Звуковая панель", "Отключиться"}
            << "leave"
            << "";
        // Only the last flag differs from the row above, and only the soundboard disappears; the
        // other buttons keep their order.
        QTest::newRow("call: no soundboard")
            << SessionFlags{false, false, false, false, false}
            << QStringList{"mic", "sound", "camera", "screen", "leave"}
            << QStringList{"mic", "headset", "stage_videocam_off", "stage_share", "call_end"}
            << QStringList{"Выключить микрофон", "Выключить звук", "Включить камеру",
                           "Демонстрация экрана", "Отключиться"}
            << "leave"
            << "";
        // Icons and most tooltips follow the state in opposite ways: the icon shows what is, such
        // as a crossed microphone, while the tooltip names what a press will do, such as switching
        // it on.
        QTest::newRow("muted, camera on, sharing")
            << SessionFlags{true, false, true, true, false}
            << QStringList{"mic", "sound", "camera", "screen", "leave"}
            << QStringList{"mic_off", "headset", "stage_videocam", "stage_share_stop", "call_end"}
            << QStringList{"Включить микрофон", "Выключить звук", "Выключить камеру",
                           "Остановить демонстрацию", "Отключиться"}
            << "mic,leave"
            << "camera,screen";
        // Deafened alone crosses the microphone too.
        QTest::newRow("deafened")
            << SessionFlags{false, true, false, false, true}
            << QStringList{"mic", "sound", "camera", "screen", "soundboard", "leave"}
            << QStringList{"mic_off",     "headset_off",      "stage_videocam_off",
                           "stage_share", "stage_soundboard", "call_end"}
            << QStringList{"Включить микрофон",   "Включить звук",   "Включить камеру",
                           "Демонстрация экрана", "Звуковая панель", "Отключиться"}
            << "mic,sound,leave"
            << "";
    }
    void controls()
    {
        QFETCH(SessionFlags, flags);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, icons);
        QFETCH(QStringList, tooltips);
        QFETCH(QString, red);
        QFETCH(QString, active);
        // The buttons are split into one list per property so that a failure points at the
        // property that differs. Order counts in each list, including the joined red and active
        // ids.
        QStringList gotIds, gotIcons, gotTooltips, gotRed, gotActive;
        for (const ControlButton &button : controlButtons(flags)) {
            gotIds << button.id;
            gotIcons << button.icon;
            gotTooltips << button.tooltip;
            if (button.red)
                gotRed << button.id;
            if (button.active)
                gotActive << button.id;
        }
        QCOMPARE(gotIds, ids);
        QCOMPARE(gotIcons, icons);
        QCOMPARE(gotTooltips, tooltips);
        QCOMPARE(gotRed.join(QLatin1Char(',')), red);
        QCOMPARE(gotActive.join(QLatin1Char(',')), active);
    }

    void status_data()
    {
        QTest::addColumn<VoicePhase>("phase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::newRow("connected") << VoicePhase::connected << "Голос подключён"
                                   << "green";
        QTest::newRow("reconnecting") << VoicePhase::reconnecting << "Переподключение…"
                                      << "yellow";
        // Connecting and reconnecting share yellow and differ only in their text.
        QTest::newRow("connecting") << VoicePhase::connecting << "Подключение…"
                                    << "yellow";
    }
    void status()
    {
        QFETCH(VoicePhase, phase);
        QFETCH(QString, text);
        QFETCH(QString, color);
        QCOMPARE(statusLine(phase), (StatusLine{text, color}));
    }

    void volumeMenu_data()
    {
        // The ids are qint64, so the literals need the explicit qint64(...) in each row; a bare 2
        // would be an int.
        QTest::addColumn<qint64>("member");
        QTest::addColumn<qint64>("memberChannel");
        QTest::addColumn<qint64>("session");
        QTest::addColumn<bool>("offered");
        // The user is 1.
        QTest::newRow("someone in my channel") << qint64(2) << qint64(10) << qint64(10) << true;
        // Each refusing row changes a single value of the first, offered one, so it shows which
        // condition turns the menu off. A session of 0 stands for no session.
        QTest::newRow("myself") << qint64(1) << qint64(10) << qint64(10) << false;
        QTest::newRow("another channel") << qint64(2) << qint64(11) << qint64(10) << false;
        QTest::newRow("no session") << qint64(2) << qint64(10) << qint64(0) << false;
    }
    void volumeMenu()
    {
        QFETCH(qint64, member);
        QFETCH(qint64, memberChannel);
        QFETCH(qint64, session);
        QFETCH(bool, offered);
        // The third argument is the user's own id, fixed at 1 for all rows.
        QCOMPARE(offersVolumeMenu(member, memberChannel, 1, session), offered);
    }

    void texts()
    {
        QCOMPARE(placeText(guildChannel(), 1, QStringLiteral("Клуб")),
                 QStringLiteral("Голосовая / Клуб"));
        // Without a guild name the separator stays, trailing space included.
        QCOMPARE(placeText(guildChannel(), 1, std::nullopt), QStringLiteral("Голосовая / "));
        // The second argument is the user's id and selects whose name is left out: with 1 the call
        // is named after member 2.
        QCOMPARE(placeText(conversation(), 1, std::nullopt), QStringLiteral("Звонок: Борис"));
        QCOMPARE(headerTitle(conversation(), 1), QStringLiteral("Борис"));
        QCOMPARE(headerTitle(guildChannel(), 1), QStringLiteral("Голосовая"));

        QCOMPARE(tileLabel(false, QStringLiteral("Анна")), QStringLiteral("Анна"));
        QCOMPARE(tileLabel(true, QStringLiteral("Анна")), QStringLiteral("Экран: Анна"));
        QCOMPARE(tileLabel(false, std::nullopt), QStringLiteral("…"));
        // An unknown name turns into the ellipsis first and the screen prefix is added afterwards,
        // so both appear.
        QCOMPARE(tileLabel(true, std::nullopt), QStringLiteral("Экран: …"));
    }
};

// Runs with a QCoreApplication and needs no display; QRectF, the only geometry type used, belongs
// to QtCore. A test here that needs windows or a QGuiApplication would require a different main
// macro.
QTEST_GUILESS_MAIN(TestStageRules)
#include "tst_stage_rules.moc"
