/*
 * Checks two rules of the app's state store without a running service: how a typed server address
 * is brought to one form, and how unread and mention counts add up without overflowing. The
 * address test is a table of inputs and expected results for a static function. The count test
 * feeds JSON events to a store built on in-memory secrets and a faked desktop, then reads the
 * totals and the last badge, so each event builds on the ones before it.
 */
#include "always_online.h"
#include "fake_desktop.h"
#include "records/counts.h"
#include "prefs/prefs.h"
#include "state/app_state.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace orvell;

namespace {

// A server whose every channel claims 2^40 mentions.
QJsonObject crowdedServer(qint64 id, int channels)
{
    // Channel ids are the server id times 100,000 plus an index, so they stay distinct between
    // servers up to 100,000 channels: server 1 gets 100000 and 100001, server 2 gets 200000 to
    // 202199.
    QJsonArray list;
    for (int i = 0; i < channels; ++i)
        list.append(QJsonObject{{"id", id * 100'000 + i},
                                {"guildId", id},
                                {"name", "c"},
                                {"kind", "text"},
                                {"mentionCount", 1099511627776.0}});
    return QJsonObject{
        {"type", "guild_create"},
        {"guild",
         QJsonObject{
             {"id", id}, {"name", "s"}, {"ownerId", 1}, {"inviteCode", "c"}, {"channels", list}}}};
}

} // namespace

// Rules of the store that need no service.
class TestAppStateUnit : public QObject {
    Q_OBJECT

private slots:
    void normaliseServer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks, no scheme, trailing slashes") << " \t chat.example.org/// \n"
                                                             << "https://chat.example.org";
        QTest::newRow("plain http keeps its scheme") << "http://h///"
                                                     << "http://h";
        // Only the scheme is put in lower case; the host keeps its capitals.
        QTest::newRow("scheme in capitals") << "HTTPS://Host"
                                            << "https://Host";
        QTest::newRow("plain http in capitals") << "HTTP://host:8080/"
                                                << "http://host:8080";
        QTest::newRow("already clean") << "https://host"
                                       << "https://host";
        QTest::newRow("port without scheme") << "localhost:3000/"
                                             << "https://localhost:3000";
        QTest::newRow("path kept") << "host/chat/"
                                   << "https://host/chat";
        QTest::newRow("slashes inside kept") << "http://h//x//"
                                             << "http://h//x";
    }

    void normaliseServer()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AppState::normaliseServer(text), expected);
    }

    // The badge total saturates however many servers and conversations claim huge counts.
    void totalsSaturate()
    {
        QTemporaryDir dir;
        auto prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                             PrefsStore::open(dir.path(), QStringLiteral("unit"))));
        test::FakeDesktop desktop;
        AppStateDeps deps;
        deps.realtime.connectivity = std::make_unique<test::AlwaysOnline>();
        // Built last, so it is destroyed before the preferences and the desktop passed to it.
        AppState state(*prefs, desktop, std::move(deps));
        constexpr int kMax = std::numeric_limits<int>::max();

        state.onEvent(crowdedServer(1, 2)); // 2 x 2^40 held to 2 x kMaxCount
        QCOMPARE(state.totalMentions(), 2 * kMaxCount);
        // For the sum to pass 2147483647, kMaxCount must be at least 976,129 (2200 x 976,129 =
        // 2,147,483,800); with a smaller cap this needs more channels.
        state.onEvent(crowdedServer(2, 2200)); // beyond an int on its own
        QCOMPARE(state.guilds().size(), 2);
        QCOMPARE(state.guilds().last()->mentionCount(), kMax);
        // Server 1 still adds its 2 x kMaxCount to a server already at the top, where a plain int
        // sum would overflow.
        QCOMPARE(state.totalMentions(), kMax);
        const QJsonObject member{{"id", 7},
                                 {"username", "u"},
                                 {"displayName", "u"},
                                 {"avatarColor", 1},
                                 {"presence", "online"}};
        state.onEvent(QJsonObject{{"type", "dm_update"},
                                  {"dm", QJsonObject{{"id", 9},
                                                     {"kind", "dm"},
                                                     {"members", QJsonArray{member}},
                                                     {"unreadCount", 2147483647}}}});
        QCOMPARE(state.dms().size(), 1);
        QCOMPARE(state.totalMentions(), kMax);
        QCOMPARE(desktop.badges.last(), kMax);
    }
};

QTEST_GUILESS_MAIN(TestAppStateUnit)
#include "tst_app_state_unit.moc"
