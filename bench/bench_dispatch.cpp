// What realtime events cost per kind, against parsing the same frames' JSON text: the store's
// dispatch alone, and with the views of an open home screen attached (the lists of servers,
// channels, conversations, members and friends, and the open channel's message list).
//
// Two stores are signed in alike to the generated large account, its 5,000-member server shown,
// a text channel of it open with 10,000 messages loaded, the member list shown; the views are
// attached to one of them. Both receive the same frames, taking turns frame by frame, so that
// whatever else the machine does falls on both alike; a frame during which this thread was
// preempted is left out of the timings. Each frame is followed by one turn of the event loop,
// in which the views' coalesced updates run. The view-side work is the difference between the
// two stores.
//
// Also measured on a history and a message list alone: appending one message, and prepending an
// older page to a short and to a long history.
#include "always_online.h"
#include "bench_support.h"
#include "desktop/desktop.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "home_model.h"
#include "message_list_model.h"
#include "prefs/prefs.h"
#include "state/app_state.h"
#include "task_runner.h"
#include "wait_until.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>
#ifdef __linux__
#include <sys/resource.h>
#endif

using namespace orvell;
using orvell::bench::fail;
using orvell::bench::median;
using orvell::bench::waitUntil;

namespace {

constexpr int kFramesPerKind = 2'000;
constexpr int kLoaded = 10'000;
constexpr int kShortHistory = 2'000;
constexpr int kPage = AppState::kPageSize;
constexpr int kPrependsPerRun = 40;
constexpr int kPeople = 16; // users whose presence or typing a kind's frames cycle through
const QString kPassword = QStringLiteral("bench-password");

QByteArray frame(const QJsonObject &event)
{
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

QJsonObject messageJson(qint64 id, qint64 channelId, const QJsonObject &author,
                        const QString &content, const QDateTime &at)
{
    return QJsonObject{{"id", id},
                       {"channelId", channelId},
                       {"author", author},
                       {"content", content},
                       {"createdAt", at.toString(Qt::ISODate)},
                       {"mentions", QJsonArray{}},
                       {"attachments", QJsonArray{}},
                       {"reactions", QJsonArray{}}};
}

// One turn of the event loop, as between two frames: posted events, due timers (the views'
// coalesced updates among them), and deferred deletions, which a loop run by hand at the
// outermost level leaves for an explicit request.
void turn()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Involuntary context switches of this thread so far: a timing that spans one has counted
// another process's time as well.
long preemptions()
{
#ifdef __linux__
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
#else
    return 0;
#endif
}

// What a view attached to the models would have to redo: every row a row signal names, and
// every reset or layout change (each of which makes a view read all its rows again).
struct RowWork {
    qint64 rows = 0;
    qint64 resets = 0;
    qint64 rebuilds = 0; // the home lists rebuilt from the store instead of patched
    qint64 total() const { return rows + resets; }
    RowWork operator-(const RowWork &other) const
    {
        return {rows - other.rows, resets - other.resets, rebuilds - other.rebuilds};
    }
    RowWork &operator+=(const RowWork &other)
    {
        rows += other.rows;
        resets += other.resets;
        rebuilds += other.rebuilds;
        return *this;
    }
};

void countRows(QAbstractItemModel *model, RowWork &into)
{
    const auto span = [&into](int first, int last) { into.rows += last - first + 1; };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                     [span](const QModelIndex &, int first, int last) { span(first, last); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
                     [span](const QModelIndex &, int first, int last) { span(first, last); });
    QObject::connect(model, &QAbstractItemModel::rowsMoved, model,
                     [span](const QModelIndex &, int first, int last, const QModelIndex &, int) {
                         span(first, last);
                     });
    QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                     [span](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                         span(topLeft.row(), bottomRight.row());
                     });
    QObject::connect(model, &QAbstractItemModel::modelReset, model, [&into] { ++into.resets; });
    QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [&into] { ++into.resets; });
}

// The open home screen's models, with a counter of their row work.
struct Views {
    HomeModel home;
    MessageListModel messages;
    RowWork counted;
    bool membersShown = false;

    Views()
    {
        home.setWide(true);
        home.setMembersVisible(true);
        for (KeyedListBase *list : lists())
            countRows(list, counted);
        countRows(&messages, counted);
    }

    QList<KeyedListBase *> lists() const
    {
        return {home.guilds(), home.channels(), home.conversations(), home.members(),
                home.friends()};
    }

