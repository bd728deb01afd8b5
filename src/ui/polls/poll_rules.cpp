/*
 * Holds the rules of polls as functions of their arguments, with no state between calls. pollStats
 * counts a whole poll once, and its result feeds optionStats for the single options and
 * nextSelection for a click. Other functions word the card's texts, check a draft before sending,
 * and carry a poll to and from the map form used by QML. User id 0 means nobody throughout.
 */
#include "poll_rules.h"

#include <QSet>
#include <QVariantList>
#include <algorithm>
#include <cmath>

namespace orvell::polls {

PollStats pollStats(const Poll &poll, qint64 me)
{
    PollStats stats;
    QSet<qint64> people;
    // Total counts votes and voters counts people. With voters {1, 2, 3}, {2} and {} the total is
    // 4, the top is 3 and there are 3 voters; for user 2 the first two options land in myVotes.
    for (const PollOption &option : poll.options) {
        const int votes = static_cast<int>(option.userIds.size());
        stats.total += votes;
        stats.top = std::max(stats.top, votes);
        for (const qint64 id : option.userIds)
            people.insert(id);
        if (me != 0 && option.userIds.contains(me))
            stats.myVotes.append(option.id);
    }
    stats.voters = static_cast<int>(people.size());
    stats.voted = !stats.myVotes.isEmpty();
    stats.showResults = stats.voted || poll.closed;
    return stats;
}

OptionStats optionStats(const PollStats &stats, const PollOption &option)
{
    OptionStats result;
    result.votes = static_cast<int>(option.userIds.size());
    // The share is of all votes, not of people, and stays 0 when nobody has voted, which avoids
    // dividing by zero.
    result.share = stats.total > 0 ? double(result.votes) / stats.total : 0.0;
    // Each option is rounded by itself, so percentages need not add up to 100: three options with
    // one vote each show 33, 33 and 33.
    result.percent = static_cast<int>(std::lround(result.share * 100));
    result.mine = stats.myVotes.contains(option.id);
    // Options tied for the top all win. Without the check on top, a closed poll with no votes
    // would mark every option.
    result.winner = stats.showResults && stats.top > 0 && result.votes == stats.top;
    return result;
}

bool canClose(const Poll &poll, qint64 me, qint64 authorId, bool canModerate)
{
    // The me != 0 test keeps an unknown user from matching an author id that is not set, as both
    // are 0.
    return !poll.closed && ((me != 0 && me == authorId) || canModerate);
}

QList<qint64> nextSelection(const Poll &poll, qint64 me, qint64 optionId)
{
    QList<qint64> mine = pollStats(poll, me).myVotes;
    if (poll.closed)
        return mine;
    if (poll.multi) {
        // removeAll returns how many entries it removed, so 0 means the option was not chosen yet
        // and is added. From {1, 3}, a click on 3 gives {1} and a click on 2 gives {1, 3, 2}.
        if (!mine.removeAll(optionId))
            mine.append(optionId);
        return mine;
    }
    // A click on the sole chosen option takes the vote back; a click on another replaces the
    // selection.
    return mine == QList<qint64>{optionId} ? QList<qint64>{} : QList<qint64>{optionId};
}

QString votesWord(int n)
{
    const int last = std::abs(n) % 10;
    const int lastTwo = std::abs(n) % 100;
    const QString number = QString::number(n);
    // Russian plural forms follow the last digit, except for 11 to 14: 1 and 21 take "голос", 2
    // and 24 "голоса", while 0, 5, 11 and 112 take "голосов".
    if (last == 1 && lastTwo != 11)
        return number + QStringLiteral(" голос");
    if (last == 0 || last >= 5 || (lastTwo >= 11 && lastTwo <= 14))
        return number + QStringLiteral(" голосов");
    return number + QStringLiteral(" голоса");
}

QString statusText(const Poll &poll)
{
    if (poll.closed)
        return QStringLiteral("Опрос завершён");
    return poll.multi ? QStringLiteral("Можно выбрать несколько вариантов")
                      : QStringLiteral("Выберите один вариант");
}

QString footerText(int total, int voters)
{
    QString text = votesWord(total);
    // The counts differ once somebody has chosen several options: 5 votes by 3 people read "5
    // голосов · 3 чел.".
    if (voters != total)
        text += QStringLiteral(" · ") + QString::number(voters) + QStringLiteral(" чел.");
    return text;
}

QString changeHint(bool voted, bool closed)
{
    return voted && !closed ? QStringLiteral("Нажмите на вариант, чтобы изменить голос")
                            : QString();
}

PollDraft checkDraft(const QString &question, const QStringList &options)
{
    PollDraft draft;
    draft.question = question.trimmed();
    for (const QString &option : options) {
        const QString text = option.trimmed();
        // Blank fields are dropped before counting, so they do not help to reach kMinOptions.
        if (!text.isEmpty())
            draft.options.append(text);
    }
    // Only one error is reported, the question's first. An empty error means the draft passed.
    if (draft.question.isEmpty())
        draft.error = QStringLiteral("Напишите вопрос");
    else if (draft.options.size() < kMinOptions)
        draft.error = QStringLiteral("Нужно хотя бы два варианта ответа");
    return draft;
}

bool canAddOption(int count)
{
    return count < kMaxOptions;
}

bool canRemoveOption(int count)
{
    return count > kMinOptions;
}

QString addOptionLabel(int count)
{
    return QStringLiteral("Добавить вариант · ") + QString::number(count) + QStringLiteral(" из ") +
           QString::number(kMaxOptions);
}

QVariantMap pollMap(const Poll &poll)
{
    // The key names here must match those pollFromMap reads, since a key it does not find turns
    // silently into a default.
    QVariantList options;
    for (const PollOption &option : poll.options) {
        QVariantList userIds;
        for (const qint64 id : option.userIds)
            userIds.append(id);
        options.append(QVariantMap{{QStringLiteral("id"), option.id},
                                   {QStringLiteral("text"), option.text},
                                   {QStringLiteral("userIds"), userIds}});
    }
    return {{QStringLiteral("question"), poll.question},
            {QStringLiteral("multi"), poll.multi},
            {QStringLiteral("closed"), poll.closed},
            {QStringLiteral("options"), options}};
}

Poll pollFromMap(const QVariantMap &map)
{
    Poll poll;
    // Missing entries become an empty string, false or 0, so an empty map yields an open poll with
    // no question and no options.
    poll.question = map.value(QStringLiteral("question")).toString();
    poll.multi = map.value(QStringLiteral("multi")).toBool();
    poll.closed = map.value(QStringLiteral("closed")).toBool();
    const QVariantList options = map.value(QStringLiteral("options")).toList();
    for (const QVariant &entry : options) {
        const QVariantMap o = entry.toMap();
        PollOption option;
        option.id = o.value(QStringLiteral("id")).toLongLong();
        option.text = o.value(QStringLiteral("text")).toString();
        const QVariantList userIds = o.value(QStringLiteral("userIds")).toList();
        for (const QVariant &id : userIds)
            option.userIds.append(id.toLongLong());
        poll.options.append(option);
    }
    return poll;
}

} // namespace orvell::polls

namespace orvell {

QVariantMap PollRules::checkDraft(const QString &question, const QStringList &options)
{
    // The same check in map form, so a caller in QML reads the cleaned question and options
    // together with the error.
    const polls::PollDraft draft = polls::checkDraft(question, options);
    return {{QStringLiteral("question"), draft.question},
            {QStringLiteral("options"), draft.options},
            {QStringLiteral("error"), draft.error}};
}

} // namespace orvell
