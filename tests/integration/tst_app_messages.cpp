/*
 * Runs client stores against one service started in initTestCase and kept for all the tests. A
 * test signs a user in through mirror(), then either hands the store an event built by created(),
 * which the service never stores, or acts through the service and waits for the change to come
 * back. Results are read from the store's counters and histories, from the recorded desktop calls
 * and from the service's request log. Because the service and its log outlive a single test, tests
 * count requests relative to an earlier reading and undo the delays and slow mode they set.
 */
#include "mirror_fixture.h"

#include <QJsonArray>
#include <QTest>
#include <QThread>

using namespace orvell;
using namespace orvell::test;

// The message side of the store: what a new message does to counters and the desktop, the
// debounced acknowledgement, and two users talking through the local service.
class TestAppMessages : public QObject {
    Q_OBJECT

    DemoService m_service;
    // Ids of seeded users and channels, looked up in initTestCase; they stay 0 until the service
    // has started.
    qint64 anna = 0, boris = 0, club = 0, lobby = 0, news = 0, dm = 0;
    // Starts far up so that pushed messages sort after stored ones, which messageDuringFirstPage
    // relies on, yet stays below 2^53, the limit up to which a JSON number held as a double is
    // exact. After created() it equals the id of the message just built, and the tests compare
    // against it.
    qint64 m_nextId = 1LL << 52;

    // Signs a user in with the given status. The status is written to the service's own record
    // before opening, so it is in place during sign-in, and goes back to online afterwards because
    // other tests share that record. The name must exist in the service. A failed opening gives
    // null rather than a test failure, since QVERIFY can only return from a void function; callers
    // check the result themselves.
    std::unique_ptr<Mirror> mirror(const QString &user, const QString &status = "online")
    {
        devserver::User *record = m_service.store().userByName(user);
        record->status = status;
        auto m = std::make_unique<Mirror>();
        const bool opened = m->open(m_service, user);
        record->status = QStringLiteral("online");
        return opened ? std::move(m) : nullptr;
    }

    // Builds an event from boris for onEvent without touching the service. The mention flag fills
    // just the "mentions" list; the text must carry its own "<@id>" for the name to show up in a
    // notification.
    QJsonObject created(qint64 channelId, const QString &text, bool mentionAnna)
    {
        return eventOf("message_create",
                       {{"message", QJsonObject{{"id", ++m_nextId},
                                                {"channelId", channelId},
                                                {"author", m_service.store().userJson(boris)},
                                                {"content", text},
                                                {"createdAt", "2026-12-15T10:00:00Z"},
                                                {"mentions",
                                                 mentionAnna ? QJsonArray{anna} : QJsonArray{}}}}});
    }

    // Counts the acknowledgements for one channel since the service started, so callers compare
    // with a count taken earlier. With lastId given, each match overwrites it, which leaves the id
    // from the most recent request; without a match it keeps its old value.
    int ackRequests(qint64 channelId, qint64 *lastId = nullptr) const
    {
        int count = 0;
        const QString path = QStringLiteral("/api/channels/%1/ack").arg(channelId);
        for (const auto &request : m_service.server.requests()) {
            if (request.method == "POST" && request.rawPath == path) {
                ++count;
                if (lastId)
                    *lastId = QJsonDocument::fromJson(request.body)["messageId"].toInteger();
            }
        }
        return count;
    }

private slots:
    // Runs once before the other slots. The ids must be read after start().
    void initTestCase()
    {
        QVERIFY(m_service.start());
        anna = m_service.userId("anna");
        boris = m_service.userId("boris");
        club = m_service.guild(QStringLiteral("Орвелл Клуб")).id;
        lobby = m_service.channel(QStringLiteral("общий")).id;
        news = m_service.channel(QStringLiteral("новости")).id;
        dm = m_service.conversationOf(QStringLiteral("anna"), QStringLiteral("boris")).id;
    }

