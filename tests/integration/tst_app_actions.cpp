/*
 * Drives the guild, channel and people actions of AppState through a Mirror signed in to a local
 * demo service, then reads the outcome back from the state or from the service itself. A slot
 * opens its own mirror for one user, awaits an action and checks the result. A plain check right
 * after the await covers what must already hold when the task ends; the QTRY forms poll for what
 * may arrive later as an event. Refusals and slow answers come from fault rules put on the server.
 * The service is started once and shared by the slots, so what one slot changes there, the next
 * one finds.
 */
#include "mirror_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QTest>
#include <algorithm>

using namespace orvell;
using namespace orvell::test;

namespace {

// Encodes a one-colour image in memory, so the upload tests need no files on disk.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; without the fill the encoded bytes would differ
    // from run to run.
    image.fill(QColor(0x5b, 0x8d, 0xef));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to derive it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a rule that answers matching requests with status 500 and a JSON error body. It has no
// effect until it is passed to addFault, which must happen before the action is started.
devserver::FaultRule failing(const QByteArray &method, const QString &pattern)
{
    devserver::FaultRule rule;
    rule.method = method;
    rule.path = QRegularExpression(pattern);
    rule.status = 500;
    rule.body = R"({"error":"Сбой"})";
    return rule;
}

} // namespace

// The store's actions against the local service: each change, the event that echoes it, and the
// mirror after both; optimistic changes and what a refusal does to them.
class TestAppActions : public QObject {
    Q_OBJECT

    DemoService m_service;
    // Id of the demo guild most slots work on; 0 until initTestCase has looked it up.
    qint64 club = 0;

    // Gives a separate client state for the user on the shared service, or null when opening
    // fails. Callers check it with QVERIFY, which leaves the slot before the pointer is used.
    std::unique_ptr<Mirror> mirror(const QString &user)
    {
        auto m = std::make_unique<Mirror>();
        return m->open(m_service, user) ? std::move(m) : nullptr;
    }

    // Counts the recorded requests with exactly this method and a path the pattern matches. The
    // log also holds requests of earlier slots, so compare two counts instead of expecting an
    // absolute number. A pattern without a closing $ matches longer paths too.
    int requestsMatching(const QByteArray &method, const QString &pattern) const
    {
        const QRegularExpression path(pattern);
        int count = 0;
        for (const auto &request : m_service.server.requests())
            count += request.method == method && path.match(request.rawPath).hasMatch();
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        club = m_service.guild(QStringLiteral("Орвелл Клуб")).id;
    }
    // Runs after each slot, also one that a failed check ended early, so a leftover rule can't
    // refuse requests of the next slot.
    void cleanup() { m_service.server.clearFaults(); }

    void optimisticChangesAndRollbacks()
    {
        auto m = mirror(QStringLiteral("anna"));
        QVERIFY(m);
        AppState &state = *m->state;
        const GuildPtr guild = state.guildById(club);
        const NotifyLevel before = guild->notify;
        // Picks a level that differs from the current one, or neither the change nor the rollback
        // would show: all becomes none, anything else becomes all.
        const NotifyLevel wanted =
            before == NotifyLevel::all ? NotifyLevel::none : NotifyLevel::all;

        m_service.server.addFault(failing("PUT", "^/api/guilds/\\d+/settings$"));
        // The task is kept instead of awaited. A QCoro task runs at once up to its first
        // suspension, so the next line sees the local change before any answer has been handled.
        auto level = state.guildActions().setGuildNotify(club, wanted);
        QCOMPARE(guild->notify, wanted); // shown at once
        QVERIFY(failureOf<ApiException>(std::move(level)));
        QCOMPARE(guild->notify, before);

        // Muting follows the other policy: the refusal still reaches the caller, but the local
        // value is not rolled back as the notify level is.
        const bool muted = !guild->muted;
        m_service.server.addFault(failing("PUT", "^/api/guilds/\\d+/settings$"));
        QVERIFY(failureOf<ApiException>(state.guildActions().setGuildMuted(club, muted)));
        QCOMPARE(guild->muted, muted); // kept, although refused

        m_service.server.addFault(failing("", "^/api/(me|users/@me)"));
        auto status = state.peopleActions().setMyStatus(QStringLiteral("dnd"));
        QVERIFY(state.doNotDisturb());
        QVERIFY(failureOf<ApiException>(std::move(status)));
        // The rollback target is the status held before the call, so this relies on anna starting
        // out online.
        QCOMPARE(state.myStatus(), QStringLiteral("online"));

        await(state.peopleActions().setMyStatus(QStringLiteral("idle")));
        QCOMPARE(state.myStatus(), QStringLiteral("idle"));
        // The user's own entry in the presence lookup must follow the status by the time the task
        // ends; nothing polls here.
        QCOMPARE(state.presenceOf(state.me()->id), Presence::idle);
    }

