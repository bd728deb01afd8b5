#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace orvell {

// The home screen's layout rules: breakpoints, pane order and widths, popover placement, what
// the chat area shows, and which page the phone layout shows.
namespace home {

// Below this window width the phone layout applies.
constexpr double kPhoneBelow = 700;
// From this width on the member lists can sit beside the chat.
constexpr double kWideFrom = 1100;
// Popovers keep this far from the window's edges.
constexpr double kEdgeGap = 8;
constexpr double kBannerHeight = 28;

bool isPhone(double windowWidth);
bool isWide(double windowWidth);
// Infinity (fill the page) in the phone layout, else the theme's width.
double sidebarWidth(double windowWidth, double themeWidth);
double membersWidth(double windowWidth, double themeWidth);

// Clamps a popover's edge along one axis into [8, max(8, extent - size - 8)].
double fitPos(double position, double size, double extent);

// The theme's pane order when it names "rail", "sidebar", "chat" and "members" each once
// (unknown names dropped), else that default order.
QStringList paneOrder(const QStringList &order);
// The panes of the desktop row, in order: the member list lives inside the chat area.
QStringList rowPanes(const QStringList &order);
bool membersLeft(const QStringList &order);

// The pinned-messages popover under a button whose bottom-right corner is `anchor`. It is
// never shorter than 200; near the bottom of a short window it moves up rather than running
// past the bottom edge.
QRectF pinsGeometry(QPointF anchor, QSizeF screen);

// Connected is the only status without the banner.
double bannerHeight(bool connected);

enum class ChatContent {
    stage,        // the voice stage replaces the whole area
    noServers,    // no servers, or none selected
    loading,      // the server's channels are not known yet
    noChannel,    // the server has no channel to show
    channel,      // the channel view, with its side panes
    friends,      // home with no conversation open
    conversation, // a direct or group conversation
};

struct ChatInput {
    bool serverSelected = false; // false: home
    bool hasServers = false;
    bool guildFound = false;
    bool detailsLoaded = false;
    bool hasChannel = false;
    bool stageVisible = false;
    bool stageInSelectedServer = false;
    bool conversationSelected = false;
    bool groupConversation = false;
    QString searchQuery; // empty: none
    bool membersVisible = true;
    bool wide = false;
    bool membersLeft = false;
    qint64 guildId = 0;
};

struct ChatPlan {
    ChatContent content = ChatContent::noServers;
    bool header = false;
    bool membersLeftPane = false;
    bool membersRightPane = false;
    bool searchPane = false;
    // A new key starts a new search.
    QString searchKey;
    // Conversations: the header offers the members button only for groups.
    bool membersButton = false;

    bool operator==(const ChatPlan &) const = default;
};

ChatPlan chatPlan(const ChatInput &input);
QString chatContentName(ChatContent content);

// The phone layout's page ("list" or "main") and what it last saw.
struct PhonePages {
    QString page = QStringLiteral("list");
    int lastOpenCount = 0;
    bool lastStageVisible = false;

    // One build: a new channel opening, or the stage just appearing, shows "main".
    void build(int openCount, bool stageVisible);
    // The back action; true when it hides the stage first.
    bool back(bool stageVisible);
};

} // namespace home

// The rules above for the views.
class HomeLayout : public QObject {
    Q_OBJECT
    Q_PROPERTY(double phoneBelow READ phoneBelow CONSTANT)
    Q_PROPERTY(double wideFrom READ wideFrom CONSTANT)

public:
    using QObject::QObject;
    static HomeLayout *global();

    double phoneBelow() const { return home::kPhoneBelow; }
    double wideFrom() const { return home::kWideFrom; }

    Q_INVOKABLE static bool isPhone(double windowWidth) { return home::isPhone(windowWidth); }
    Q_INVOKABLE static bool isWide(double windowWidth) { return home::isWide(windowWidth); }
    Q_INVOKABLE static double sidebarWidth(double windowWidth, double themeWidth)
    {
        return home::sidebarWidth(windowWidth, themeWidth);
    }
    Q_INVOKABLE static double membersWidth(double windowWidth, double themeWidth)
    {
        return home::membersWidth(windowWidth, themeWidth);
    }
    Q_INVOKABLE static double fitPos(double position, double size, double extent)
    {
        return home::fitPos(position, size, extent);
    }
    Q_INVOKABLE static QStringList rowPanes(const QStringList &order)
    {
        return home::rowPanes(order);
    }
    Q_INVOKABLE static bool membersLeft(const QStringList &order)
    {
        return home::membersLeft(order);
    }
    Q_INVOKABLE static QRectF pinsGeometry(QPointF anchor, QSizeF screen)
    {
        return home::pinsGeometry(anchor, screen);
    }
    Q_INVOKABLE static double bannerHeight(bool connected) { return home::bannerHeight(connected); }
};

} // namespace orvell