    void applyMatrix_data()
    {
        QTest::addColumn<bool>("conversation");
        QTest::addColumn<bool>("viewed");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("channelMuted");
        QTest::addColumn<bool>("guildMuted");
        QTest::addColumn<bool>("dnd");
        QTest::addColumn<bool>("mention");
        // For a server channel this is the mention count, for a conversation the unread count.
        // Plain messages in a server channel therefore expect 0 even when they make a sound.
        QTest::addColumn<int>("counter");
        // Expected desktop calls in order: sound, notification as "title|body", window flash. The
        // lists are compared whole, so an extra or reordered call fails the row.
        QTest::addColumn<QStringList>("desktop");

        const QString title = QStringLiteral("notify:Борис Петров · #общий (Орвелл Клуб)|");
        const QStringList away = {"play:message", title + "привет", "flash"};
        const QStringList awayMention = {"play:mention", title + "@Анна Смирнова привет", "flash"};
        // conversation, viewed, focused, level, channel muted, server muted, dnd, mention
        QTest::newRow("viewed and focused: read at once")
            << false << true << true << "all" << false << false << false << false << 0
            << QStringList{};
        // Viewing a channel in an unfocused window does not count as reading: the message is
        // announced just as if another channel were open.
        QTest::newRow("viewed but window away: level all notifies, no counter")
            << false << true << false << "all" << false << false << false << false << 0 << away;
        QTest::newRow("other channel, focused: sound only")
            << false << false << true << "all" << false << false << false << false << 0
            << QStringList{"play:message"};
        QTest::newRow("level mentions, no mention: silent")
            << false << false << false << "mentions" << false << false << false << false << 0
            << QStringList{};
        QTest::newRow("level mentions, mention: counted and notified")
            << false << false << false << "mentions" << false << false << false << true << 1
            << awayMention;
        // Same expectation as the row above: muting a channel silences ordinary messages but lets
        // mentions through.
        QTest::newRow("muted channel still notifies a mention")
            << false << false << false << "mentions" << true << false << false << true << 1
            << awayMention;
        QTest::newRow("muted channel, no mention: silent")
            << false << false << false << "all" << true << false << false << false << 0
            << QStringList{};
        // A server mute goes further than a channel mute: the same mention is still counted, but
        // there is no sound, notification or flash.
        QTest::newRow("muted server: mention counted, silent")
            << false << false << false << "mentions" << false << true << false << true << 1
            << QStringList{};
        QTest::newRow("level none: mention counted, silent")
            << false << false << false << "none" << false << false << false << true << 1
            << QStringList{};
        QTest::newRow("do-not-disturb: counted, silent")
            << false << false << false << "all" << false << false << true << true << 1
            << QStringList{};
        // In a conversation a message needs no mention to be counted, and it plays the mention
        // sound. Focus removes the notification and the flash, not the sound.
        QTest::newRow("conversation elsewhere, focused: mention sound")
            << true << false << true << "all" << false << false << false << false << 1
            << QStringList{"play:mention"};
        QTest::newRow("conversation, window away")
            << true << false << false << "all" << false << false << false << false << 1
            << QStringList{"play:mention", "notify:Борис Петров|привет", "flash"};
        // A muted conversation behaves like a muted server here, not like a muted channel: the
        // counter rises and the desktop stays quiet.
        QTest::newRow("muted conversation: counted, silent")
            << true << false << false << "all" << true << false << false << false << 1
            << QStringList{};
        QTest::newRow("conversation in do-not-disturb: counted, silent")
            << true << false << false << "all" << false << false << true << false << 1
            << QStringList{};
    }
    void applyMatrix()
    {
        QFETCH(bool, conversation);
        QFETCH(bool, viewed);
        QFETCH(bool, focused);
        QFETCH(QString, level);
        QFETCH(bool, channelMuted);
        QFETCH(bool, guildMuted);
        QFETCH(bool, dnd);
        QFETCH(bool, mention);
        QFETCH(int, counter);
        QFETCH(QStringList, desktop);

        auto m = mirror(QStringLiteral("anna"), dnd ? "dnd" : "online");
        QVERIFY(m);
        AppState &state = *m->state;
        const qint64 channelId = conversation ? dm : lobby;
        const ChannelPtr channel = state.channelById(channelId);
        // The expected counters are absolute, so whatever was unread at sign-in has to be cleared
        // first.
        state.markRead(*channel);
        // News stands in as the "somewhere else" channel for rows where the target is not viewed.
        state.selectChannel(*state.channelById(viewed ? channelId : news));
        if (!viewed && conversation)
            state.selectChannel(*state.channelById(news));
        const GuildPtr guild = state.guildById(club);
        // The settings go straight onto the mirror's objects and not through the service, so they
        // end with this mirror and the next row starts from the service's values.
        guild->notify = parseNotifyLevel(level);
        guild->muted = guildMuted;
        channel->muted = channelMuted;
        state.setWindowFocused(focused);
        // Selecting, reading and focusing above may themselves be recorded. Clearing last makes
        // the desktop calls and the single change below belong to the event alone.
        m->reset();

        const QString text = mention ? QStringLiteral("<@%1> привет").arg(anna) : "привет";
        state.onEvent(created(channelId, text, mention));
        QCOMPARE(conversation ? channel->unreadCount : channel->mentionCount, counter);
        QCOMPARE(m->desktop.calls(), desktop);
        QCOMPARE(channel->lastMessageId, std::optional<qint64>(m_nextId));
        // One message must announce itself as one change, however many counters it touched.
        QCOMPARE(m->changes, 1);
        if (!m->desktop.notifications.isEmpty()) {
            // Clicking opens the channel.
            state.selectChannel(*state.channelById(news));
            m->desktop.notifications.first().onClick();
            QCOMPARE(state.selectedChannel()->id, channelId);
        }
    }

