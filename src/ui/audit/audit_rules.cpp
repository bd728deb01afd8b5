/*
 * Turns audit entries into Russian text and decides what the audit page shows around them.
 * describeAudit() picks an icon and a sentence by the entry's action, with helpers for server and
 * channel updates, and reads the loosely typed details through detailText(), which makes text of
 * any JSON value. The filter table gives both the labels for the page and the action prefixes for
 * the request. The paging and status functions keep no state: they work purely from the flags and
 * sizes handed in.
 */
#include "audit_rules.h"

#include "chat_format.h"
#include "dialog_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace orvell::audit {

namespace {

// Gives a resource path from a bare file name: "server" becomes qrc:/assets/icons/server.svg, so a
// name used here needs an SVG of that name in the resources.
QString icon(const char *name)
{
    return QStringLiteral("qrc:/assets/icons/") + QLatin1String(name) + QStringLiteral(".svg");
}

// «x»
QString quoted(const QString &text)
{
    return u'«' + text + u'»';
}

// Tests for the key alone: a key whose value is null still counts as present and still selects its
// branch.
bool has(const QJsonObject &details, const char *key)
{
    return details.contains(QLatin1String(key));
}

// A missing key reads as Undefined, which detailText() turns into an empty string.
QString detail(const QJsonObject &details, const char *key)
{
    return detailText(details.value(QLatin1String(key)));
}

// The slow-mode value as whole seconds; none, or what is not a number, is 0.
qint64 wholeSeconds(const QJsonValue &value)
{
    double seconds = 0;
    if (value.isDouble())
        seconds = value.toDouble();
    else if (value.isString())
        seconds = value.toString().trimmed().toDouble();
    // Text such as "inf" or "nan" parses to a non-finite number, which has no integer value.
    if (!std::isfinite(seconds))
        return 0;
    // Converting a double outside the integer's range is undefined behaviour, so the value is
    // limited before the cast. The fraction is dropped toward zero: "90.7" gives 90 and -0.5 gives
    // 0.
    return static_cast<qint64>(std::trunc(std::clamp(seconds, -1e12, 1e12)));
}

// Without `extra` the row gets no line under its sentence.
AuditLine line(const char *iconName, const QString &sentence,
               std::optional<QString> extra = std::nullopt)
{
    return {icon(iconName), sentence, std::move(extra)};
}

AuditLine guildLine(const QJsonObject &d)
{
    // A rename takes precedence: when the details hold both a former name and an icon change, only
    // the rename is told.
    if (has(d, "oldName"))
        return line("server", QStringLiteral("переименовал(а) сервер ") +
                                  quoted(detail(d, "oldName")) + QStringLiteral(" → ") +
                                  quoted(detail(d, "name")));
    // Only a true boolean type selects the icon sentences, true for a new icon and false for a
    // removed one. Anything else, a missing key included, falls through to the general sentence.
    const QJsonValue iconValue = d.value(QLatin1String("icon"));
    if (iconValue.isBool())
        return iconValue.toBool() ? line("audit_image", QStringLiteral("сменил(а) значок сервера"))
                                  : line("audit_image", QStringLiteral("убрал(а) значок сервера"));
    return line("server", QStringLiteral("изменил(а) настройки сервера"));
}

AuditLine channelUpdateLine(const QString &t, const QJsonObject &d)
{
    // Slow mode is checked before a rename, so an entry carrying both is told as a slow-mode
    // change. A null value counts as 0 seconds and reads as switched off.
    if (has(d, "slowmode")) {
        const qint64 seconds = wholeSeconds(d.value(QLatin1String("slowmode")));
        if (seconds == 0)
            return line("timer", QStringLiteral("выключил(а) медленный режим в #") + t);
        // wholeSeconds() can return up to 1e12, more than an int holds, so 1e12 becomes 2147483647
        // here. The lower bound is one above the smallest int, a value that can still be negated
        // without overflow.
        const int clamped = static_cast<int>(std::clamp<qint64>(
            seconds, std::numeric_limits<int>::min() + 1LL, std::numeric_limits<int>::max()));
        return line("timer", QStringLiteral("включил(а) медленный режим в #") + t +
                                 QStringLiteral(": ") + DialogRules::slowmodeLabel(clamped));
    }
    if (has(d, "oldName"))
        return line("edit", QStringLiteral("переименовал(а) канал #") + detail(d, "oldName") +
                                QStringLiteral(" → #") + t);
    return line("edit", QStringLiteral("изменил(а) канал #") + t);
}

} // namespace