    void movesReloadOnFailure()
    {
        auto m = mirror(QStringLiteral("anna"));
        QVERIFY(m);
        AppState &state = *m->state;
        const GuildPtr guild = state.guildById(club);
        // A copy, because the moves below reorder the guild's own list while the old first id is
        // still needed.
        const QList<Category> categories = guild->categories;
        // With a single category, first and last would be the same and the order checks would
        // prove nothing.
        QVERIFY(categories.size() >= 2);

        // Accepted: the request carries the new order; the echo re-applies it.
        await(state.channelActions().moveCategory(club, categories.first().id, 99));
        // Index 99 lies past the end of the list, and the category is expected to land last.
        QCOMPARE(guild->categories.last().id, categories.first().id);
        QTRY_COMPARE(m_service.guild(QStringLiteral("Орвелл Клуб")).categories.last().id,
                     categories.first().id);

        // Refused: the server is reloaded and shows the service's order again.
        const QList<Category> accepted = guild->categories;
        m_service.server.addFault(failing("PUT", "^/api/guilds/\\d+/layout$"));
        QVERIFY(failureOf<ApiException>(
            state.channelActions().moveCategory(club, accepted.first().id, 99)));
        // Checked without polling: the old order must be back by the time the exception reaches
        // the caller.
        QCOMPARE(guild->categories.first().id, accepted.first().id);

        const ChannelPtr lobby = state.channelById(m_service.channel(QStringLiteral("общий")).id);
        // Both values are copied before the move, since lobby may itself be changed by it.
        const std::optional<qint64> home = lobby->categoryId;
        const int position = lobby->position;
        m_service.server.addFault(failing("PUT", "^/api/guilds/\\d+/layout$"));
        QVERIFY(failureOf<ApiException>(
            state.channelActions().moveChannel(club, lobby->id, std::nullopt, 0)));
        // The channel is looked up again by id, so the check reads what the state holds after the
        // reload even if the reload replaced the object.
        QCOMPARE(state.channelById(lobby->id)->categoryId, home);
        QCOMPARE(state.channelById(lobby->id)->position, position);
    }

    void joiningByCode()
    {
        auto m = mirror(QStringLiteral("zhenya"));
        QVERIFY(m);
        AppState &state = *m->state;
        // Baseline for showing below that a blank code is turned down without a request: the count
        // must stay the same although the exception carries status 400.
        const int joins = requestsMatching("POST", "^/api/invites/");
        const auto blank =
            failureOf<ApiException>(state.guildActions().joinGuild(QStringLiteral("   ")));
        QVERIFY(blank);
        QCOMPARE(blank->statusCode(), 400);
        QCOMPARE(blank->message(), QStringLiteral("Введите код приглашения"));
        QCOMPARE(requestsMatching("POST", "^/api/invites/"), joins);

        // A whole invite link is passed, not the bare code, so joinGuild has to find the code in
        // it.
        const QString link = m_service.server.baseUrl().toString() + QStringLiteral("/invite/") +
                             m_service.guild(QStringLiteral("Орвелл Клуб")).inviteCode;
        const GuildPtr joined = await(state.guildActions().joinGuild(link));
        QVERIFY(joined);
        QCOMPARE(joined->id, club);
        QCOMPARE(state.selectedGuildId(), std::optional<qint64>(club));
        QVERIFY(state.selectedChannel());
        // The echo of joining adds nothing twice.
        QTest::qWait(200);
        // The count is already 1 after the join, so a polling check would pass at once; only the
        // fixed wait before it gives a duplicate time to appear.
        QCOMPARE(std::count_if(state.guilds().begin(), state.guilds().end(),
                               [&](const GuildPtr &g) { return g->id == club; }),
                 1);
        await(state.guildActions().leaveGuild(club));
        QVERIFY(!state.guildById(club));
    }

