/*
 * Checks the layout decisions of the home page as plain functions of numbers, names and flags,
 * without building a window. Most tests are tables: a function ending in _data lists inputs with
 * the expected result, and its partner runs once for each row. The chat plans start from a base
 * input and change a few fields per row, so the order of the assignments matters there. The phone
 * pages are the exception to pure functions: a PhonePages object carries state from step to step,
 * and the test replays a sequence on it.
 */
#include "home_layout.h"

#include <QTest>
#include <cmath>

// Declared before any test row names it.
Q_DECLARE_METATYPE(orvell::home::ChatInput)

using namespace orvell;
using namespace orvell::home;

class TestHomeLayout : public QObject {
    Q_OBJECT
private slots:
    // A phone is anything below 700 and wide starts at exactly 1100, with a range between them
    // that is neither. The row for 699.5 shows that the width is compared as it is: rounded, it
    // would be 700 and no longer a phone.
    void breakpoints_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("wide");
        QTest::newRow("narrow phone") << 360.0 << true << false;
        QTest::newRow("699") << 699.0 << true << false;
        QTest::newRow("699.5") << 699.5 << true << false;
        QTest::newRow("700") << 700.0 << false << false;
        QTest::newRow("1099") << 1099.0 << false << false;
        QTest::newRow("1100") << 1100.0 << false << true;
        QTest::newRow("1280") << 1280.0 << false << true;
    }
    void breakpoints()
    {
        QFETCH(double, width);
        QFETCH(bool, phone);
        QFETCH(bool, wide);
        QCOMPARE(isPhone(width), phone);
        QCOMPARE(isWide(width), wide);
        // The phone fills the page with either list; the desktop takes the theme's widths.
        QCOMPARE(std::isinf(sidebarWidth(width, 260)), phone);
        QCOMPARE(std::isinf(membersWidth(width, 300)), phone);
        // Off the phone the second argument comes back unchanged, so a theme's 260 stays 260 at
        // 700 as well as at 1280.
        if (!phone) {
            QCOMPARE(sidebarWidth(width, 260), 260.0);
            QCOMPARE(membersWidth(width, 300), 300.0);
        }
    }

    void paneOrders_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<bool>("membersLeft");
        // Taken whenever an order does not name each of the four panes exactly once. The members
        // side then falls back to the right too, whatever the order said.
        const QStringList fallback{"rail", "sidebar", "chat"};
        QTest::newRow("default") << QStringList{"rail", "sidebar", "chat", "members"} << fallback
                                 << false;
        QTest::newRow("chat first") << QStringList{"chat", "rail", "sidebar", "members"}
                                    << QStringList{"chat", "rail", "sidebar"} << false;
        // The side is judged against the chat alone: members stand after the sidebar here and
        // still count as left because they come before the chat.
        QTest::newRow("members left")
            << QStringList{"rail", "sidebar", "members", "chat"} << fallback << true;
        // The row never contains members; they are reported by the flag instead. The other three
        // keep the order given, even with the sidebar to the right of the chat.
        QTest::newRow("sidebar right of chat") << QStringList{"members", "chat", "sidebar", "rail"}
                                               << QStringList{"chat", "sidebar", "rail"} << true;
        // The unknown name is removed before the check, so the remaining four are complete and the
        // order is valid. The result equals the fallback only because these panes stand in the
        // default order.
        QTest::newRow("unknown names dropped")
            << QStringList{"rail", "tray", "sidebar", "chat", "members"} << fallback << false;
        // Members come first here, yet the flag is false: an invalid order is discarded as a whole
        // and not used in part.
        QTest::newRow("missing pane")
            << QStringList{"members", "rail", "chat"} << fallback << false;
        // Four entries, but the sidebar is not among them, so counting entries would not be enough
        // to catch it.
        QTest::newRow("repeated pane")
            << QStringList{"members", "members", "rail", "chat"} << fallback << false;
        // All four panes are present and the repetition alone makes the order invalid.
        QTest::newRow("repeated with all four")
            << QStringList{"members", "rail", "sidebar", "chat", "members"} << fallback << false;
        QTest::newRow("empty") << QStringList{} << fallback << false;
    }
    void paneOrders()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, row);
        QFETCH(bool, membersLeft);
        QCOMPARE(rowPanes(order), row);
        // The namespace is spelled out because the fetched variable of the same name hides the
        // function.
        QCOMPARE(home::membersLeft(order), membersLeft);
    }

    void fitPosition_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("extent");
        QTest::addColumn<double>("expected");
        QTest::newRow("fits") << 100.0 << 200.0 << 1000.0 << 100.0;
        QTest::newRow("off the left") << -50.0 << 200.0 << 1000.0 << 8.0;
        // The furthest position is the extent less the size and a gap of 8: 1000 - 200 - 8 = 792.
        QTest::newRow("off the right") << 900.0 << 200.0 << 1000.0 << 792.0;
        QTest::newRow("touching the right gap") << 792.0 << 200.0 << 1000.0 << 792.0;
        // The upper limit would be 1000 - 1200 - 8 = -208, below the lower one of 8. The lower
        // limit wins, so the start of an oversized item stays visible.
        QTest::newRow("larger than the screen") << 300.0 << 1200.0 << 1000.0 << 8.0;
        // With 984 the two limits meet: 1000 - 984 - 8 is 8 as well.
        QTest::newRow("exactly fills with gaps") << 40.0 << 984.0 << 1000.0 << 8.0;
    }
    void fitPosition()
    {
        QFETCH(double, position);
        QFETCH(double, size);
        QFETCH(double, extent);
        QFETCH(double, expected);
        QCOMPARE(fitPos(position, size, extent), expected);
    }

    void pinsPopover_data()
    {
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QRectF>("expected");
        // Right edge under the button's right edge, 6 below it; height = screen - y - 40.
        QTest::newRow("ordinary") << QPointF(1000, 60) << QSizeF(1280, 800)
                                  << QRectF(580, 66, 420, 520);
        // The y in the height is the button's, not the popover's top at 406: 800 - 400 - 40 = 360.
        // In the row above the same sum gives 700 and is cut to 520.
        QTest::newRow("height between the bounds")
            << QPointF(1000, 400) << QSizeF(1280, 800) << QRectF(580, 406, 420, 360);
        // The right edges cannot line up: 300 - 420 is -120, so the left edge is held at 8.
        QTest::newRow("button near the left edge")
            << QPointF(300, 60) << QSizeF(1280, 800) << QRectF(8, 66, 420, 520);
        // The width shrinks to the window less a gap on each side, 400 - 16 = 384, and 350 - 384
        // is negative, so x becomes 8 again.
        QTest::newRow("narrow window")
            << QPointF(350, 60) << QSizeF(400, 800) << QRectF(8, 66, 384, 520);
        // At its minimum height it moves up instead of running past the bottom.
        QTest::newRow("near the bottom of a short window")
            << QPointF(1000, 500) << QSizeF(1280, 560) << QRectF(580, 352, 420, 200);
        // Here 560 - 320 - 40 is exactly 200 and nothing moves. In the row above the sum is 20,
        // which is raised to 200, and the top goes up to 560 - 200 - 8 = 352.
        QTest::newRow("minimum height just fits")
            << QPointF(1000, 320) << QSizeF(1280, 560) << QRectF(580, 326, 420, 200);
    }
    void pinsPopover()
    {
        QFETCH(QPointF, anchor);
        QFETCH(QSizeF, screen);
        QFETCH(QRectF, expected);
        const QRectF rect = pinsGeometry(anchor, screen);
        QCOMPARE(rect, expected);
        QVERIFY(rect.height() >= 200);
        // Holds for each row, on top of the exact rectangle. QRectF's bottom() is the top plus the
        // height, without the off-by-one of the integer QRect.
        QVERIFY(rect.bottom() <= screen.height() - kEdgeGap);
    }

    void banner()
    {
        QCOMPARE(bannerHeight(true), 0.0);
        QCOMPARE(bannerHeight(false), 28.0);
    }

    void serverChatPlan_data()
    {
        QTest::addColumn<ChatInput>("input");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("search");

        // A state in which a channel is shown with its members on the right. Each row changes a
        // copy; where input is not set back to base, the row keeps the changes of the one before
        // it.
        ChatInput base;
        base.serverSelected = true;
        base.hasServers = true;
        base.guildFound = true;
        base.detailsLoaded = true;
        base.hasChannel = true;
        base.membersVisible = true;
        base.wide = true;
        base.guildId = 7;

        ChatInput input = base;
        QTest::newRow("members right") << input << "channel" << true << false << true << false;
        input.membersLeft = true;
        QTest::newRow("members left") << input << "channel" << true << true << false << false;
        input = base;
        input.wide = false;
        QTest::newRow("not wide: no member list")
            << input << "channel" << true << false << false << false;
        input = base;
        input.membersVisible = false;
        QTest::newRow("members hidden") << input << "channel" << true << false << false << false;
        // A search displaces the member list on either side: the next row only adds membersLeft to
        // this input and gets the same plan.
        input = base;
        input.searchQuery = "кот";
        QTest::newRow("search takes the right")
            << input << "channel" << true << false << false << true;
        input.membersLeft = true;
        QTest::newRow("search with members left")
            << input << "channel" << true << false << false << true;
        input = base;
        // The stage needs both flags. When it is visible but belongs to another server, as in the
        // row after this, the channel is laid out as usual.
        input.stageVisible = true;
        input.stageInSelectedServer = true;
        QTest::newRow("stage replaces everything")
            << input << "stage" << false << false << false << false;
        input.stageInSelectedServer = false;
        QTest::newRow("stage of another server")
            << input << "channel" << true << false << true << false;
        input = base;
        input.hasServers = false;
        input.guildFound = false;
        QTest::newRow("no servers") << input << "noServers" << true << false << false << false;
        input = base;
        // A selected server that can no longer be found is treated like having none, even though
        // hasServers is still true.
        input.guildFound = false;
        QTest::newRow("selected server gone")
            << input << "noServers" << true << false << false << false;
        input = base;
        // The channel is unset as well, so this row also fixes the priority: while details are
        // loading, the plan says so and does not claim that there is no channel.
        input.detailsLoaded = false;
        input.hasChannel = false;
        QTest::newRow("details not loaded")
            << input << "loading" << true << false << false << false;
        input = base;
        input.hasChannel = false;
        QTest::newRow("no channel") << input << "noChannel" << true << false << false << false;
    }
    void serverChatPlan()
    {
        QFETCH(ChatInput, input);
        QFETCH(QString, content);
        QFETCH(bool, header);
        QFETCH(bool, left);
        QFETCH(bool, right);
        QFETCH(bool, search);
        const ChatPlan plan = chatPlan(input);
        QCOMPARE(chatContentName(plan.content), content);
        QCOMPARE(plan.header, header);
        QCOMPARE(plan.membersLeftPane, left);
        QCOMPARE(plan.membersRightPane, right);
        QCOMPARE(plan.searchPane, search);
        // The key joins the server's id and the query, here 7 and the word after a colon, so the
        // same words searched in another server give another key. Without a search it is empty.
        QCOMPARE(plan.searchKey, search ? QStringLiteral("7:") + input.searchQuery : QString());
    }

    void homeChatPlan_data()
    {
        QTest::addColumn<ChatInput>("input");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("membersButton");

        // No server is selected in this base, which is what sends chatPlan() down its home branch.
        // The rows then build on one another until input is set back to base.
        ChatInput base;
        base.membersVisible = true;
        base.wide = true;
        ChatInput input = base;
        QTest::newRow("no conversation") << input << "friends" << false << false << false;
        input.conversationSelected = true;
        QTest::newRow("direct conversation") << input << "conversation" << false << false << false;
        // Only a group has members to list. The button depends on that alone and stays in the
        // later rows where the list is hidden or the window is not wide.
        input.groupConversation = true;
        QTest::newRow("group") << input << "conversation" << false << true << true;
        input.membersLeft = true;
        QTest::newRow("group, members left") << input << "conversation" << true << false << true;
        input.wide = false;
        QTest::newRow("group, not wide") << input << "conversation" << false << false << true;
        input.wide = true;
        input.membersVisible = false;
        QTest::newRow("group, hidden") << input << "conversation" << false << false << true;
        // The stage belongs to a server's area only.
        input = base;
        // Both stage flags are set and still change nothing, because no server is selected.
        input.stageVisible = true;
        input.stageInSelectedServer = true;
        QTest::newRow("stage at home") << input << "friends" << false << false << false;
    }
    void homeChatPlan()
    {
        QFETCH(ChatInput, input);
        QFETCH(QString, content);
        QFETCH(bool, left);
        QFETCH(bool, right);
        QFETCH(bool, membersButton);
        const ChatPlan plan = chatPlan(input);
        QCOMPARE(chatContentName(plan.content), content);
        // Derived rather than listed in the table: at home the header comes with a conversation
        // and not with the friends page.
        QCOMPARE(plan.header, content == QLatin1String("conversation"));
        QCOMPARE(plan.membersLeftPane, left);
        QCOMPARE(plan.membersRightPane, right);
        QCOMPARE(plan.membersButton, membersButton);
        QVERIFY(!plan.searchPane);
    }

    // Each row is a sequence of builds (open counter, stage visible) or "back", ending on a
    // page.
    void phonePages_data()
    {
        // A step such as 1 0 is a build with the open counter at 1 and no stage.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("stageHidden");
        QTest::newRow("starts on the list") << QStringList{"0 0"} << "list" << false;
        QTest::newRow("opening a channel") << QStringList{"0 0", "1 0"} << "main" << false;
        // The counter goes from 1 to 2 although the channel is the same, which is how opening it
        // again after going back is told apart from a mere rebuild.
        QTest::newRow("same channel twice") << QStringList{"1 0", "back", "2 0"} << "main" << false;
        QTest::newRow("back to the list") << QStringList{"1 0", "back"} << "list" << false;
        // Repeated builds with the counter unchanged at 1 do not pull the user away from the list.
        QTest::newRow("other changes stay on the list")
            << QStringList{"1 0", "back", "1 0", "1 0"} << "list" << false;
        QTest::newRow("stage appears") << QStringList{"0 0", "0 1"} << "main" << false;
        // Only the appearance of the stage switches the page. It was already visible before going
        // back, so the next build leaves the list in place.
        QTest::newRow("stage stays visible after back")
            << QStringList{"0 1", "back", "0 1"} << "list" << true;
        // A build without the stage in between makes its return count as a new appearance. The
        // last column stays true because the test remembers that the earlier step back hid it.
        QTest::newRow("stage reappears")
            << QStringList{"0 1", "back", "0 0", "0 1"} << "main" << true;
    }
    void phonePages()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, page);
        QFETCH(bool, stageHidden);
        PhonePages pages;
        bool stage = false;
        bool hidden = false;
        for (const QString &step : steps) {
            if (step == QLatin1String("back")) {
                // back() is given the stage state of the latest build and stands on the left of
                // the operator, so it is called even when hidden is already true. Swapped around,
                // a second step back would be skipped.
                hidden = pages.back(stage) || hidden;
                continue;
            }
            const QStringList parts = step.split(' ');
            stage = parts.at(1) == QLatin1String("1");
            pages.build(parts.at(0).toInt(), stage);
        }
        QCOMPARE(pages.page, page);
        QCOMPARE(hidden, stageHidden);
    }
};

// No GUI application is started, since the functions under test work on plain values and create no
// widgets or windows.
QTEST_GUILESS_MAIN(TestHomeLayout)
#include "tst_home_layout.moc"
