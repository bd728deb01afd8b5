/*
 * Turns the text of a theme file into settings and answers questions about the result. Parsing is
 * lenient about single values and strict about structure: a bad colour or number falls back alone,
 * while malformed JSON or a wrongly typed font, radius or layout section ends the parse with an
 * error text. Fields are assigned as the parse goes along, so the order of the sections decides
 * what an error leaves changed. colors() and membersLeft() work on whatever the fields then hold.
 */
#include "appearance/theme_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <optional>

namespace orvell {

namespace {

// Gives a value only for a JSON number. An absent key and a quoted "12" both give nullopt, so the
// caller's value_or supplies the default.
std::optional<double> number(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// Each entry is judged alone: one that is not a string or does not parse as a colour is skipped
// and the others are kept.
ColorMap colorMap(const QJsonValue &section)
{
    ColorMap map;
    const QJsonObject object = section.toObject(); // absent or not an object: empty
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            continue;
        if (const auto color = parseHexColor(it.value().toString()))
            map.insert(it.key(), *color);
    }
    return map;
}

// An absent section reads as an empty object; a present one of another kind stops the parse.
bool section(const QJsonObject &root, const char *key, QJsonObject &out, QString &error)
{
    // JSON null counts as present here, so "font": null is an error, unlike leaving the key out.
    const QJsonValue value = root.value(QLatin1String(key));
    if (value.isUndefined()) {
        out = {};
        return true;
    }
    if (!value.isObject()) {
        error = QStringLiteral("\"%1\" is not an object").arg(QLatin1String(key));
        return false;
    }
    out = value.toObject();
    return true;
}

} // namespace

QStringList ThemeSettings::defaultLayoutOrder()
{
    return {QStringLiteral("rail"), QStringLiteral("sidebar"), QStringLiteral("chat"),
            QStringLiteral("members")};
}

bool ThemeSettings::membersLeft() const
{
    // indexOf gives -1 for a missing name, so the answer relies on both panes being listed.
    // parse() keeps to that by storing only complete orders.
    return layoutOrder.indexOf(QStringLiteral("members")) <
           layoutOrder.indexOf(QStringLiteral("chat"));
}

ColorMap ThemeSettings::colors(bool isLight) const
{
    if (!isLight)
        return dark;
    ColorMap merged = dark;
    for (auto it = light.begin(); it != light.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

QString ThemeSettings::parse(const QByteArray &text)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // Both checks on the document come before the first assignment, so unreadable text leaves the
    // settings untouched.
    if (parseError.error != QJsonParseError::NoError)
        return parseError.errorString();
    if (!document.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject root = document.object();

    // The colour maps do not go through section(): one of the wrong kind becomes an empty map and
    // the parse continues. Both are replaced whole, not merged with earlier colours.
    dark = colorMap(root.value(QLatin1String("dark")));
    light = colorMap(root.value(QLatin1String("light")));

    QString error;
    QJsonObject font;
    if (!section(root, "font", font, error))
        return error;
    const QString family = font.value(QLatin1String("family")).toString().trimmed();
    fontFamily = family.isEmpty() ? QStringLiteral("Segoe UI") : family;
    // A key left out of the file resets its field to the default rather than keeping the old
    // value. These fallbacks repeat the initialisers in the struct, so change both together. A
    // scale of 3 becomes 1.6.
    fontScale = std::clamp(number(font, "scale").value_or(1.0), kMinFontScale, kMaxFontScale);

    QJsonObject radius;
    if (!section(root, "radius", radius, error))
        return error;
    buttonRadius = number(radius, "button").value_or(12);
    inputRadius = number(radius, "input").value_or(12);
    dialogRadius = number(radius, "dialog").value_or(16);
    menuRadius = number(radius, "menu").value_or(12);
    chipRadius = number(radius, "chip").value_or(10);
    tooltipRadius = number(radius, "tooltip").value_or(10);

    QJsonObject layout;
    if (!section(root, "layout", layout, error))
        return error;
    const QJsonValue order = layout.value(QLatin1String("order"));
    if (order.isUndefined()) {
        layoutOrder = defaultLayoutOrder();
    } else if (!order.isArray()) {
        return QStringLiteral("\"layout.order\" is not a list");
    } else {
        const QStringList names = defaultLayoutOrder();
        QStringList picked;
        for (const QJsonValue &entry : order.toArray()) {
            if (entry.isString() && names.contains(entry.toString()))
                picked << entry.toString();
        }
        // The order is used only if it names each pane exactly once, after unknown entries are
        // dropped. "chat, x, rail, sidebar, members" passes without the x; "chat, chat, rail,
        // sidebar" repeats one pane and lacks another, so the default order is taken.
        const bool eachOnce = picked.size() == names.size() &&
                              std::all_of(names.begin(), names.end(), [&](const QString &name) {
                                  return picked.count(name) == 1;
                              });
        layoutOrder = eachOnce ? picked : names;
    }
    sidebarWidth =
        std::clamp(number(layout, "sidebarWidth").value_or(240), kMinPaneWidth, kMaxPaneWidth);
    membersWidth =
        std::clamp(number(layout, "membersWidth").value_or(240), kMinPaneWidth, kMaxPaneWidth);
    // Anything but the exact string "top", including an absent or non-string value, gives false.
    userPanelTop = layout.value(QLatin1String("userPanel")).toString() == QLatin1String("top");
    return {};
}

LabelStyle labelStyle(const Palette &palette)
{
    return {palette.color(u"muted"), 12, 700, 0.4};
}

} // namespace orvell
