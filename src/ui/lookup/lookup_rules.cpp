/*
 * Derives the texts, icons and matches of forwarding, search and pins from the records passed in.
 * The functions keep no state and ask no store, so the caller looks up the parent channel or
 * server first and passes null when there is none.
 */
#include "lookup_rules.h"

namespace orvell::lookup {

QString targetTitle(const Channel &target, const Channel *parent, qint64 myId)
{
    if (target.isDM())
        return target.dmTitle(myId);
    // A thread whose parent is unknown falls through to its bare name.
    if (target.kind == ChannelKind::thread && parent)
        return parent->name + QStringLiteral(" › ") + target.name;
    return target.name;
}

QString targetSubtitle(const Channel &target, const Guild *guild)
{
    if (target.kind == ChannelKind::dm)
        return QStringLiteral("Личные сообщения");
    if (target.kind == ChannelKind::group)
        return QStringLiteral("Группа");
    return guild ? guild->name : QString();
}

QString targetIcon(const Channel &target)
{
    if (target.isDM())
        return QStringLiteral("at");
    if (target.kind == ChannelKind::thread)
        return QStringLiteral("forum");
    return QStringLiteral("hash");
}

bool targetMatches(const QString &title, const QString &subtitle, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    // Title and subtitle are joined by a space, so one query can span both: "general orv" finds
    // the channel "general" on the server "Orvell".
    return (title + QLatin1Char(' ') + subtitle).toLower().contains(q);
}

QString sendLabel(int chosen)
{
    if (chosen < 2)
        return QStringLiteral("Переслать");
    return QStringLiteral("Переслать (%1)").arg(chosen);
}

QString chatsWord(int n)
{
    // The numbers 11 to 14 are tested before the last digit, as they take the plural form whatever
    // they end in: 21 gives "чат" and 22 "чата", but 11 and 112 give "чатов".
    const int lastTwo = n % 100;
    const int last = n % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return QStringLiteral("чатов");
    if (last == 1)
        return QStringLiteral("чат");
    if (last >= 2 && last <= 4)
        return QStringLiteral("чата");
    return QStringLiteral("чатов");
}

QString forwardResult(int sent)
{
    if (sent == 1)
        return QStringLiteral("Сообщение переслано");
    return QStringLiteral("Переслано в %1 ").arg(sent) + chatsWord(sent);
}

QString targetsGone()
{
    return QStringLiteral("Выбранные чаты больше недоступны");
}

QString forwardedSource(const std::optional<QString> &channelName)
{
    if (channelName)
        return QStringLiteral("#") + *channelName;
    return QStringLiteral("личные сообщения");
}

QString forwardedFooter(const Forwarded &forwarded)
{
    return forwardedSource(forwarded.channelName) + QStringLiteral(" · ") +
           forwarded.createdAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString cardContent(const QString &content)
{
    if (content.size() <= kMaxCardChars)
        return content;
    // Sizes count UTF-16 units. If unit 399 is the first half of a pair, its other half lies
    // beyond the limit, so 399 units are kept instead of 400.
    qsizetype cut = kMaxCardChars;
    // Half of a surrogate pair would show as a broken glyph.
    if (content.at(cut - 1).isHighSurrogate())
        --cut;
    return content.left(cut) + QStringLiteral("…");
}

QString cardAttachmentLine(const Message &message)
{
    if (!message.content.isEmpty())
        return {};
    // Only the first attachment is looked at; one without a kind is an ordinary file and is shown
    // by name.
    if (!message.attachments.isEmpty() && !message.attachments.first().kind)
        return QStringLiteral("📎 ") + message.attachments.first().filename;
    return message.attachmentLabel();
}

QString resultLabel(const Guild *guild, qint64 channelId)
{
    // The channel list may not be loaded yet; that ends in "#?" just like an id the list lacks.
    if (guild && guild->channels) {
        for (const ChannelPtr &channel : *guild->channels) {
            if (channel->id == channelId)
                return QStringLiteral("#") + channel->name;
        }
    }
    return QStringLiteral("#?");
}

QString cardDate(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace orvell::lookup
