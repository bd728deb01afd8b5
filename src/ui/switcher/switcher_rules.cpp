/*
 * Turns the store's conversations, servers and friends into one flat list of places, narrows that
 * list by a typed query, and works out where a step through rows, servers or channels lands. Apart
 * from the constant shortcut table nothing is kept between calls: callers pass in the records and
 * the current position and get back a list, index, id or channel. buildTargets prepares each
 * place's match text and filterTargets searches it, so a list built once can be filtered again for
 * each new query. Both kinds of step end in wrap, the server step directly with home as an extra
 * position, the channel step through stepIndex.
 */
#include "switcher_rules.h"

#include <QSet>

namespace orvell::switcher {

namespace {

Target makeTarget(QString title, QString kindLabel, Picture picture, Action action, qint64 id)
{
    Target target;
    // Must come before the moves below, which empty the two strings it reads. A channel's kind
    // label is its server's name, so "Chat" on "Orvell" gives "chat orvell" and is found by either
    // word.
    target.matchText = (title + QLatin1Char(' ') + kindLabel).toLower();
    target.title = std::move(title);
    target.kindLabel = std::move(kindLabel);
    target.picture = picture;
    target.action = action;
    target.id = id;
    return target;
}

// A non-negative remainder: a step back from the first item lands on the last.
int wrap(int value, int count)
{
    // The remainder in C++ takes the sign of the dividend, hence the second addition: wrap(-1, 5)
    // is (-1 + 5) % 5 = 4. A count of 0 would divide by zero; callers rule it out first or add one
    // for home.
    return ((value % count) + count) % count;
}

} // namespace

QList<Target> buildTargets(const QList<ChannelPtr> &conversations, const QList<GuildPtr> &guilds,
                           const QList<Friend> &friends, qint64 myId)
{
    QList<Target> targets;
    // People who already have a one-to-one conversation are offered as that conversation.
    QSet<qint64> talkedTo;
    for (const ChannelPtr &conversation : conversations) {
        if (!conversation)
            continue;
        const bool group = conversation->kind == ChannelKind::group;
        const QList<Member> others = conversation->others(myId);
        Target target =
            makeTarget(conversation->dmTitle(myId),
                       group ? QStringLiteral("Группа") : QStringLiteral("Личные сообщения"),
                       Picture::group, Action::selectDM, conversation->id);
        // A one-to-one conversation with no other member keeps the group picture and an empty
        // user, and marks nobody as talked to.
        if (!group && !others.isEmpty()) {
            target.picture = Picture::avatar;
            target.user = others.first().user;
            talkedTo.insert(target.user.id);
        }
        targets.append(std::move(target));
    }
    for (const GuildPtr &guild : guilds) {
        if (!guild)
            continue;
        if (guild->channels) {
            for (const ChannelPtr &channel : *guild->channels) {
                const bool voice = channel->kind == ChannelKind::voice;
                targets.append(
                    makeTarget(channel->name, guild->name, voice ? Picture::speaker : Picture::hash,
                               voice ? Action::joinVoice : Action::selectChannel, channel->id));
            }
        }
        targets.append(makeTarget(guild->name, QStringLiteral("Сервер"), Picture::server,
                                  Action::selectGuild, guild->id));
    }
    for (const Friend &entry : friends) {
        // Relies on the conversations loop having filled talkedTo, so the friends must come after
        // it.
        if (entry.status != QLatin1String("friend") || talkedTo.contains(entry.user.id))
            continue;
        Target target = makeTarget(entry.user.displayName, QStringLiteral("Друг"), Picture::avatar,
                                   Action::openDM, entry.user.id);
        target.user = entry.user;
        targets.append(std::move(target));
    }
    return targets;
}

QList<Target> filterTargets(const QList<Target> &targets, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    QList<Target> shown;
    for (const Target &target : targets) {
        // Tested before the match, so the scan ends as soon as the list is full.
        if (shown.size() >= kShownLimit)
            break;
        if (needle.isEmpty() || target.matchText.contains(needle))
            shown.append(target);
    }
    return shown;
}

int stepIndex(int current, int count, int step)
{
    if (count <= 0)
        return -1;
    // Cannot be left to wrap: a step back from -1 among 5 items would be wrap(-2, 5) = 3, not the
    // last index 4.
    if (current < 0 || current >= count)
        return step >= 0 ? 0 : count - 1;
    return wrap(current + step, count);
}

int keepHighlight(int highlight, int count)
{
    // With no rows the result is also 0, so a highlight of 0 does not prove that a row exists.
    return highlight >= 0 && highlight < count ? highlight : 0;
}

qint64 guildAfterStep(const QList<qint64> &guildIds, std::optional<qint64> selected, int step)
{
    // Position 0 is home.
    int current = 0;
    if (selected) {
        const qsizetype at = guildIds.indexOf(*selected);
        // A selected server that is missing from the list counts as home.
        current = at < 0 ? 0 : static_cast<int>(at) + 1;
    }
    // There is one position more than there are servers. With ids {7, 9}, a step down from 9 is
    // wrap(3, 3) = 0, home, and a step up from home is wrap(-1, 3) = 2, server 9. Without servers
    // the count is 1 and the step stays at home.
    const int next = wrap(current + step, static_cast<int>(guildIds.size()) + 1);
    return next == 0 ? 0 : guildIds.at(next - 1);
}

QList<ChannelPtr> stepChannels(const Guild &guild)
{
    QList<ChannelPtr> list;
    if (!guild.channels)
        return list;
    const auto addText = [&](std::optional<qint64> categoryId) {
        for (const ChannelPtr &channel : guild.channelsIn(categoryId)) {
            if (channel->kind == ChannelKind::text)
                list.append(channel);
        }
    };
    addText(std::nullopt);
    for (const Category &category : guild.categories)
        addText(category.id);
    return list;
}

ChannelPtr channelAfterStep(const Guild &guild, std::optional<qint64> selected, int step)
{
    const QList<ChannelPtr> list = stepChannels(guild);
    int current = -1;
    // Without a selection the loop does not run, so the empty optional is not read. A selected
    // voice channel or thread is not in the list and leaves current at -1.
    for (int i = 0; selected && i < list.size(); ++i) {
        if (list.at(i)->id == *selected)
            current = i;
    }
    const int next = stepIndex(current, static_cast<int>(list.size()), step);
    return next < 0 ? nullptr : list.at(next);
}

const QList<ShortcutEntry> &shortcutTable()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<ShortcutEntry> table{
        {QStringLiteral("Ctrl + K"),
         QStringLiteral("Быстрый переход к каналу, серверу или беседе")},
        {QStringLiteral("Alt + ↑ / ↓"), QStringLiteral("Предыдущий / следующий канал")},
        {QStringLiteral("Ctrl + Alt + ↑ / ↓"), QStringLiteral("Предыдущий / следующий сервер")},
        {QStringLiteral("Ctrl + Shift + M"), QStringLiteral("Включить / выключить микрофон")},
        {QStringLiteral("Ctrl + Shift + D"), QStringLiteral("Включить / выключить звук")},
        {QStringLiteral("Ctrl + ,"), QStringLiteral("Настройки")},
        {QStringLiteral("Ctrl + /"), QStringLiteral("Список горячих клавиш")},
        {QStringLiteral("↑ в пустом поле ввода"),
         QStringLiteral("Изменить своё последнее сообщение")},
        {QStringLiteral("Esc"), QStringLiteral("Отменить ответ или редактирование, закрыть окно")},
        {QStringLiteral("Shift + Enter"), QStringLiteral("Новая строка в сообщении")},
        {QStringLiteral("Shift + клик по корзине"),
         QStringLiteral("Удалить сообщение без подтверждения")}};
    return table;
}

} // namespace orvell::switcher