    void serversChannelsAndThreads()
    {
        auto m = mirror(QStringLiteral("boris"));
        QVERIFY(m);
        AppState &state = *m->state;
        const GuildPtr created =
            await(state.guildActions().createGuild(QStringLiteral("Мастерская"), "study"));
        QVERIFY(created);
        QCOMPARE(state.selectedGuildId(), std::optional<qint64>(created->id));

        await(state.channelActions().createChannel(created->id, QStringLiteral("идеи"),
                                                   ChannelKind::text));
        QTRY_VERIFY(std::any_of(created->channels->begin(), created->channels->end(),
                                [](const ChannelPtr &c) { return c->name == "идеи"; }));
        // Dereferencing the result is valid only because the check above has already seen the
        // channel; on a timeout it leaves the slot.
        const ChannelPtr ideas =
            *std::find_if(created->channels->begin(), created->channels->end(),
                          [](const ChannelPtr &c) { return c->name == "идеи"; });
        await(state.channelActions().renameChannel(ideas->id, QStringLiteral("мысли")));
        // Reads through the pointer taken earlier, so a rename must update the existing channel
        // object and not swap in a new one.
        QTRY_COMPARE(ideas->name, QStringLiteral("мысли"));
        await(state.channelActions().setSlowmode(ideas->id, 10));
        // Unlike the names, the slowmode is not polled for: it must be in the state when the task
        // ends.
        QCOMPARE(ideas->slowmodeSeconds, 10);

        await(state.sendMessage(ideas->id, QStringLiteral("начнём")));
        const ChannelPtr thread =
            await(state.channelActions().createThread(ideas->id, QStringLiteral("ветка")));
        QVERIFY(thread);
        // Creating a thread also selects it.
        QCOMPARE(state.selectedChannel(), thread);
        await(state.channelActions().renameThread(thread->id, QStringLiteral("ветвь")));
        QCOMPARE(state.channelById(thread->id)->name, QStringLiteral("ветвь"));
        QVERIFY(state.canEditThread(*thread));

        await(state.channelActions().deleteChannel(ideas->id));
        QTRY_VERIFY(!state.channelById(ideas->id));

        await(state.guildActions().renameGuild(created->id, QStringLiteral("Цех")));
        QTRY_COMPARE(created->name, QStringLiteral("Цех"));
        await(state.guildActions().setGuildIcon(created->id, QStringLiteral("icon.png"),
                                                png(300, 200)));
        // Only the arrival of an icon id is checked, not what became of the 300 by 200 picture.
        QTRY_VERIFY(created->iconId);
        await(state.guildActions().deleteGuild(created->id));
        QVERIFY(!state.guildById(created->id));
    }

