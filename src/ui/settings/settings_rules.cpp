/*
 * Computes the settings dialog's sizes, checks names and passwords, and turns volumes into
 * percentages, all as plain functions of their arguments; the SettingsRules constructor adds the
 * colour list as a model for QML.
 */
#include "settings_rules.h"

#include "color_choices.h"

#include <algorithm>
#include <cmath>

namespace orvell::settings {

// A 1000 × 700 window gives 968 × 668; one less than 32 wide gives width 0, not a negative size.
QSizeF shellSize(QSizeF window)
{
    return {std::clamp(window.width() - 32, 0.0, 1060.0),
            std::clamp(window.height() - 32, 0.0, 760.0)};
}

double sideWidth(double dialogWidth)
{
    // 900 gives 234; from about 954 on, the cap of 248 holds.
    return std::min(std::max(dialogWidth, 0.0) * 0.26, 248.0);
}

std::optional<QString> displayNameToSave(const QString &typed, const QString &current)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || name == current)
        return std::nullopt;
    return name;
}

int passwordLength(const QString &password)
{
    int count = 0;
    // A lone surrogate half still counts as one; a letter followed by an emoji outside the 16-bit
    // range is three units but counts 2.
    for (qsizetype i = 0; i < password.size(); ++i) {
        // A surrogate pair is one character.
        if (password.at(i).isHighSurrogate() && i + 1 < password.size() &&
            password.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString passwordError(const QString &replacement, const QString &repeated)
{
    if (replacement != repeated)
        return QStringLiteral("Новые пароли не совпадают");
    if (passwordLength(replacement) < kMinPassword)
        return QStringLiteral("Новый пароль должен быть не короче 6 символов");
    return {};
}

const QList<int> &profileColors()
{
    static const QList<int> colors{0x5865F2, 0x57F287, 0xFEE75C, 0xEB459E, 0xED4245,
                                   0x3BA55C, 0xFAA61A, 0x9B59B6, 0x1ABC9C, 0xE67E22};
    return colors;
}

int percent(double value)
{
    // lround() has no defined result for NaN, so it is caught first; infinity also gives 0, not
    // 100.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 100));
}

} // namespace orvell::settings

namespace orvell {

SettingsRules::SettingsRules(QObject *parent)
    : QObject(parent)
    , m_profileColors(colorChoices(this, settings::profileColors()))
{}

} // namespace orvell
