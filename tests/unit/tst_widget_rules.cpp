/*
 * Checks the small rules behind widgets and toasts: badge text, initials, toast timing, hover
 * choices and animation curves. Most tests pass fixed inputs to a function and compare the result
 * with a worked value, some through data tables. The toast tests instead give a ToastSlot a
 * hand-driven clock and a callback that records close requests, then move time forward in steps.
 * No real waiting takes place, so the results do not depend on machine speed.
 */
#include "appearance/toast_slot.h"
#include "appearance/widget_rules.h"
#include "records/user.h"

#include <QTest>
#include <map>

using namespace orvell;
using namespace std::chrono_literals;

namespace {

// Timers on a hand-driven clock.
struct FakeClock {
    std::chrono::milliseconds now{0};
    // Keyed by absolute deadline, so begin() is the next timer to fire; a multimap lets several
    // timers share a deadline.
    std::multimap<std::chrono::milliseconds, std::function<void()>> due;

    // The returned function captures this, so the clock must stay in place and outlive whatever
    // holds the function. It returns no handle, so a timer cannot be cancelled once queued.
    ToastSlot::Schedule schedule()
    {
        return [this](std::chrono::milliseconds after, std::function<void()> fire) {
            due.emplace(now + after, std::move(fire));
        };
    }
    void advance(std::chrono::milliseconds by)
    {
        const auto until = now + by;
        // A deadline equal to the target time counts as due.
        while (!due.empty() && due.begin()->first <= until) {
            // The entry leaves the map before its callback runs, so the callback can add timers
            // without disturbing the loop. Setting now to the deadline makes such timers count
            // from that moment, and they also fire here if they fall within the same advance.
            auto node = due.extract(due.begin());
            now = node.key();
            node.mapped()();
        }
        now = until;
    }
};

} // namespace

