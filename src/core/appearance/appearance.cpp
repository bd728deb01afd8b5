/*
 * Joins the stored look choices in Prefs to the running Theme. Getters read the preferences each
 * time, so there is no second copy to keep in step. Setters store first, update the theme where it
 * is concerned, and emit last, so slots already see the new state.
 */
#include "appearance/appearance.h"

#include "appearance/theme.h"
#include "prefs/prefs.h"

#include <cmath>

namespace orvell {

Appearance::Appearance(Prefs &prefs, Theme &theme, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_theme(theme)
{
    m_theme.applyPalette(light());
    m_theme.setReduceMotion(reduceMotion() || Theme::systemReducedMotion());
    m_theme.setAppearance(this);
}

Appearance::~Appearance()
{
    // Another Appearance may have taken over the theme since; only the current one may detach
    // itself. The theme must still be alive here.
    if (m_theme.appearance() == this)
        m_theme.setAppearance(nullptr);
}

QString Appearance::theme() const
{
    return light() ? QStringLiteral("light") : QStringLiteral("dark");
}

bool Appearance::light() const
{
    // Any stored value other than "light" counts as dark.
    return m_prefs.theme() == QLatin1String("light");
}

double Appearance::scale() const
{
    return m_prefs.uiScale();
}

bool Appearance::reduceMotion() const
{
    return m_prefs.reduceMotion();
}

bool Appearance::autoplayVideo() const
{
    return m_prefs.autoplayVideo();
}

void Appearance::setLight(bool isLight)
{
    if (isLight == light())
        return;
    m_prefs.setTheme(isLight ? QStringLiteral("light") : QStringLiteral("dark"));
    m_theme.applyPalette(isLight);
    emit changed();
}

void Appearance::setScale(double value)
{
    if (value == scale())
        return;
    m_prefs.setUiScale(value);
    emit scaleChanged();
    emit changed();
}

void Appearance::setReduceMotion(bool reduce)
{
    m_prefs.setReduceMotion(reduce);
    // The preference keeps the user's own choice; the system's wish is added only for the theme.
    // Switching the choice off therefore leaves motion reduced while the system asks for it.
    m_theme.setReduceMotion(reduce || Theme::systemReducedMotion());
    emit changed();
}

void Appearance::setAutoplayVideo(bool on)
{
    m_prefs.setAutoplayVideo(on);
    emit changed();
}

// Reads no file: it copies colours from settings the theme has already parsed.
void Appearance::reloadTheme()
{
    m_theme.applyPalette(light());
    emit changed();
}

QList<double> Appearance::scaleChoices()
{
    return {0.8, 0.9, 1.0, 1.1, 1.25, 1.5};
}

QString Appearance::scaleLabel(double value)
{
    return QString::number(std::lround(value * 100)) + QLatin1Char('%');
}

bool Appearance::sameScale(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace orvell
