// The poll card's numbers and texts, the selection a click sends, and the new-poll dialog's
// checks.
#include "poll_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::polls;

namespace {

using Voters = QList<QList<qint64>>;

// Options 1, 2, 3, ... with these voters each.
Poll makePoll(const Voters &voters, bool multi = false, bool closed = false)
{
    // Ids start at 1 while list positions start at 0. makePoll({{1}, {}}) gives option 1 with user
    // 1's vote and option 2 with none, so the ids expected in the rows below are positions plus
    // one.
    Poll poll;
    poll.question = QStringLiteral("Куда идём?");
    poll.multi = multi;
    poll.closed = closed;
    for (qsizetype i = 0; i < voters.size(); ++i)
        poll.options.append(
            PollOption{i + 1, QStringLiteral("Вариант %1").arg(i + 1), voters.at(i)});
    return poll;
}

} // namespace

// QtTest pairs the slots by name: stats_data() fills a table, then stats() runs once per row and
// fetches the columns by name. A slot without a _data partner runs once.
class TestPollRules : public QObject {
    Q_OBJECT

private slots:
    // Russian picks the noun form by the last digit, except that 11 to 14 take the form of 5. So
    // 21 reads like 1 and 22 like 2, while 11, 12, 111 and 112 do not.
    void votesWord_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("0 голосов");
        QTest::newRow("1") << 1 << QStringLiteral("1 голос");
        QTest::newRow("2") << 2 << QStringLiteral("2 голоса");
        QTest::newRow("4") << 4 << QStringLiteral("4 голоса");
        QTest::newRow("5") << 5 << QStringLiteral("5 голосов");
        QTest::newRow("11") << 11 << QStringLiteral("11 голосов");
        QTest::newRow("12") << 12 << QStringLiteral("12 голосов");
        QTest::newRow("14") << 14 << QStringLiteral("14 голосов");
        QTest::newRow("21") << 21 << QStringLiteral("21 голос");
        QTest::newRow("22") << 22 << QStringLiteral("22 голоса");
        QTest::newRow("101") << 101 << QStringLiteral("101 голос");
        // Above one hundred the last two digits still decide: 101 ends in 01 and takes the
        // singular, 111 ends in 11 and does not.
        QTest::newRow("111") << 111 << QStringLiteral("111 голосов");
        QTest::newRow("112") << 112 << QStringLiteral("112 голосов");
    }
    void votesWord()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        // The namespace has to be spelled out, because inside this slot the plain name finds the
        // slot itself and hides the function under test.
        QCOMPARE(polls::votesWord(n), text);
    }

    // What the card shows for a poll, seen by user 1 (0: nobody signed in); the poll's author
    // is user 9.
    void stats_data()
    {
        // The values of a row are streamed in the order of these columns and must have exactly
        // these types, hence the qint64(1) in the rows.
        QTest::addColumn<Poll>("poll");
        QTest::addColumn<qint64>("me");
        QTest::addColumn<bool>("moderator");
        QTest::addColumn<bool>("showResults");
        QTest::addColumn<bool>("canClose");
        QTest::addColumn<QList<int>>("percents");
        QTest::addColumn<QList<bool>>("winners");
        QTest::addColumn<QList<bool>>("mine");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("hint");

        const QString change = QStringLiteral("Нажмите на вариант, чтобы изменить голос");
        // With a total of 0 there is nothing to divide by: the percents are plain zeros, and equal
        // counts of zero do not make winners.
        QTest::newRow("nobody voted: no results, no winner")
            << makePoll({{}, {}}) << qint64(1) << false << false << false << QList<int>{0, 0}
            << QList<bool>{false, false} << QList<bool>{false, false} << QStringLiteral("0 голосов")
            << QString();
        // Percents are worked out even while results are hidden: 2 of 3 votes is 67 and 1 of 3 is
        // 33. The leading option is not marked as a winner until results show.
        QTest::newRow("others voted, I did not: results stay hidden")
            << makePoll({{2, 3}, {4}}) << qint64(1) << false << false << false << QList<int>{67, 33}
            << QList<bool>{false, false} << QList<bool>{false, false} << QStringLiteral("3 голоса")
            << QString();
        QTest::newRow("my single vote shows results")
            << makePoll({{1}, {}}) << qint64(1) << false << true << false << QList<int>{100, 0}
            << QList<bool>{true, false} << QList<bool>{true, false} << QStringLiteral("1 голос")
            << change;
        // Of five votes the first two options hold two each, so 2/5 gives 40 twice and 1/5 gives
        // 20. Both options with the top count are winners.
        QTest::newRow("a tie gives two winners")
            << makePoll({{1, 2}, {3, 4}, {5}}) << qint64(1) << false << true << false
            << QList<int>{40, 40, 20} << QList<bool>{true, true, false}
            << QList<bool>{true, false, false} << QStringLiteral("5 голосов") << change;
        // Percents are shares of votes, not of people: 3, 2 and 1 of 6 votes give 50, 33 and 17.
        // Six votes came from three users, and the footer names both numbers.
        QTest::newRow("three voters with two choices each")
            << makePoll({{1, 2, 3}, {1, 2}, {3}}, true) << qint64(1) << false << true << false
            << QList<int>{50, 33, 17} << QList<bool>{true, false, false}
            << QList<bool>{true, true, false} << QStringLiteral("6 голосов · 3 чел.") << change;
        // Closing ends the right to close: even a moderator gets false here. The hint is empty
        // too, since a vote can no longer be changed.
        QTest::newRow("closed without my vote shows results")
            << makePoll({{2}, {}}, false, true) << qint64(1) << true << true << false
            << QList<int>{100, 0} << QList<bool>{true, false} << QList<bool>{false, false}
            << QStringLiteral("1 голос") << QString();
        // User 9 is the author, yet may not close a poll that is closed already.
        QTest::newRow("closed with no votes has no winner")
            << makePoll({{}, {}}, false, true) << qint64(9) << false << true << false
            << QList<int>{0, 0} << QList<bool>{false, false} << QList<bool>{false, false}
            << QStringLiteral("0 голосов") << QString();
        QTest::newRow("the author may close")
            << makePoll({{}, {}}) << qint64(9) << false << false << true << QList<int>{0, 0}
            << QList<bool>{false, false} << QList<bool>{false, false} << QStringLiteral("0 голосов")
            << QString();
        QTest::newRow("a moderator may close")
            << makePoll({{}, {}}) << qint64(1) << true << false << true << QList<int>{0, 0}
            << QList<bool>{false, false} << QList<bool>{false, false} << QStringLiteral("0 голосов")
            << QString();
        // Id 0 stands in three places here: the voter, the viewer and the author. None of these
        // matches may count as the same person, though the vote itself still counts towards the
        // total.
        QTest::newRow("signed out: nothing is mine, the author's id 0 is nobody")
            << makePoll({{0}, {}}) << qint64(0) << false << false << false << QList<int>{100, 0}
            << QList<bool>{false, false} << QList<bool>{false, false} << QStringLiteral("1 голос")
            << QString();
    }
    void stats()
    {
        QFETCH(Poll, poll);
        QFETCH(qint64, me);
        QFETCH(bool, moderator);
        const PollStats stats = pollStats(poll, me);
        QTEST(stats.showResults, "showResults");
        // A signed-out viewer is paired with author id 0, so that a bare comparison of the two ids
        // would wrongly allow closing.
        const qint64 author = me == 0 ? 0 : 9;
        QTEST(polls::canClose(poll, me, author, moderator), "canClose");
        QList<int> percents;
        QList<bool> winners;
        QList<bool> mine;
        // The unrounded shares are summed, not the percents, because rounding (2 of 3 becomes 67)
        // means whole percents need not add up to 100.
        double shares = 0;
        // The const view keeps the loop from detaching, that is copying, the option list.
        for (const PollOption &option : std::as_const(poll.options)) {
            // Totals for the whole poll are worked out once by pollStats; each option is then
            // measured against them.
            const OptionStats o = optionStats(stats, option);
            percents.append(o.percent);
            winners.append(o.winner);
            mine.append(o.mine);
            shares += o.share;
        }
        QTEST(percents, "percents");
        QTEST(winners, "winners");
        QTEST(mine, "mine");
        QTEST(footerText(stats.total, stats.voters), "footer");
        QTEST(changeHint(stats.voted, poll.closed), "hint");
        // Shares add up to the whole once anybody voted.
        QVERIFY(stats.total == 0 ? shares == 0 : qAbs(shares - 1.0) < 1e-9);
    }

    void statusText()
    {
        QCOMPARE(polls::statusText(makePoll({{}, {}})), QStringLiteral("Выберите один вариант"));
        QCOMPARE(polls::statusText(makePoll({{}, {}}, true)),
                 QStringLiteral("Можно выбрать несколько вариантов"));
        // Closed outranks multi: with both flags set, only the closed text is shown.
        QCOMPARE(polls::statusText(makePoll({{}, {}}, true, true)),
                 QStringLiteral("Опрос завершён"));
    }

    // User 1 clicks an option.
    void selection_data()
    {
        QTest::addColumn<Poll>("poll");
        QTest::addColumn<qint64>("clicked");
        QTest::addColumn<QList<qint64>>("sent");
        // The list holds user 1's choices alone; user 2's vote on the same option does not enter
        // it.
        QTest::newRow("single: first vote") << makePoll({{}, {2}}) << qint64(2) << QList<qint64>{2};
        QTest::newRow("single: another option moves the vote")
            << makePoll({{1}, {}}) << qint64(2) << QList<qint64>{2};
        // An empty list is how a withdrawn vote is expressed.
        QTest::newRow("single: my own option withdraws it")
            << makePoll({{1}, {}}) << qint64(1) << QList<qint64>{};
        QTest::newRow("multi: adds to my votes")
            << makePoll({{1}, {}, {}}, true) << qint64(3) << QList<qint64>{1, 3};
        // User 1 holds options 1 and 2; the click drops 1 and the result still names 2, because
        // the full selection is returned and not just the change.
        QTest::newRow("multi: takes one of my votes away")
            << makePoll({{1}, {1}, {}}, true) << qint64(1) << QList<qint64>{2};
        QTest::newRow("multi: the last one away leaves nothing")
            << makePoll({{1}, {}}, true) << qint64(1) << QList<qint64>{};
        // The current vote comes back unchanged. An empty list here would mean a withdrawal.
        QTest::newRow("closed: nothing changes")
            << makePoll({{1}, {}}, false, true) << qint64(2) << QList<qint64>{1};
    }
    void selection()
    {
        QFETCH(Poll, poll);
        QFETCH(qint64, clicked);
        QTEST(nextSelection(poll, 1, clicked), "sent");
    }

    // The cleaned texts are checked next to the error, so a refused draft has a defined question
    // and option list as well.
    void draft_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sentQuestion");
        QTest::addColumn<QStringList>("sentOptions");
        QTest::newRow("empty question is refused before the options")
            << QStringLiteral("   ") << QStringList{QString(), QString()}
            << QStringLiteral("Напишите вопрос") << QString() << QStringList{};
        // One real option remains after the blanks are dropped, and 1 is below the minimum of 2.
        // The question passes and is kept beside the error.
        QTest::newRow("options of spaces do not count")
            << QStringLiteral("Когда?")
            << QStringList{QStringLiteral("завтра"), QStringLiteral("  ")}
            << QStringLiteral("Нужно хотя бы два варианта ответа") << QStringLiteral("Когда?")
            << QStringList{QStringLiteral("завтра")};
        // Three fields are filled in but the middle one is blank, so two options remain, just
        // enough to pass with an empty error.
        QTest::newRow("trimmed, blanks dropped, order kept")
            << QStringLiteral("  Когда? ")
            << QStringList{QStringLiteral(" завтра "), QString(), QStringLiteral("сегодня")}
            << QString() << QStringLiteral("Когда?")
            << QStringList{QStringLiteral("завтра"), QStringLiteral("сегодня")};
    }
    void draft()
    {
        QFETCH(QString, question);
        QFETCH(QStringList, options);
        const PollDraft draft = checkDraft(question, options);
        QTEST(draft.error, "error");
        QTEST(draft.question, "sentQuestion");
        QTEST(draft.options, "sentOptions");
    }

    void optionCount()
    {
        // The argument is the number of options present now: at 9 a tenth still fits, at 10 the
        // list is full, and at 2 none may go.
        QVERIFY(canAddOption(9));
        QVERIFY(!canAddOption(10));
        QVERIFY(!canRemoveOption(2));
        QVERIFY(canRemoveOption(3));
        QCOMPARE(addOptionLabel(3), QStringLiteral("Добавить вариант · 3 из 10"));
    }

    // The message row carries the poll as a map; the card reads back the same poll.
    void mapRoundTrip()
    {
        // Both flags are true, so a flag that was dropped on the way and read back as false would
        // show up.
        const Poll poll = makePoll({{1, 2}, {}}, true, true);
        const QVariantMap map = pollMap(poll);
        QCOMPARE(map.value(QStringLiteral("question")).toString(), poll.question);
        QCOMPARE(map.value(QStringLiteral("options")).toList().size(), 2);
        const Poll back = pollFromMap(map);
        QCOMPARE(back.question, poll.question);
        QCOMPARE(back.multi, true);
        QCOMPARE(back.closed, true);
        QCOMPARE(back.options.size(), 2);
        QCOMPARE(back.options.at(0).id, 1);
        QCOMPARE(back.options.at(0).userIds, (QList<qint64>{1, 2}));
        QCOMPARE(back.options.at(1).text, QStringLiteral("Вариант 2"));
        // Converting back once more covers what is not compared above, such as the second option's
        // id and its empty voter list.
        QVERIFY(pollMap(back) == map);
        QVERIFY(pollFromMap({}).options.isEmpty());
    }
};

// No application object is created, so nothing tested here may depend on an event loop.
QTEST_APPLESS_MAIN(TestPollRules)
#include "tst_poll_rules.moc"