// Makes text of any JSON value without failing: strings unchanged, booleans as true or false,
// arrays and objects as compact JSON, null and undefined as an empty string.
QString detailText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // JSON numbers arrive as doubles, which are exact for whole numbers below 2^53, the limit
        // used here. So 1e15 is written as 1000000000000000, 15.0 as 15 and 0.5 as 0.5. Infinity
        // and NaN fail the test and never reach the integer cast.
        const double number = value.toDouble();
        // Whole numbers without a fraction or an exponent, as they are written.
        if (std::trunc(number) == number && std::abs(number) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// Compares the action with each known name in turn and returns at the first match. The sentence
// leaves out the actor, whose name is shown before it, so each one starts with a verb in lower
// case. A new action needs a branch above the final return.
AuditLine describeAudit(const AuditEntry &entry)
{
    const QString &a = entry.action;
    const QString t = entry.targetName.value_or(QString());
    const QJsonObject &d = entry.details;
    const auto is = [&a](const char *action) { return a == QLatin1String(action); };

    if (is("guild_update"))
        return guildLine(d);
    if (is("invite_regenerate"))
        return line("audit_link", QStringLiteral("создал(а) новый код приглашения"));
    if (is("channel_create")) {
        // Only the exact text "voice" gives the voice sentence, which names the channel without
        // "#". Any other kind, or none, is told as a channel with "#".
        if (d.value(QLatin1String("kind")) == QJsonValue(QStringLiteral("voice")))
            return line("volume", QStringLiteral("создал(а) голосовой канал ") + t);
        return line("hash", QStringLiteral("создал(а) канал #") + t);
    }
    if (is("channel_update"))
        return channelUpdateLine(t, d);
    if (is("channel_delete"))
        return line("delete", QStringLiteral("удалил(а) канал #") + t);
    if (is("thread_delete"))
        return line("forum", QStringLiteral("удалил(а) ветку ") + quoted(t));
    if (is("category_create"))
        return line("folder", QStringLiteral("создал(а) категорию ") + quoted(t));
    if (is("category_update"))
        return line("folder", QStringLiteral("переименовал(а) категорию ") +
                                  quoted(detail(d, "oldName")) + QStringLiteral(" → ") + quoted(t));
    if (is("category_delete"))
        return line("audit_folder_off", QStringLiteral("удалил(а) категорию ") + quoted(t));
    if (is("role_create"))
        return line("shield", QStringLiteral("создал(а) роль ") + quoted(t));
    if (is("role_update")) {
        // The former name is present only in some role updates; without it the sentence names the
        // role once, with no arrow.
        if (has(d, "oldName"))
            return line("shield", QStringLiteral("изменил(а) роль ") +
                                      quoted(detail(d, "oldName")) + QStringLiteral(" → ") +
                                      quoted(t));
        return line("shield", QStringLiteral("изменил(а) роль ") + quoted(t));
    }
    if (is("role_delete"))
        return line("shield_outline", QStringLiteral("удалил(а) роль ") + quoted(t));
    if (is("member_role_add"))
        return line("audit_add_moderator", QStringLiteral("выдал(а) роль ") +
                                               quoted(detail(d, "role")) +
                                               QStringLiteral(" участнику ") + t);
    if (is("member_role_remove"))
        return line("audit_remove_moderator", QStringLiteral("снял(а) роль ") +
                                                  quoted(detail(d, "role")) +
                                                  QStringLiteral(" с участника ") + t);
    if (is("member_kick"))
        return line("person_remove", QStringLiteral("выгнал(а) ") + t);
    if (is("member_ban")) {
        // An empty or missing reason adds nothing worth a line.
        const QString reason = detail(d, "reason");
        return line("gavel", QStringLiteral("забанил(а) ") + t,
                    reason.isEmpty()
                        ? std::nullopt
                        : std::optional<QString>(QStringLiteral("Причина: ") + reason));
    }
    if (is("member_unban"))
        return line("gavel", QStringLiteral("разбанил(а) ") + t);
    if (is("message_delete")) {
        // Unlike a ban's reason, the content must be a non-empty string to appear as the extra
        // line; other types are left out instead of being converted.
        const QJsonValue content = d.value(QLatin1String("content"));
        const bool shown = content.isString() && !content.toString().isEmpty();
        // The entry's target is the message's author here, so the channel's name has to come from
        // the details.
        return line("audit_sweep",
                    QStringLiteral("удалил(а) сообщение от ") + t + QStringLiteral(" в #") +
                        detail(d, "channel"),
                    shown ? std::optional<QString>(content.toString()) : std::nullopt);
    }
    if (is("message_pin"))
        return line("pin", QStringLiteral("закрепил(а) сообщение от ") + t +
                               QStringLiteral(" в #") + detail(d, "channel"));
    if (is("message_unpin"))
        return line("audit_pin_outline", QStringLiteral("открепил(а) сообщение от ") + t +
                                             QStringLiteral(" в #") + detail(d, "channel"));
    if (is("emoji_create"))
        return line("add_reaction", QStringLiteral("добавил(а) эмодзи :") + t + u':');
    if (is("emoji_update")) {
        if (has(d, "oldName"))
            return line("add_reaction", QStringLiteral("переименовал(а) эмодзи :") +
                                            detail(d, "oldName") + QStringLiteral(": → :") + t +
                                            u':');
        return line("add_reaction", QStringLiteral("изменил(а) эмодзи :") + t + u':');
    }
    if (is("emoji_delete"))
        return line("mood", QStringLiteral("удалил(а) эмодзи :") + t + u':');
    if (is("sticker_create"))
        return line("sticker", QStringLiteral("добавил(а) стикер ") + quoted(t));
    if (is("sticker_delete"))
        return line("audit_sticker_outline", QStringLiteral("удалил(а) стикер ") + quoted(t));
    if (is("sound_create"))
        return line("audit_library_music", QStringLiteral("добавил(а) звук ") + quoted(t));
    if (is("sound_delete"))
        return line("audit_music_off", QStringLiteral("удалил(а) звук ") + quoted(t));
    // An action without a branch of its own still gets a row, showing its raw name: "foo_bar" on
    // target "X" reads foo_bar «X», and without a target just foo_bar.
    return line("history", t.isEmpty() ? a : a + u' ' + quoted(t));
}

QString actorName(const AuditEntry &entry)
{
    return entry.actor ? entry.actor->displayName : QStringLiteral("Удалённый пользователь");
}

// The entry as one running text, such as "Удалённый пользователь выгнал(а) Bob". The extra line,
// for instance a ban's reason, is not part of it.
QString paragraph(const AuditEntry &entry)
{
    return actorName(entry) + u' ' + describeAudit(entry).sentence;
}

// Taking both the current time and the zone as arguments keeps the result independent of the
// machine's clock and settings.
QString stamp(const QDateTime &t, const QDateTime &now, const QTimeZone &zone)
{
    return chatformat::stamp(t, now, zone);
}

QString stamp(const QDateTime &t, const QDateTime &now)
{
    return stamp(t, now, QTimeZone::systemTimeZone());
}

// The position in this list is the filter index the model stores, so reordering entries changes
// what an index means. The first entry's empty prefix stands for no restriction. Prefixes follow
// the action's name, not its subject: member_role_add begins with "member_", not "role_".
const QList<AuditFilter> &filters()
{
    static const QList<AuditFilter> list{
        {QStringLiteral("Все действия"), QString()},
        {QStringLiteral("Сервер"), QStringLiteral("guild_")},
        {QStringLiteral("Каналы"), QStringLiteral("channel_")},
        {QStringLiteral("Категории"), QStringLiteral("category_")},
        {QStringLiteral("Ветки"), QStringLiteral("thread_")},
        {QStringLiteral("Роли"), QStringLiteral("role_")},
        {QStringLiteral("Участники"), QStringLiteral("member_")},
        {QStringLiteral("Сообщения"), QStringLiteral("message_")},
        {QStringLiteral("Эмодзи"), QStringLiteral("emoji_")},
        {QStringLiteral("Стикеры"), QStringLiteral("sticker_")},
        {QStringLiteral("Звуки"), QStringLiteral("sound_")},
    };
    return list;
}

bool mayHaveMore(qsizetype pageLength)
{
    // A full page is the only hint that older entries exist. When the log ends exactly on a page
    // boundary, one further load brings an empty page and settles it.
    return pageLength >= kPageSize;
}

QString footer(bool hasEntries, bool loading, bool hasMore, bool failed)
{
    // Nothing goes under an empty list, where emptyState() speaks instead. A failure keeps the
    // footer visible even when no more pages are expected, so that the retry can be offered.
    if (!hasEntries || !(hasMore || failed))
        return QStringLiteral("none");
    // Loading outranks the other two: entries with more to come show "spinner" during a load, then
    // "retry" if it failed or "more" if it did not.
    if (loading)
        return QStringLiteral("spinner");
    return failed ? QStringLiteral("retry") : QStringLiteral("more");
}

QString emptyState(bool hasEntries, bool loading, bool failed)
{
    // The counterpart of footer(), which is "none" whenever there are no entries, so the two never
    // show something at the same time.
    if (hasEntries)
        return QStringLiteral("none");
    if (loading)
        return QStringLiteral("spinner");
    return failed ? QStringLiteral("error") : QStringLiteral("empty");
}

} // namespace orvell::audit

namespace orvell {

// Labels keep the order of filters(), so a position chosen in this list can be passed to the model
// as its filterIndex unchanged.
QStringList AuditRules::filterLabels()
{
    QStringList labels;
    for (const audit::AuditFilter &filter : audit::filters())
        labels << filter.label;
    return labels;
}

} // namespace orvell
