/*
 * Computes what the rail shows from plain values and conversation lists, holding no state between
 * calls. The conversation functions tolerate null entries. The home badge and the shortcuts leave
 * muted conversations out, while the any-unread test still counts them.
 */
#include "rail_rules.h"

#include <QRegularExpression>
#include <algorithm>

namespace orvell::rail {

namespace {

// The first `count` code points of `text`: a letter outside the basic plane is two units.
QString firstCodePoints(QStringView text, int count)
{
    // Counts UTF-16 units, not letters. For an emoji stored as a surrogate pair followed by "a", a
    // count of 2 moves it 0, 2, 3.
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end).toString();
}

} // namespace

QString serverAbbreviation(const QString &name)
{
    // Built once and reused. The Unicode option lets \s match spaces beyond ASCII, such as the
    // no-break space.
    static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return firstCodePoints(words.front(), 2);
    // "my cool game server" gives "mcg": the fourth word is dropped.
    QString letters;
    for (const QString &word : words.mid(0, 3))
        letters += firstCodePoints(word, 1);
    return letters;
}

int homeBadge(int pendingRequests, const QList<ChannelPtr> &conversations)
{
    int total = pendingRequests;
    for (const ChannelPtr &conversation : conversations) {
        if (conversation && !conversation->muted)
            total += conversation->unreadCount;
    }
    return total;
}

QList<ChannelPtr> shortcuts(const QList<ChannelPtr> &conversations)
{
    QList<ChannelPtr> chosen;
    for (const ChannelPtr &conversation : conversations) {
        if (chosen.size() == kMaxShortcuts)
            break;
        if (conversation && !conversation->muted && conversation->unreadCount >= 1)
            chosen.append(conversation);
    }
    return chosen;
}

bool anyConversationUnread(const QList<ChannelPtr> &conversations)
{
    return std::any_of(
        conversations.cbegin(), conversations.cend(), [](const ChannelPtr &conversation) {
            return conversation && (conversation->unreadCount >= 1 || conversation->hasUnread());
        });
}

int serverBadge(bool muted, int mentions)
{
    // A negative count is shown as no badge.
    return muted ? 0 : std::max(0, mentions);
}

bool serverPill(bool muted, bool hasUnread)
{
    return hasUnread && !muted;
}

} // namespace orvell::rail