    void previewText_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        const QString long250 = QString(250, u'а');
        QTest::newRow("long text is cut") << long250 << QString(200, u'а') + "…";
        // The limit is 200 UTF-16 units and each emoji takes two. After 199 letters the first
        // emoji fills units 200 and 201, so a plain cut at 200 would leave half a surrogate pair;
        // the preview stops at 199 instead.
        QTest::newRow("no half emoji at the cut")
            << QString(199, u'а') + QStringLiteral("😀😀") << QString(199, u'а') + "…";
        // An id that belongs to no known user still becomes readable text instead of showing the
        // raw "<@42>".
        QTest::newRow("unknown mention") << "<@42> ой"
                                         << "@неизвестный ой";
    }
    void previewText()
    {
        QFETCH(QString, content);
        QFETCH(QString, preview);
        auto m = mirror(QStringLiteral("anna"));
        QVERIFY(m);
        Message message;
        message.content = content;
        QCOMPARE(m->state->previewText(message, club), preview);
    }

    // Reopening before 600 ms restarts the wait: one acknowledgement, with the newest id.
    void acknowledgementIsDebounced()
    {
        auto m = mirror(QStringLiteral("anna"));
        QVERIFY(m);
        AppState &state = *m->state;
        const ChannelPtr channel = state.channelById(lobby);
        QVERIFY(channel->lastMessageId);
        const qint64 newest = *channel->lastMessageId;
        // Leaves exactly the newest message unread, so opening the channel has something to
        // acknowledge and the new mark has a known place.
        channel->lastReadId = newest - 1;
        const int before = ackRequests(lobby);
        state.selectChannel(*channel);
        // The mark keeps the position from before the opening, although selecting the channel also
        // reads it.
        QCOMPARE(state.historyOf(lobby)->newAfterId(), std::optional<qint64>(newest - 1));
        QTest::qWait(300);
        state.onEvent(created(lobby, QStringLiteral("ещё"), false)); // viewed: read again
        // Now 700 ms have passed since the opening but only 400 ms since the second read. A timer
        // that was not restarted would have fired at 600 ms, so an unchanged count proves the
        // restart.
        QTest::qWait(400);
        QCOMPARE(ackRequests(lobby), before);
        qint64 acked = 0;
        QTRY_COMPARE(ackRequests(lobby, &acked), before + 1);
        QCOMPARE(acked, m_nextId);
        // Waits longer than one more full delay, so that a second acknowledgement would have time
        // to show up.
        QTest::qWait(700);
        QCOMPARE(ackRequests(lobby), before + 1);
    }

    // An acknowledgement already due when its timer is replaced, or when the user signs out,
    // is not sent: the loop is held past the delay so the old timer is due, not merely started.
    void dueAcknowledgementIsDropped_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("replaced by a newer read") << false;
        QTest::newRow("signed out") << true;
    }
    void dueAcknowledgementIsDropped()
    {
        QFETCH(bool, signOut);
        auto m = mirror(QStringLiteral("anna"));
        QVERIFY(m);
        AppState &state = *m->state;
        const ChannelPtr channel = state.channelById(news);
        QVERIFY(channel->lastMessageId);
        const qint64 newest = *channel->lastMessageId;
        // Steps both ids back so there are two reads to make: first up to newest - 1, then up to
        // newest. The id in the request then tells which of the two timers sent it.
        channel->lastReadId = newest - 2;
        channel->lastMessageId = newest - 1;
        const int before = ackRequests(news);
        state.markRead(*channel);
        // A plain sleep, not qWait: events must not run here, or the timer would fire during the
        // wait. Afterwards it is overdue but not yet delivered, which is the state under test.
        QThread::msleep(AppState::kAckDelayMs + 200);
        qint64 acked = 0;
        if (signOut) {
            state.logout();
            // Runs the event loop for longer than a full delay, so an overdue or restarted timer
            // would get its chance to send.
            QTest::qWait(AppState::kAckDelayMs + 400); // nothing may be on its way
            QCOMPARE(ackRequests(news), before);
            return;
        }
        channel->lastMessageId = newest;
        state.markRead(*channel);
        // The left side fills acked before the right side reads it, so the order of the two
        // conditions matters.
        QTRY_VERIFY_WITH_TIMEOUT(ackRequests(news, &acked) > before && acked == newest, 5000);
        // Had the overdue timer also sent its newest - 1, the count would be before + 2.
        QCOMPARE(ackRequests(news), before + 1);
    }

    // Boris writes, edits, reacts and deletes; anna's store follows through the service.
    void twoUsers()
    {
        auto a = mirror(QStringLiteral("boris"));
        auto b = mirror(QStringLiteral("anna"));
        QVERIFY(a && b);
        const qint64 code = m_service.channel(QStringLiteral("код")).id;
        b->state->selectChannel(*b->state->channelById(news));
        const ChannelMessagesPtr seen = b->state->messagesFor(code);
        // Marks the history as loaded without fetching a page, so it holds just what arrives live
        // and the sizes below count from zero.
        seen->setLoaded(true);
        b->state->setWindowFocused(false);
        const int mentionsBefore = b->state->totalMentions();

        // The padding checks trimming: the stored text must come back without the outer blanks but
        // with the mention intact.
        await(a->state->sendMessage(code, QStringLiteral("  <@%1> глянь  ").arg(anna)));
        QTRY_COMPARE(seen->messages().size(), 1);
        // A copy, so the edit and the deletion below keep a valid id and text after the history
        // has changed.
        const Message sent = seen->messages().first();
        QCOMPARE(sent.content, QStringLiteral("<@%1> глянь").arg(anna));
        // Checked without waiting: once the message is in the history, the channel counter, the
        // total and the badge must already agree with it.
        QCOMPARE(b->state->channelById(code)->mentionCount, 1);
        QCOMPARE(b->state->totalMentions(), mentionsBefore + 1);
        QCOMPARE(b->desktop.badges.last(), mentionsBefore + 1);

        await(a->state->editMessage(sent, QStringLiteral("поправил")));
        QTRY_COMPARE(seen->byId(sent.id)->content, QStringLiteral("поправил"));
        // An edit also leaves a flash entry for the message, keyed by its id.
        QVERIFY(seen->flashUntil().count(sent.id));

        await(a->state->toggleReaction(code, sent.id, QStringLiteral("👍")));
        QTRY_COMPARE(seen->byId(sent.id)->reactions.size(), 1);
        // The emoji is remembered in the preferences of the user who reacted, not of the one who
        // received the reaction.
        QCOMPARE(a->prefs->recentEmoji().first(), QStringLiteral("👍"));

        await(a->state->deleteMessage(code, sent.id));
        QTRY_VERIFY(!seen->byId(sent.id));

        // Blanks alone send nothing.
        const auto requestsBefore = m_service.server.requests().size();
        await(a->state->sendMessage(code, QStringLiteral("   ")));
        QCOMPARE(m_service.server.requests().size(), requestsBefore);

        // Reading it: the mention goes, one acknowledgement follows.
        b->state->setWindowFocused(true);
        b->state->selectChannel(*b->state->channelById(code));
        // The count drops as soon as the channel is selected; the request to the service follows
        // later, after the acknowledgement delay, hence the waiting check below.
        QCOMPARE(b->state->totalMentions(), mentionsBefore);
        QTRY_VERIFY(ackRequests(code) >= 1);
    }

    // A second message inside the slow mode is refused; the wait is read from the answer.
    void slowMode()
    {
        // A reference into the service's own data. The limit must be set before signing in, so
        // that the mirror learns of it with the channel.
        devserver::Channel &channel = m_service.channel(QStringLiteral("новости"));
        channel.slowmodeSeconds = 30;
        auto m = mirror(QStringLiteral("ilya"));
        QVERIFY(m);
        AppState &state = *m->state;
        const ChannelPtr news = state.channelById(channel.id);
        QVERIFY(news);
        QVERIFY(!state.slowmodeExempt(*news));
        await(state.sendMessage(channel.id, QStringLiteral("первое")));
        // A successful send starts the wait locally, before any refusal. The two seconds of slack
        // cover the time the request takes.
        const auto left = state.slowmodeLeft(*news);
        QVERIFY2(left > std::chrono::seconds(28) && left <= std::chrono::seconds(30),
                 qPrintable(QString::number(left.count())));
        const auto failure = failureOf<ApiException>(state.sendMessage(channel.id, "второе"));
        QVERIFY(failure);
        QCOMPARE(failure->error(), std::optional<QString>(QStringLiteral("slowmode")));
        state.noteSlowmodeError(*news, *failure);
        QVERIFY(state.slowmodeLeft(*news) > std::chrono::seconds(25));
        // Lifts the limit again, since later tests use the same service and channel.
        channel.slowmodeSeconds = 0;

        // The wait in the message, in hours, minutes and seconds; none falls back to the channel's.
        state.noteSlowmodeError(*news, ApiException(429, "Подождите 1 ч 2 мин 3 с", "slowmode"));
        // 1 h 2 min 3 s is 3600 + 120 + 3 = 3723 seconds. The bound of 3700 can be passed only if
        // hours and minutes are both read, and leaves room for time spent in the test.
        QVERIFY(state.slowmodeLeft(*news) > std::chrono::seconds(3700));
        news->slowmodeSeconds = 45;
        // A channel with no wait running yet, so the 45 seconds found below can come only from the
        // fallback.
        const ChannelPtr lobbyChannel = state.channelById(lobby);
        lobbyChannel->slowmodeSeconds = 45;
        state.noteSlowmodeError(*lobbyChannel, ApiException(429, "Подождите", "slowmode"));
        const auto fallback = state.slowmodeLeft(*lobbyChannel);
        QVERIFY(fallback > std::chrono::seconds(43) && fallback <= std::chrono::seconds(45));
    }

    // A message that arrives while the first page is on its way is kept; the page merges.
    void messageDuringFirstPage()
    {
        devserver::FaultRule slow;
        slow.method = "GET";
        // The pattern is open at the end so that a query string after the path still matches.
        slow.path = QRegularExpression(QStringLiteral("^/api/channels/%1/messages").arg(news));
        slow.delayMs = 300;
        m_service.server.addFault(slow);
        auto m = mirror(QStringLiteral("anna"));
        QVERIFY(m);
        m->state->selectChannel(*m->state->channelById(news));
        const ChannelMessagesPtr history = m->state->historyOf(news);
        // Confirms that the page is still on its way; otherwise the event below would not test the
        // overlap.
        QVERIFY(history->loading());
        m->state->onEvent(created(news, QStringLiteral("пока грузилось"), false));
        QTRY_VERIFY(history->loaded());
        QCOMPARE(history->messages().last().id, m_nextId);
        // The pushed message is unknown to the service, so the merged history has one more than
        // the stored list. That list is read now rather than assumed, as slowMode also posts to
        // this channel.
        QCOMPARE(history->messages().size(),
                 qsizetype(m_service.channel(QStringLiteral("новости")).messages.size()) + 1);
        // Removes the delay so that it does not slow later tests on the shared service.
        m_service.server.clearFaults();
    }

    void jumpToMessage()
    {
        auto m = mirror(QStringLiteral("anna"));
        QVERIFY(m);
        QSignalSpy jumps(m->state.get(), &AppState::jumps);
        const auto &messages = m_service.channel(QStringLiteral("общий")).messages;
        const qint64 oldest = messages.front().id;
        await(m->state->jumpToMessage(lobby, oldest));
        QCOMPARE(jumps.size(), 1);
        // The second argument of the signal is the id of the message jumped to.
        QCOMPARE(jumps.first().at(1).toLongLong(), oldest);
        // An id below the oldest message matches nothing: the user gets a notice in place of a
        // jump.
        await(m->state->jumpToMessage(lobby, oldest - 1));
        QCOMPARE(m->notices,
                 QStringList{QStringLiteral("Сообщение не найдено — возможно, оно удалено")});
    }
};

// No GUI application is created; sounds, notifications and flashes are only recorded by the
// fixture.
QTEST_GUILESS_MAIN(TestAppMessages)
#include "tst_app_messages.moc"
