/*
 * Works out the home screen's layout from plain values: window sizes, the theme's pane order and a
 * snapshot of the selection. Apart from PhonePages and the shared HomeLayout object, the functions
 * keep nothing between calls, so the same input gives the same answer. Pane questions go through
 * paneOrder(), which settles bad theme input first, and popover placement goes through fitPos().
 * chatPlan() picks the chat area's content first and derives the side panes from it.
 */
#include "home_layout.h"

#include <algorithm>
#include <limits>

namespace orvell {

namespace home {

namespace {

const QStringList &defaultOrder()
{
    static const QStringList order{QStringLiteral("rail"), QStringLiteral("sidebar"),
                                   QStringLiteral("chat"), QStringLiteral("members")};
    return order;
}

double paneWidth(double windowWidth, double themeWidth)
{
    return isPhone(windowWidth) ? std::numeric_limits<double>::infinity() : themeWidth;
}

} // namespace

bool isPhone(double windowWidth)
{
    return windowWidth < kPhoneBelow;
}

bool isWide(double windowWidth)
{
    return windowWidth >= kWideFrom;
}

double sidebarWidth(double windowWidth, double themeWidth)
{
    return paneWidth(windowWidth, themeWidth);
}

double membersWidth(double windowWidth, double themeWidth)
{
    return paneWidth(windowWidth, themeWidth);
}

double fitPos(double position, double size, double extent)
{
    // The inner max keeps the clamp's upper bound from falling below its lower one, which
    // std::clamp does not allow. With size 420 in an extent of 400 the bound would be -28; it
    // becomes 8, and the far edge overflows instead.
    return std::clamp(position, kEdgeGap, std::max(kEdgeGap, extent - size - kEdgeGap));
}

QStringList paneOrder(const QStringList &order)
{
    QStringList known;
    for (const QString &pane : order) {
        if (defaultOrder().contains(pane))
            known.append(pane);
    }
    // The size alone is not enough: "rail, rail, chat, members" has four known names, but
    // "sidebar" then counts 0 and the default order is returned.
    if (known.size() != defaultOrder().size())
        return defaultOrder();
    for (const QString &pane : defaultOrder()) {
        if (known.count(pane) != 1)
            return defaultOrder();
    }
    return known;
}

QStringList rowPanes(const QStringList &order)
{
    // Validating before removing means three panes remain, whatever the theme gave.
    QStringList panes = paneOrder(order);
    panes.removeAll(QStringLiteral("members"));
    return panes;
}

bool membersLeft(const QStringList &order)
{
    // paneOrder() guarantees both names are present, so neither index can be -1. The default order
    // compares 3 with 2 and gives false.
    const QStringList panes = paneOrder(order);
    return panes.indexOf(QStringLiteral("members")) < panes.indexOf(QStringLiteral("chat"));
}

QRectF pinsGeometry(QPointF anchor, QSizeF screen)
{
    const double width = std::min(420.0, screen.width() - 2 * kEdgeGap);
    const double left = fitPos(anchor.x() - width, width, screen.width());
    // For a screen 600 high and an anchor at 450, 110 is raised to 200; the top then moves from
    // 456 up to 392, leaving 8 below.
    const double height = std::clamp(screen.height() - anchor.y() - 40, 200.0, 520.0);
    // Under the button where it fits; at its minimum height near the bottom it moves up.
    const double top = fitPos(anchor.y() + 6, height, screen.height());
    return {left, top, width, height};
}

double bannerHeight(bool connected)
{
    return connected ? 0 : kBannerHeight;
}

ChatPlan chatPlan(const ChatInput &input)
{
    ChatPlan plan;
    // Home is settled before the stage is looked at, so a visible stage does not replace the
    // friends page or a conversation.
    if (!input.serverSelected) {
        if (!input.conversationSelected) {
            plan.content = ChatContent::friends;
            return plan;
        }
        plan.content = ChatContent::conversation;
        plan.header = true;
        plan.membersButton = input.groupConversation;
        const bool members = input.groupConversation && input.membersVisible && input.wide;
        plan.membersLeftPane = members && input.membersLeft;
        plan.membersRightPane = members && !input.membersLeft;
        return plan;
    }
    // Returns before the header is switched on: the stage has no header and no side panes.
    if (input.stageVisible && input.stageInSelectedServer) {
        plan.content = ChatContent::stage;
        return plan;
    }
    plan.header = true;
    // The first missing piece decides, so a server whose details are not loaded counts as loading,
    // not as having no channel.
    if (!input.hasServers || !input.guildFound) {
        plan.content = ChatContent::noServers;
    } else if (!input.detailsLoaded) {
        plan.content = ChatContent::loading;
    } else if (!input.hasChannel) {
        plan.content = ChatContent::noChannel;
    } else {
        plan.content = ChatContent::channel;
        const bool members = input.membersVisible && input.wide;
        // A search takes the place of the member list on either side and, unlike it, does not need
        // a wide window. In server 7 the query "cat" gives the key "7:cat", so the same words in
        // another server count as a new search.
        const bool searching = !input.searchQuery.isEmpty();
        plan.membersLeftPane = !searching && members && input.membersLeft;
        plan.searchPane = searching;
        plan.membersRightPane = !searching && members && !input.membersLeft;
        if (searching)
            plan.searchKey = QString::number(input.guildId) + QLatin1Char(':') + input.searchQuery;
    }
    return plan;
}

QString chatContentName(ChatContent content)
{
    switch (content) {
    case ChatContent::stage:
        return QStringLiteral("stage");
    case ChatContent::noServers:
        return QStringLiteral("noServers");
    case ChatContent::loading:
        return QStringLiteral("loading");
    case ChatContent::noChannel:
        return QStringLiteral("noChannel");
    case ChatContent::channel:
        return QStringLiteral("channel");
    case ChatContent::friends:
        return QStringLiteral("friends");
    case ChatContent::conversation:
        return QStringLiteral("conversation");
    }
    return {};
}

void PhonePages::build(int openCount, bool stageVisible)
{
    // Compared with the last build, so a repeated build with the same count leaves the page that
    // back() chose.
    if (openCount != lastOpenCount) {
        lastOpenCount = openCount;
        page = QStringLiteral("main");
    }
    if (stageVisible && !lastStageVisible)
        page = QStringLiteral("main");
    lastStageVisible = stageVisible;
}

bool PhonePages::back(bool stageVisible)
{
    // lastStageVisible is left alone: while the stage stays visible, further builds do not bring
    // "main" back. A build with the stage hidden has to come between.
    page = QStringLiteral("list");
    return stageVisible;
}

} // namespace home

HomeLayout *HomeLayout::global()
{
    static HomeLayout *instance = new HomeLayout;
    return instance;
}

} // namespace orvell