    RowWork work() const
    {
        RowWork now = counted;
        for (const KeyedListBase *list : lists())
            now.rebuilds += list->rebuilds();
        return now;
    }

    void flush()
    {
        for (KeyedListBase *list : lists())
            list->flush();
        messages.flush();
    }

    void attach(AppState &state, const ChannelMessagesPtr &history)
    {
        home.setState(&state);
        messages.setHistory(history);
        turn();
        membersShown = home.plan().membersRightPane;
        // Row look-ups index the rows lazily; a screen that has been open a while has its index.
        home.guilds()->rowOf(0);
        home.channels()->rowOf(0);
        home.conversations()->rowOf(0);
        home.members()->rowOf(0);
        home.friends()->rowOf(0);
    }
};

struct Kind {
    Kind(const char *kindName, bool quietElsewhere = false)
        : name(kindName)
        , elsewhere(quietElsewhere)
    {}

    const char *name;
    bool elsewhere; // the aim: no row work at all
    std::vector<QByteArray> frames;
    std::vector<double> parseNs, bareNs, viewedNs, viewSideNs;
    RowWork work;    // over the measured runs
    qint64 kept = 0; // frames timed, over the measured runs
};

struct ChannelMarks {
    ChannelPtr channel;
    std::optional<qint64> lastMessageId;
    std::optional<qint64> lastReadId;
    int mentionCount = 0;
    int unreadCount = 0;

    explicit ChannelMarks(ChannelPtr of)
        : channel(std::move(of))
        , lastMessageId(channel->lastMessageId)
        , lastReadId(channel->lastReadId)
        , mentionCount(channel->mentionCount)
        , unreadCount(channel->unreadCount)
    {}

    // Every run's new messages are new again: none of them is older than the channel's newest.
    void restore() const
    {
        channel->lastMessageId = lastMessageId;
        channel->lastReadId = lastReadId;
        channel->mentionCount = mentionCount;
        channel->unreadCount = unreadCount;
    }
};

// What both stores are set up for, and the frames are made for.
struct Scene {
    qint64 shownId = 0; // the biggest server, shown
    qint64 otherId = 0; // a server not shown
    qint64 openId = 0;  // a text channel of the shown server, open
    qint64 awayId = 0;  // a text channel of the other server
    QList<qint64> shownPeople, otherPeople, outsiders;
    qint64 firstFrameId = 0;
    qint64 firstLoadedId = 0;
    QList<Message> loaded;
    std::map<qint64, Message> original; // loaded messages the frames change, by id
};

// A store signed in to the "bench" account.
class Client {
public:
    explicit Client(const QString &server)
    {
        prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                        PrefsStore::open(dir.path(), QStringLiteral("bench"))));
        AppStateDeps deps;
        deps.realtime.connectivity = std::make_unique<orvell::test::AlwaysOnline>();
        // Moved forward to let the typing of a pass expire before the next.
        deps.clock = [this] { return QDateTime::currentMSecsSinceEpoch() + clockShift; };
        state = std::make_unique<AppState>(*prefs, desktop, std::move(deps));
        test::await(state->login(server, QStringLiteral("bench"), kPassword), 120'000);
        if (state->phase() != AppState::AppPhase::ready)
            fail("sign-in failed");
        state->realtime().stop(); // only the frames reach the store
        // A history page asked for by the first selection lands before the set-up.
        if (!waitUntil([&] {
                return std::none_of(state->channelMessages().begin(),
                                    state->channelMessages().end(),
                                    [](const auto &entry) { return entry.second->loading(); });
            }))
            fail("a history page did not arrive");
    }

    void setUp(const Scene &scene)
    {
        const ChannelPtr open = state->channelById(scene.openId);
        const ChannelPtr away = state->channelById(scene.awayId);
        if (!open || !away)
            fail("a channel of the set-up is missing");
        openHistory = state->messagesFor(scene.openId);
        openHistory->reset();
        openHistory->upsertAll(scene.loaded);
        openHistory->setHasMore(true);
        openHistory->setLoaded(true);
        // The channel elsewhere was visited before: its newest page is loaded.
        awayHistory = state->messagesFor(scene.awayId);
        awayHistory->setLoaded(true);
        test::await(state->refreshNewestPage(scene.awayId));
        state->selectGuild(scene.shownId);
        state->selectChannel(*open);
        if (state->selectedChannel() != open || openHistory->size() != scene.loaded.size())
            fail("the open channel is not the one set up");
        waitUntil([] { return false; }, 200); // the selection's own follow-ups settle
        marks = {ChannelMarks(open), ChannelMarks(away)};
    }

    // Puts the store back as set up: no new messages, the changed ones as loaded, the read
    // marks as they were, the presences the frames start from, and (once settled()) no edit
    // highlights and no one typing.
    void restore(const Scene &scene)
    {
        const auto framed = [&](const Message &m) { return m.id >= scene.firstFrameId; };
        openHistory->removeWhere(framed);
        awayHistory->removeWhere(framed);
        for (const auto &[id, message] : scene.original)
            openHistory->replace(message);
        for (const ChannelMarks &channel : marks)
            channel.restore();
        for (int i = 0; i < kPeople; ++i) {
            for (qint64 user : {scene.shownPeople[i], scene.outsiders[i]})
                state->onEvent(QJsonObject{{"type", "presence"},
                                           {"userId", user},
                                           {"status", "online"},
                                           {"online", true}});
        }
        if (state->typingSweeperActive())
            clockShift += AppState::kTypingMs + 1000;
    }

    // The edits' highlights clear themselves on their timers, which must not pile up into the
    // next pass; typing ends on the store's next sweep.
    bool settled() const
    {
        return openHistory->flashUntil().empty() && !state->typingSweeperActive();
    }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    NullDesktop desktop;
    qint64 clockShift = 0;
    std::unique_ptr<AppState> state;
    ChannelMessagesPtr openHistory, awayHistory;
    std::vector<ChannelMarks> marks;
};