    // A new role makes the store refresh the server from the service. A member given that
    // role while the refresh's answer is on its way keeps it: the answer predates the change.
    void eventDuringAServerRefreshSurvivesIt()
    {
        auto m = mirror(QStringLiteral("anna"));
        QVERIFY(m);
        AppState &state = *m->state;
        const GuildPtr guild = state.guildById(club);
        devserver::FaultRule slow;
        slow.method = "GET";
        slow.path = QRegularExpression(QStringLiteral("^/api/guilds/%1$").arg(club));
        slow.delayMs = 400;
        // Only one request is held back; later refreshes are answered without the delay.
        slow.times = 1;
        m_service.server.addFault(slow);
        // Compares the whole path, so requests below the guild, such as those for its roles, are
        // not counted.
        const auto detailRequests = [this] {
            const QString path = QStringLiteral("/api/guilds/%1").arg(club);
            return std::count_if(m_service.server.requests().cbegin(),
                                 m_service.server.requests().cend(), [&](const auto &request) {
                                     return request.method == "GET" && request.rawPath == path;
                                 });
        };
        // Taken before the role is created, so that only a refresh caused by the creation can
        // raise the count.
        const auto before = detailRequests();
        const Role role =
            await(state.guildActions().createRole(club, QJsonObject{{"name", "Гость"}}));
        const qint64 vera = m_service.userId("vera");
        // Has to follow the creation directly: the member change must land within the 400 ms in
        // which the refresh's answer is held back.
        await(state.guildActions().setMemberRole(role.id, vera, true));
        QTRY_VERIFY(guild->members.at(vera).roleIds.contains(role.id));
        // The slow answer arrives (400 ms after its request) and is dealt with.
        QTRY_VERIFY_WITH_TIMEOUT(detailRequests() > before, 10'000);
        QTest::qWait(1'000);
        // The role was already there before the wait, so polling would prove nothing. The wait
        // starts once the request is on record and lasts 1000 ms against a delay of 400, which
        // leaves about 600 ms for a stale answer to do its damage.
        QVERIFY(guild->members.at(vera).roleIds.contains(role.id));
        m_service.server.clearFaults();
        // Takes the role out of the shared guild again.
        await(state.guildActions().deleteRole(role.id));
    }

    void rolesAndExpressions()
    {
        auto m = mirror(QStringLiteral("anna"));
        QVERIFY(m);
        AppState &state = *m->state;
        const GuildPtr guild = state.guildById(club);
        // Sizes are compared with those at the start, so the slot doesn't depend on how many roles
        // or emojis the guild already has.
        const auto roles = guild->roles.size();
        const Role role =
            await(state.guildActions().createRole(club, QJsonObject{{"name", "Гость"}}));
        QTRY_COMPARE(guild->roles.size(), roles + 1);
        const qint64 vera = m_service.userId("vera");
        await(state.guildActions().setMemberRole(role.id, vera, true));
        QTRY_VERIFY(guild->members.at(vera).roleIds.contains(role.id));
        await(state.guildActions().deleteRole(role.id));
        QTRY_COMPARE(guild->roles.size(), roles);

        const auto emojis = guild->emojis.size();
        await(state.guildActions().addEmoji(club, QStringLiteral("blue"),
                                            QStringLiteral("blue.png"), png(64, 64)));
        QTRY_COMPARE(guild->emojis.size(), emojis + 1);
        // Added as "blue" and found as "BLUE": the lookup by name ignores case.
        QVERIFY(state.customEmojiByName(QStringLiteral("BLUE"), club));
        // Relies on the new emoji having been appended at the end of the list.
        await(state.guildActions().deleteEmoji(guild->emojis.last().id));
        QTRY_COMPARE(guild->emojis.size(), emojis);

        const QList<AuditEntry> log = await(state.guildActions().auditLog(club));
        QVERIFY(!log.isEmpty());
    }

    void friendsConversationsAndAccount()
    {
        auto m = mirror(QStringLiteral("dasha"));
        QVERIFY(m);
        AppState &state = *m->state;
        const qint64 anna = m_service.userId("anna");
        const qint64 ilya = m_service.userId("ilya");
        // A precondition from the demo data: dasha already has a request to anna pending.
        QCOMPARE(state.friendship(anna)->status, QStringLiteral("outgoing"));
        await(state.peopleActions().addFriend(QStringLiteral("ilya")));
        QTRY_COMPARE(state.friendship(ilya)->status, QStringLiteral("outgoing"));
        await(state.peopleActions().removeFriend(ilya));
        QTRY_VERIFY(!state.friendship(ilya));

        const ChannelPtr dm = await(state.peopleActions().openDM({ilya}));
        QVERIFY(dm);
        QCOMPARE(state.selectedDmId(), std::optional<qint64>(dm->id));
        // Being in a conversation is enough to pin there, but gives no right to moderate it.
        QVERIFY(state.canPin(*dm));
        QVERIFY(!state.canModerate(*dm));

        await(state.peopleActions().setCustomStatus(QStringLiteral("  в дороге ")));
        // Outer spaces are trimmed before the status is stored.
        QCOMPARE(state.me()->customStatus, std::optional<QString>(QStringLiteral("в дороге")));
        await(state.peopleActions().setCustomStatus(QStringLiteral("   ")));
        // Text of nothing but spaces trims to empty and clears the status instead of storing a
        // blank one.
        QVERIFY(!state.me()->customStatus);
        await(state.peopleActions().updateProfile(QStringLiteral("Даша"), std::nullopt));
        QCOMPARE(state.me()->displayName, QStringLiteral("Даша"));
        await(state.peopleActions().setAvatar(QStringLiteral("me.jpg"), png(120, 80)));
        QVERIFY(state.me()->avatarId);

        // Copies the token's text, since the stored one is replaced by the password change.
        const QString token = *m->prefs->token();
        await(
            state.peopleActions().changePassword(kDemoPassword, QStringLiteral("new-password-1")));
        // The change must yield a new token, and the preferences and the REST client must both
        // hold it, or later requests and the next start would disagree. The new password stays in
        // force on the shared service for the rest of the run.
        QVERIFY(m->prefs->token() && *m->prefs->token() != token);
        QCOMPARE(state.api().token(), m->prefs->token());
        // The old session ended; the event connection comes back with the new token.
        QTest::qWait(300);
        // The fixed wait comes first because the old connection may still count as connected for a
        // moment, and polling at once could pass on it.
        QTRY_VERIFY_WITH_TIMEOUT(m->connected(), 5000);
        // Losing the old session must not throw the user out of the ready phase.
        QCOMPARE(state.phase(), AppState::AppPhase::ready);
    }
};

// Needs an event loop but no display: QImage paints and encodes without a GUI application.
QTEST_GUILESS_MAIN(TestAppActions)
#include "tst_app_actions.moc"
