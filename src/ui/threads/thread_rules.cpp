/*
 * Builds the texts shown for threads: a name proposed from a message, Russian count phrases, ages
 * and dialog sentences. The name is made in passes: emoji tokens are rewritten and their spans
 * recorded, mentions dropped, markup removed outside those spans, white space collapsed, and the
 * result cut by code points. Counts go through countWord, and threadDetail joins a count with the
 * age from ago, which measures against a time the caller supplies.
 */
#include "thread_rules.h"

#include <QRegularExpression>
#include <cmath>

namespace orvell::threads {

namespace {

// Markup characters go, except inside the ":name:" of a custom emoji, whose name may hold
// an underscore.
QString withoutMarkup(const QString &text, const QList<std::pair<qsizetype, qsizetype>> &kept)
{
    static const QString markup = QStringLiteral("*_~`|>");
    QString result;
    result.reserve(text.size());
    qsizetype next = 0; // the next kept span
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The spans are in ascending order and do not overlap, so one index that moves forward is
        // enough. A span's end is exclusive: at position second it is already over.
        while (next < kept.size() && kept.at(next).second <= i)
            ++next;
        const bool inKept = next < kept.size() && kept.at(next).first <= i;
        if (inKept || !markup.contains(text.at(i)))
            result.append(text.at(i));
    }
    return result;
}

// The first `count` code points of `text` (a surrogate pair is one).
QString firstCodePoints(const QString &text, int count)
{
    // Counts UTF-16 units, while taken counts code points. An unpaired surrogate is one step here
    // and one in codePoints, so the two agree on length.
    qsizetype at = 0;
    for (int taken = 0; taken < count && at < text.size(); ++taken) {
        if (text.at(at).isHighSurrogate() && at + 1 < text.size() &&
            text.at(at + 1).isLowSurrogate())
            at += 2;
        else
            at += 1;
    }
    return text.left(at);
}

qsizetype codePoints(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    }
    return n;
}

// Picks the Russian plural form: one for 1, 21 or 101, few for 2 to 4 or 22 to 24, many for the
// rest. The words bring their own leading space.
QString countWord(int n, const QString &one, const QString &few, const QString &many)
{
    const int last = std::abs(n) % 10;
    const int lastTwo = std::abs(n) % 100;
    const QString number = QString::number(n);
    // 21 passes; 11 has the same last digit but is held back by lastTwo and becomes many in the
    // next test.
    if (last == 1 && lastTwo != 11)
        return number + one;
    if (last == 0 || last >= 5 || (lastTwo >= 11 && lastTwo <= 14))
        return number + many;
    return number + few;
}

} // namespace

QString suggestThreadName(const QString &content)
{
    static const QRegularExpression customEmoji(
        QStringLiteral("<a?:([a-zA-Z0-9_]+):[0-9a-f]{32}>"));
    static const QRegularExpression mention(QStringLiteral("<@\\d+>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));

    // Emoji tokens become their shortcodes, whose spans the markup pass leaves alone.
    QString text;
    QList<std::pair<qsizetype, qsizetype>> kept;
    qsizetype from = 0;
    for (auto it = customEmoji.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString before = content.mid(from, match.capturedStart() - from);
        text += before.remove(mention);
        // Read after the mentions are gone, so the span holds positions in the finished text. It
        // includes both colons: ":a_b:" at the start is {0, 5}.
        const qsizetype start = text.size();
        text += QLatin1Char(':') + match.captured(1) + QLatin1Char(':');
        kept.append({start, text.size()});
        from = match.capturedEnd();
    }
    text += content.mid(from).remove(mention);

    // Markup goes first because the spans index into text, and collapsing white space earlier
    // would shift them. Gaps left by removed mentions are closed here as well.
    QString name = withoutMarkup(text, kept).replace(space, QStringLiteral(" ")).trimmed();
    if (codePoints(name) <= kNameLength)
        return name;
    // The second trim keeps a space at the cut from standing before the ellipsis, which comes on
    // top of the kNameLength characters.
    return firstCodePoints(name, kNameLength).trimmed() + QStringLiteral("…");
}

QString suggestThreadName(const Message *message)
{
    return message ? suggestThreadName(message->content) : QString();
}

QString messagesWord(int n)
{
    return countWord(n, QStringLiteral(" сообщение"), QStringLiteral(" сообщения"),
                     QStringLiteral(" сообщений"));
}

QString ago(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time || !time->isValid())
        return QString();
    // Negative when the time lies after now, which falls under the first case below.
    const qint64 seconds = time->secsTo(now);
    if (seconds < 60)
        return QStringLiteral("только что");
    // Division rounds down: 3599 seconds are 59 minutes, and 3600 is the first value shown in
    // hours.
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" мин назад");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral(" ч назад");
    if (seconds < 30 * 86400)
        return QString::number(seconds / 86400) + QStringLiteral(" дн назад");
    return time->toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString threadDetail(const Channel &thread, const QDateTime &now)
{
    // No separator hanging after the count when the thread has no activity time.
    const QString when = ago(thread.lastActivityAt, now);
    const QString count = messagesWord(thread.messageCount);
    return when.isEmpty() ? count : count + QStringLiteral(" · ") + when;
}

QString chipCount(int messageCount)
{
    return messageCount == 0 ? QStringLiteral("Пока нет сообщений") : messagesWord(messageCount);
}

QString deleteQuestion(const QString &name)
{
    return QStringLiteral("Ветка «") + name +
           QStringLiteral("» и все её сообщения будут удалены навсегда.");
}

QString fromMessageSubtitle(const QString &author)
{
    return QStringLiteral("Обсуждение сообщения ") + author + QStringLiteral(" отдельно от канала");
}

} // namespace orvell::threads