struct HistoryFigures {
    double rows = 0;    // per change, from the model's row signals
    double viewed = 0;  // ns per change, the history with the message list attached
    double bare = 0;    // ns per change, the same history without one
    double listOwn = 0; // ns per change, the list's own handling of the history's reports
    qint64 resets = 0;
};

QList<Message> generatedHistory(qint64 firstId, int count, qint64 channelId,
                                const QList<QJsonObject> &authors, QRandomGenerator &random)
{
    QList<Message> messages;
    messages.reserve(count);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-60);
    for (int i = 0; i < count; ++i) {
        messages << Message::decode(messageJson(
            firstId + qint64(i) * 8, channelId, authors[int(random.bounded(authors.size()))],
            QStringLiteral("Загруженное сообщение %1 — всё по плану").arg(i), start.addSecs(i)));
    }
    return messages;
}

// `change` timed on a history of `loaded` with a message list and on one without, the two
// taking turns; `prepare` (not timed) puts both back before each change. Rows and inserts follow
// the history at once, so no loop turn is timed with the change.
HistoryFigures historyCase(int runs, const QList<Message> &loaded, int changesPerRun,
                           const std::function<void(ChannelMessages &, int)> &prepare,
                           const std::function<void(ChannelMessages &, int)> &change)
{
    const auto bare = std::make_shared<ChannelMessages>();
    const auto viewed = std::make_shared<ChannelMessages>();
    bare->reset(loaded);
    viewed->reset(loaded);
    MessageListModel model;
    RowWork counted;
    countRows(&model, counted);
    // Slots run in the order they were connected: these two, connected around the list's own,
    // time the list's handling of each insertion alone.
    QElapsedTimer clock;
    clock.start();
    qint64 listStart = 0, listTotal = 0;
    QObject::connect(viewed.get(), &ChannelMessages::inserted, &model,
                     [&] { listStart = clock.nsecsElapsed(); });
    model.setHistory(viewed);
    QObject::connect(viewed.get(), &ChannelMessages::inserted, &model,
                     [&] { listTotal += clock.nsecsElapsed() - listStart; });

    std::vector<double> bareNs, viewedNs, listNs;
    RowWork work;
    for (int run = -1; run < runs; ++run) { // run -1 warms up
        const bool viewedFirst = run % 2 == 0;
        qint64 ns[2] = {0, 0}; // without the list, with it
        qint64 listOwn = 0, kept = 0;
        RowWork rows;
        for (int i = 0; i < changesPerRun; ++i) {
            prepare(*bare, i);
            prepare(*viewed, i);
            turn();
            const RowWork before = counted;
            const qint64 listBefore = listTotal;
            const long preempted = preemptions();
            qint64 changeNs[2];
            for (const bool withModel : {viewedFirst, !viewedFirst}) {
                QElapsedTimer timer;
                timer.start();
                change(withModel ? *viewed : *bare, i);
                changeNs[withModel] = timer.nsecsElapsed();
            }
            const bool wasPreempted = preemptions() != preempted;
            rows += counted - before;
            if (wasPreempted)
                continue;
            ns[0] += changeNs[0];
            ns[1] += changeNs[1];
            listOwn += listTotal - listBefore;
            ++kept;
        }
        const RowWork settled = counted;
        model.flush();
        if ((counted - settled).total() != 0)
            fail("the message list held back rows of an insertion");
        if (run < 0 || kept == 0)
            continue;
        work += rows;
        bareNs.push_back(double(ns[0]) / double(kept));
        viewedNs.push_back(double(ns[1]) / double(kept));
        listNs.push_back(double(listOwn) / double(kept));
    }
    const auto messageRows = std::count_if(
        model.rows().cbegin(), model.rows().cend(), [](const MessageListModel::Row &row) {
            return row.kind == MessageListModel::RowKind::message;
        });
    if (messageRows != viewed->size() || viewedNs.empty())
        fail("the message list lost track of the history");
    const double changes = double(runs) * changesPerRun;
    return {double(work.rows) / changes, median(viewedNs), median(bareNs), median(listNs),
            work.resets};
}

