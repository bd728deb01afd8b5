/*
 * Makes the decisions behind a message tile: which actions it offers and how they are labelled,
 * which colour a name gets, and how a quoted reply, a reaction's tooltip and a link preview read.
 * The functions work from their arguments and keep nothing between calls but compiled regular
 * expressions, so the caller gathers the facts first. Labels are in Russian, while the actions
 * themselves are fixed keys that actions() produces and actionLabel() translates.
 */
#include "message_tile_rules.h"

#include "richtext/markdown.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace orvell::tile {

QStringList quickReactions()
{
    return {QStringLiteral("👍"), QStringLiteral("😂"), QStringLiteral("❤️")};
}

// The "react" entries are equal strings, one per quick reaction, so only their position tells them
// apart. For one's own text in a text channel, with no thread and no pin right, the list is react
// three times, then addReaction, reply, thread, forward, edit, delete.
QStringList actions(const ActionFacts &facts)
{
    QStringList list;
    for (int i = 0; i < quickReactions().size(); ++i)
        list << QStringLiteral("react");
    list << QStringLiteral("addReaction") << QStringLiteral("reply");
    if (facts.textChannel && !facts.hasThread)
        list << QStringLiteral("thread");
    list << QStringLiteral("forward");
    if (facts.canPin)
        list << (facts.pinned ? QStringLiteral("unpin") : QStringLiteral("pin"));
    // A moderator may delete another author's message but not edit it.
    if (facts.mine && facts.hasContent)
        list << QStringLiteral("edit");
    if (facts.mine || facts.canModerate)
        list << QStringLiteral("delete");
    return list;
}

QString actionLabel(const QString &action, const QString &emoji)
{
    if (action == QLatin1String("react"))
        return QStringLiteral("Реакция ") + emoji;
    if (action == QLatin1String("addReaction"))
        return QStringLiteral("Добавить реакцию");
    if (action == QLatin1String("reply"))
        return QStringLiteral("Ответить");
    if (action == QLatin1String("thread"))
        return QStringLiteral("Создать ветку");
    if (action == QLatin1String("forward"))
        return QStringLiteral("Переслать");
    if (action == QLatin1String("pin"))
        return QStringLiteral("Закрепить");
    if (action == QLatin1String("unpin"))
        return QStringLiteral("Открепить");
    if (action == QLatin1String("edit"))
        return QStringLiteral("Изменить");
    if (action == QLatin1String("delete"))
        return QStringLiteral("Удалить");
    return {};
}

quint32 authorColor(const Guild *guild, const User &author)
{
    if (guild) {
        if (const std::optional<quint32> color = guild->nameColor(author.id))
            return *color;
    }
    return author.color();
}

// Cuts the text at mentions and emoji tokens and strips markers only from the pieces between.
// "~~hi~~ <@7>" with the name x__y becomes "hi @x__y", the underscores kept.
QString replyPreview(const QString &content, const std::function<QString(qint64 userId)> &nameOf)
{
    if (content.isEmpty())
        return QStringLiteral("Вложение");
    static const QRegularExpression mention(QStringLiteral("<@(\\d+)>"));
    static const QRegularExpression markers(QStringLiteral("\\*\\*|__|~~|\\|\\||`+"));
    QString text;
    qsizetype from = 0;
    // Tokens first, so that the markers inside a name or an emoji's name are left alone.
    QRegularExpressionMatchIterator tokens = mention.globalMatch(content);
    QList<std::pair<QRegularExpressionMatch, bool>> found; // match, is a mention
    while (tokens.hasNext())
        found.append({tokens.next(), true});
    QRegularExpressionMatchIterator emoji = customEmojiToken().globalMatch(content);
    while (emoji.hasNext())
        found.append({emoji.next(), false});
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return a.first.capturedStart() < b.first.capturedStart();
    });
    const auto plain = [](QString part) {
        part.remove(markers);
        return part;
    };
    for (const auto &[match, isMention] : std::as_const(found)) {
        // Skips a token that starts inside one already written.
        if (match.capturedStart() < from)
            continue;
        text += plain(content.mid(from, match.capturedStart() - from));
        text += isMention ? u'@' + (nameOf ? nameOf(match.captured(1).toLongLong()) : QString())
                          : u':' + match.captured(2) + u':';
        from = match.capturedEnd();
    }
    text += plain(content.mid(from));
    // The pair goes first, so that such a line break becomes one space and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

QString reactionTooltip(const QStringList &names, qsizetype count, const QString &emoji)
{
    QString text = names.mid(0, kTooltipNames).join(QStringLiteral(", "));
    // The rest is taken from count, so names may hold just the first kTooltipNames entries.
    if (count > kTooltipNames)
        text += QStringLiteral(" и ещё ") + QString::number(count - kTooltipNames);
    return text + QStringLiteral(" — ") + emoji;
}

EmbedLayout embedLayout(const Embed &embed)
{
    EmbedLayout layout;
    if (embed.siteName && !embed.siteName->isEmpty()) {
        layout.site = *embed.siteName;
    } else {
        const QUrl url(embed.url);
        if (url.isValid() && !url.host().isEmpty()) {
            static const QRegularExpression www(QStringLiteral("^www\\."));
            layout.site = url.host().remove(www);
        }
    }
    layout.title = embed.title && !embed.title->isEmpty() ? *embed.title : embed.url;
    if (embed.image) {
        const double w = embed.image->width.value_or(0);
        // A missing or zero height counts as 1, which avoids a division by zero; a missing width
        // counts as 0 and puts the image at the side.
        const double h = std::max(1, embed.image->height.value_or(1));
        const double ratio = w / h;
        // Narrow or nearly square images go to the side: 800 by 800 does, while 1200 by 630 is
        // large with an aspect near 1.9, and 1200 by 300 is large with its ratio of 4 clamped to
        // 2.4.
        layout.sideImage = w < 360 || (ratio > 0.75 && ratio < 1.35);
        layout.largeImage = !layout.sideImage;
        if (layout.largeImage)
            layout.aspect = std::clamp(ratio, 1.2, 2.4);
    }
    layout.descriptionLines = layout.sideImage ? 6 : 8;
    return layout;
}

} // namespace orvell::tile