// Qt Test calls a slot ending in _data first, then runs the matching test once per row; QTEST
// compares with the named column of that row.
class TestWidgetRules : public QObject {
    Q_OBJECT
private slots:
    void badge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        // 99 is the last count shown as is; from 100 the text stays at "99+".
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("12345") << 12345 << "99+";
    }
    void badge()
    {
        QFETCH(int, count);
        QTEST(badgeText(count), "text");
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("blank") << "   "
                               << "?";
        QTest::newRow("one word") << QString::fromUtf8("Анна") << QString::fromUtf8("А");
        // Only the first two words count, and their letters are upper-cased.
        QTest::newRow("three words, lower case")
            << QString::fromUtf8("анна мария петрова") << QString::fromUtf8("АМ");
        QTest::newRow("extra blanks") << "  ivan   petrov "
                                      << "IP";
    }
    void initials()
    {
        QFETCH(QString, name);
        User user;
        user.displayName = name;
        QTEST(user.initials(), "initials");
    }

    void toastDurationCountsUtf16Units()
    {
        // 2500 ms plus 40 ms per unit: 2500 + 100 * 40 = 6500.
        QCOMPARE(toastDuration(QString(100, QLatin1Char('x'))), 6500ms);
        QCOMPARE(toastDuration(u""), 2500ms);
        // One emoji is two UTF-16 units.
        QCOMPARE(toastDuration(QString::fromUtf8("\xF0\x9F\x98\x80")), 2580ms);
    }

    void newerToastOutlivesTheOlderTimer()
    {
        FakeClock clock;
        QList<quint64> closeRequests;
        ToastSlot slot(clock.schedule(), [&](quint64 id) { closeRequests << id; });

        const quint64 first = slot.show(QString(10, 'a')); // due at 2900
        clock.advance(1000ms);
        const quint64 second = slot.show(QString(10, 'b')); // due at 3900
        QVERIFY(slot.isCurrent(second));
        QVERIFY(!slot.isCurrent(first));

        // Old timers stay queued, so the slot has to ignore the one belonging to a replaced toast.
        clock.advance(1950ms); // 2950: the first toast's timer has fired
        QVERIFY(closeRequests.isEmpty());
        QVERIFY(!slot.finish(first)); // its late exit removes nothing
        QVERIFY(slot.isCurrent(second));

        clock.advance(900ms); // 3850: not yet
        QVERIFY(closeRequests.isEmpty());
        clock.advance(50ms); // 3900
        // A close request does not clear the slot: the toast stays current until finish() is
        // called with its id.
        QCOMPARE(closeRequests, QList<quint64>{second});
        QVERIFY(slot.finish(second));
        QVERIFY(!slot.current());
    }

    void clickedToastClosesEarlyAndItsTimerIsHarmless()
    {
        FakeClock clock;
        int requests = 0;
        ToastSlot slot(clock.schedule(), [&](quint64) { ++requests; });
        const quint64 id = slot.show(QStringLiteral("x"));
        QVERIFY(slot.finish(id)); // clicked
        // Well past the 2540 ms deadline, so the queued timer does fire, yet it must request
        // nothing.
        clock.advance(10s);
        QCOMPARE(requests, 0);
        QVERIFY(!slot.current());
    }

    void motionDurations()
    {
        QCOMPARE(motionDuration(180, false), 180);
        QCOMPARE(motionDuration(180, true), 0);
    }

    void hoverFillPrecedence_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("hoverDecoration");
        QTest::addColumn<bool>("decoration");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<int>("fill");
        using F = HoverFill;
        QTest::newRow("hover decoration wins when hovered")
            << true << true << true << true << int(F::hoverDecoration);
        QTest::newRow("not hovered: the decoration")
            << false << true << true << true << int(F::decoration);
        QTest::newRow("fixed colour suppresses the hover fill")
            << true << false << false << true << int(F::fixedColor);
        QTest::newRow("hover colour") << true << false << false << false << int(F::hoverColor);
        // A hover decoration has no effect without hovering.
        QTest::newRow("nothing") << false << true << false << false << int(F::none);
    }
    void hoverFillPrecedence()
    {
        QFETCH(bool, hovered);
        QFETCH(bool, hoverDecoration);
        QFETCH(bool, decoration);
        QFETCH(bool, fixed);
        QTEST(int(hoverFill(hovered, hoverDecoration, decoration, fixed)), "fill");
    }

    void hoverScaleAndPadding()
    {
        QCOMPARE(hoverScale(true, true, true), 0.985);
        QCOMPARE(hoverScale(false, true, true), 1.02);
        QCOMPARE(hoverScale(false, true, false), 1.0);
        QCOMPARE(hoverPadding(QMarginsF(8, 8, 8, 8), QMarginsF()), QMarginsF(8, 8, 8, 8));
        // Each side is the padding minus the second margin, floored at zero: 8 - 3 = 5, while 8 -
        // 10 gives 0 and not -2.
        QCOMPARE(hoverPadding(QMarginsF(8, 8, 8, 8), QMarginsF(3, 10, 0, 8)),
                 QMarginsF(5, 0, 8, 0));
    }

    void curves()
    {
        QCOMPARE(popScale(0), 1.0);
        QVERIFY(qAbs(popScale(1) - 1.0) < 1e-12);
        double peak = 0;
        // Samples the curve in steps of 0.01 to check that it overshoots to about 1.17 before
        // settling back at 1.
        for (int i = 0; i <= 100; ++i)
            peak = std::max(peak, popScale(i / 100.0));
        QVERIFY2(peak > 1.16 && peak < 1.18, qPrintable(QString::number(peak)));

        QCOMPARE(pulseRingScale(0), 0.7);
        QCOMPARE(pulseRingScale(1), 1.9);
        QCOMPARE(pulseRingOpacity(0.25), 0.75);

        // The point holds the two ends of a span, which keeps its width of 100 while moving from
        // -100 to 200.
        QCOMPARE(shimmerSpan(100, 0), QPointF(-100, 0));
        QCOMPARE(shimmerSpan(100, 1), QPointF(200, 300));

        QCOMPARE(appearScale(0.9, 0), 0.9);
        QCOMPARE(appearScale(0.9, 1), 1.0);
        QCOMPARE(easeOutCubic(0), 0.0);
        QCOMPARE(easeOutCubic(1), 1.0);
        // 1 - (1 - 0.5)^3 = 0.875.
        QCOMPARE(easeOutCubic(0.5), 0.875);
    }

    void shimmerHighlightBlends()
    {
        const QColor base = QColor::fromRgba(0xFF151C28);
        const QColor light = shimmerHighlight(base, true);
        // Moves 60% of the way to white: 21 + 234 * 0.6 = 161.4, rounded to 161. The dark variant
        // heads for 0x57 in green instead, giving 63.
        QCOMPARE(light.red(), qRound(0x15 + (255 - 0x15) * 0.6));
        const QColor dark = shimmerHighlight(base, false);
        QCOMPARE(dark.green(), qRound(0x1C + (0x57 - 0x1C) * 0.6));
    }
};

// Runs without an application object, which is enough because the timers here need no event loop.
QTEST_APPLESS_MAIN(TestWidgetRules)
#include "tst_widget_rules.moc"