const char *verdict(bool met)
{
    return met ? "PASS" : "MISS";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    std::fprintf(stderr, "generating the \"bench\" account...\n");
    devserver::DevServer server;
    server.store().passwordRounds = 100; // sign-in cost is not what is measured
    server.setRecordRequests(false);
    devserver::Store &store = server.store();
    devserver::seedGenerated(store, kPassword);
    // In the generated account every user is a member of the first server. The presence of
    // someone elsewhere needs people the store knows only from another server: they are added
    // to the second one, and are neither friends nor conversation partners of the account.
    Scene scene;
    devserver::Guild &otherServer = std::next(store.guilds.begin())->second;
    for (int i = 0; i < kPeople; ++i) {
        const qint64 id = store
                              .addUser(QStringLiteral("outsider%1").arg(i + 1),
                                       QStringLiteral("Гость %1").arg(i + 1), QString())
                              .id;
        otherServer.members[id] = devserver::Member{id, {}};
        scene.outsiders << id;
    }
    if (server.start() == 0)
        fail("the local service did not start");

    std::fprintf(stderr, "signing in twice...\n");
    Client viewed(server.baseUrl().toString());
    Client bare(server.baseUrl().toString());

    // The shown server is the biggest; "elsewhere" is the server the outsiders were added to.
    GuildPtr shown, other;
    for (const GuildPtr &guild : viewed.state->guilds()) {
        if (!shown || guild->members.size() > shown->members.size())
            shown = guild;
        if (guild->id == otherServer.id)
            other = guild;
    }
    if (!shown || !other || shown == other || shown->textChannels().isEmpty() ||
        other->textChannels().isEmpty())
        fail("the generated account is not shaped as expected");
    const ChannelPtr open = shown->textChannels().constFirst();
    const ChannelPtr away = other->textChannels().constFirst();
    scene.shownId = shown->id;
    scene.otherId = other->id;
    scene.openId = open->id;
    scene.awayId = away->id;
    const qint64 me = viewed.state->me()->id;
    const auto peopleOf = [&](const Guild &guild) {
        QList<qint64> people;
        for (const auto &[userId, member] : guild.members) {
            if (userId != me && !scene.outsiders.contains(userId) && people.size() < 200)
                people << userId;
        }
        return people;
    };
    scene.shownPeople = peopleOf(*shown);
    scene.otherPeople = peopleOf(*other);
    QList<QJsonObject> shownAuthors, otherAuthors;
    for (qint64 id : std::as_const(scene.shownPeople))
        shownAuthors << store.userJson(id);
    for (qint64 id : std::as_const(scene.otherPeople))
        otherAuthors << store.userJson(id);

    // Frames get ids above everything the service has handed out; the loaded history sits
    // just below them.
    QRandomGenerator random(42);
    scene.firstFrameId = store.ids.next() + 1'000'000;
    scene.firstLoadedId = scene.firstFrameId - 500'000;
    scene.loaded = generatedHistory(scene.firstLoadedId, kLoaded, open->id, shownAuthors, random);
    viewed.setUp(scene);
    bare.setUp(scene);

    // The frames of each kind.
    std::vector<Kind> kinds;
    qint64 nextId = scene.firstFrameId;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto newMessages = [&](const char *name, qint64 channelId,
                                 const QList<QJsonObject> &authors) {
        Kind kind{name};
        for (int i = 0; i < kFramesPerKind; ++i) {
            kind.frames.push_back(frame(QJsonObject{
                {"type", "message_create"},
                {"message",
                 messageJson(nextId++, channelId, authors[int(random.bounded(authors.size()))],
                             QStringLiteral("Сообщение номер %1 — как дела?").arg(i),
                             now.addSecs(i))}}));
        }
        return kind;
    };
    const auto typing = [&](const char *name, bool elsewhere, qint64 channelId,
                            const QList<qint64> &people) {
        Kind kind{name, elsewhere};
        for (int i = 0; i < kFramesPerKind; ++i) {
            kind.frames.push_back(frame(
                {{"type", "typing"}, {"channelId", channelId}, {"userId", people[i % kPeople]}}));
        }
        return kind;
    };
    // Each frame changes its user's presence: every user's frames alternate, starting from
    // the presence every pass starts with.
    const auto presence = [&](const char *name, bool elsewhere, const QList<qint64> &people) {
        Kind kind{name, elsewhere};
        for (int i = 0; i < kFramesPerKind; ++i) {
            kind.frames.push_back(frame({{"type", "presence"},
                                         {"userId", people[i % kPeople]},
                                         {"status", (i / kPeople) % 2 ? "online" : "idle"},
                                         {"online", true}}));
        }
        return kind;
    };
    const auto loadedTarget = [&] {
        const Message &target = scene.loaded[int(random.bounded(scene.loaded.size()))];
        scene.original.emplace(target.id, target);
        return target;
    };

    kinds.push_back(newMessages("message_create, open channel", open->id, shownAuthors));
    kinds.push_back(newMessages("message_create, elsewhere", away->id, otherAuthors));
    kinds.push_back(typing("typing, open channel", false, open->id, scene.shownPeople));
    kinds.push_back(typing("typing, elsewhere", true, away->id, scene.otherPeople));
    kinds.push_back(presence("presence, shown member", false, scene.shownPeople));
    kinds.push_back(presence("presence, elsewhere", true, scene.outsiders));
    {
        Kind kind{"reaction_add, loaded message"};
        const QStringList emoji{QStringLiteral("👍"), QStringLiteral("🎉"), QStringLiteral("❤️")};
        for (int i = 0; i < kFramesPerKind; ++i) {
            const Message target = loadedTarget();
            kind.frames.push_back(
                frame({{"type", "reaction_add"},
                       {"channelId", open->id},
                       {"messageId", target.id},
                       {"userId", scene.shownPeople[int(random.bounded(scene.shownPeople.size()))]},
                       {"emoji", emoji[i % emoji.size()]}}));
        }
        kinds.push_back(std::move(kind));
    }
    // Edits: of the text, which the store highlights for a moment (a timer per edit), and of
    // the rest only (as when a link's preview arrives), which it does not.
    const auto edits = [&](const char *name, bool newText) {
        Kind kind{name};
        for (int i = 0; i < kFramesPerKind; ++i) {
            const Message target = loadedTarget();
            QJsonObject edited = messageJson(
                target.id, open->id, store.userJson(target.author.id),
                newText ? target.content + QStringLiteral(" (исправлено)") : target.content,
                target.createdAt);
            edited.insert(QStringLiteral("editedAt"), now.toString(Qt::ISODate));
            kind.frames.push_back(frame({{"type", "message_update"}, {"message", edited}}));
        }
        return kind;
    };
    kinds.push_back(edits("message_update, new text", true));
    kinds.push_back(edits("message_update, same text", false));

    Views views;
    views.attach(*viewed.state, viewed.openHistory);
    // Every pass starts from the same stores.
    const auto restore = [&] {
        viewed.restore(scene);
        bare.restore(scene);
        if (!waitUntil([&] { return viewed.settled() && bare.settled(); }))
            fail("the stores did not settle");
        turn();
        views.flush(); // what the put-back did to the views is not the frames' work
    };

    std::vector<double> emptyTurnNs;
    std::fprintf(stderr, "measuring %d runs...\n", runs);
    for (int run = -1; run < runs; ++run) { // run -1 warms up
        restore();
        qint64 emptyNs = 0, emptyTurns = 0;
        for (int i = 0; i < kFramesPerKind; ++i) {
            const long preempted = preemptions();
            QElapsedTimer timer;
            timer.start();
            turn();
            const qint64 ns = timer.nsecsElapsed();
            if (preemptions() == preempted) {
                emptyNs += ns;
                ++emptyTurns;
            }
        }
        if (run >= 0)
            emptyTurnNs.push_back(double(emptyNs) / double(emptyTurns));
        for (size_t k = 0; k < kinds.size(); ++k) {
            // Kinds take turns at each place in a run.
            Kind &kind = kinds[(k + size_t(run + 1)) % kinds.size()];
            restore();
            const RowWork before = views.work();
            // Which store goes first alternates from run to run.
            const bool viewedFirst = run % 2 == 0;
            qint64 ns[3] = {0, 0, 0}; // parse, dispatch without views, with them
            qint64 kept = 0;
            QElapsedTimer timer;
            timer.start();
            for (const QByteArray &text : kind.frames) {
                const long preempted = preemptions();
                qint64 frameNs[3];
                qint64 start = timer.nsecsElapsed();
                const QJsonObject event = QJsonDocument::fromJson(text).object();
                frameNs[0] = timer.nsecsElapsed() - start;
                for (const bool withViews : {viewedFirst, !viewedFirst}) {
                    start = timer.nsecsElapsed();
                    (withViews ? viewed : bare).state->onEvent(event);
                    turn();
                    frameNs[withViews ? 2 : 1] = timer.nsecsElapsed() - start;
                }
                // A frame during which another process had the processor is left out.
                if (preemptions() != preempted)
                    continue;
                for (int column = 0; column < 3; ++column)
                    ns[column] += frameNs[column];
                ++kept;
            }
            const RowWork work = views.work() - before;
            // Each update ran within its own event's turn: nothing is left waiting.
            views.flush();
            if ((views.work() - before - work).total() != 0)
                fail("a view's update waited past its event's loop turn");
            if (run < 0)
                continue;
            const double frames = double(kept);
            kind.parseNs.push_back(double(ns[0]) / frames);
            kind.bareNs.push_back(double(ns[1]) / frames);
            kind.viewedNs.push_back(double(ns[2]) / frames);
            kind.viewSideNs.push_back(double(ns[2] - ns[1]) / frames);
            kind.kept += kept;
            kind.work += work;
        }
        if (run >= 0)
            std::fprintf(stderr, "run %d of %d done\n", run + 1, runs);
    }
    restore();

    // The two history cases, on histories and message lists of their own.
    std::fprintf(stderr, "measuring the history cases...\n");
    QList<Message> appended;
    for (int i = 0; i < kFramesPerKind; ++i)
        appended << Message::decode(
            messageJson(scene.firstFrameId + i, open->id,
                        shownAuthors[int(random.bounded(shownAuthors.size()))],
                        QStringLiteral("Сообщение номер %1 — как дела?").arg(i), now.addSecs(i)));
    const HistoryFigures append = historyCase(
        runs, scene.loaded, int(appended.size()),
        [&](ChannelMessages &history, int i) {
            if (i == 0)
                history.removeWhere([&](const Message &m) { return m.id >= scene.firstFrameId; });
        },
        [&](ChannelMessages &history, int i) { history.upsert(appended.at(i)); });
    const QList<Message> olderPage =
        generatedHistory(scene.firstLoadedId - 8 * kPage, kPage, open->id, shownAuthors, random);
    const auto dropOlder = [&](ChannelMessages &history, int) {
        history.removeWhere([&](const Message &m) { return m.id < scene.firstLoadedId; });
    };
    const auto prependPage = [&](ChannelMessages &history, int) { history.upsertAll(olderPage); };
    const HistoryFigures prependShort = historyCase(runs, scene.loaded.mid(kLoaded - kShortHistory),
                                                    kPrependsPerRun, dropOlder, prependPage);
    const HistoryFigures prependLong =
        historyCase(runs, scene.loaded, kPrependsPerRun, dropOlder, prependPage);

    // The report.
    std::printf("account \"bench\": %lld servers; shown: \"%s\", %lld members, member list "
                "shown: %s; open: #%s, %d messages loaded\n",
                qlonglong(viewed.state->guilds().size()), qPrintable(shown->name),
                qlonglong(shown->members.size()), views.membersShown ? "yes" : "no",
                qPrintable(open->name), kLoaded);
    std::printf("elsewhere: #%s of \"%s\" (%lld members), a server not shown; for presence, %d "
                "users who are members of that server only and neither friends nor "
                "conversation partners (added for this benchmark: in the generated account "
                "everyone is a member of the shown server)\n",
                qPrintable(away->name), qPrintable(other->name), qlonglong(other->members.size()),
                kPeople);
    qint64 kept = 0;
    for (const Kind &kind : kinds)
        kept += kind.kept;
    std::printf("%d frames per kind; medians of %d runs; ns per event; %.1f %% of the frames "
                "timed (the rest were preempted); event loop: %s, an empty turn %.0f ns\n\n",
                kFramesPerKind, runs,
                100.0 * double(kept) / (double(runs) * kFramesPerKind * double(kinds.size())),
                QAbstractEventDispatcher::instance()->metaObject()->className(),
                median(emptyTurnNs));
    std::printf("%-31s %7s %9s %9s %9s %10s %10s %8s\n", "kind", "parse", "dispatch", "+views",
                "view-side", "view/parse", "rows/event", "rebuilds");
    for (const Kind &kind : kinds) {
        const double frames = double(runs) * double(kind.frames.size());
        std::printf("%-31s %7.0f %9.0f %9.0f %9.0f %10.2f %10.2f %8.1f\n", kind.name,
                    median(kind.parseNs), median(kind.bareNs), median(kind.viewedNs),
                    median(kind.viewSideNs), median(kind.viewSideNs) / median(kind.parseNs),
                    double(kind.work.total()) / frames, double(kind.work.rebuilds) / runs);
    }
    std::printf("\nparse: QJsonDocument::fromJson of the frame. dispatch: AppState::onEvent and "
                "then one loop turn, on the store without views. +views: the same on the store "
                "with the home lists and the message list attached; their coalesced updates run "
                "in that turn. Each frame is parsed once and goes to both stores, which take "
                "turns. view-side: the median of the runs' differences +views - dispatch. "
                "rows/event: "
                "rows inserted, removed, moved or changed, and resets and layout changes, over "
                "every model. rebuilds: home lists rebuilt from the store, per run.\n\n");

    std::printf("history with a message list, ns per change (in brackets: the history alone; "
                "the list's own handling of the insertion):\n");
    const auto historyLine = [](const char *what, int loadedCount, const HistoryFigures &f) {
        std::printf("  %-28s %5d loaded: %6.2f rows, %9.0f ns (%9.0f; %7.0f)\n", what, loadedCount,
                    f.rows, f.viewed, f.bare, f.listOwn);
    };
    historyLine("append one message to", kLoaded, append);
    historyLine("prepend a page of 50 to", kShortHistory, prependShort);
    historyLine("prepend a page of 50 to", kLoaded, prependLong);

    std::printf("\naims:\n");
    for (const Kind &kind : kinds) {
        if (!kind.elsewhere)
            continue;
        std::printf("  %s %s: no row work (%lld rows, %lld rebuilds)\n",
                    verdict(kind.work.total() == 0 && kind.work.rebuilds == 0), kind.name,
                    qlonglong(kind.work.total()), qlonglong(kind.work.rebuilds));
    }
    for (const Kind &kind : kinds) {
        const double ratio = median(kind.viewSideNs) / median(kind.parseNs);
        std::printf("  %s %s: view-side < 0.5 x parse (%.2f)\n", verdict(ratio < 0.5), kind.name,
                    ratio);
    }
    const Kind &openAppend = kinds.front();
    const double appendRows = double(openAppend.work.total()) / (double(runs) * kFramesPerKind);
    std::printf("  %s append: one row (history %.2f, event into the open channel %.2f)\n",
                verdict(append.rows == 1 && append.resets == 0 && appendRows == 1), append.rows,
                appendRows);
    std::printf("  %s prepend of %d: %d rows (%.2f at %d loaded, %.2f at %d)\n",
                verdict(prependShort.rows == kPage && prependLong.rows == kPage &&
                        prependShort.resets == 0 && prependLong.resets == 0),
                kPage, kPage, prependShort.rows, kShortHistory, prependLong.rows, kLoaded);
    return 0;
}
