/*
 * Turns the palette and the theme file's settings into the look the views bind to. Loading parses
 * a file into the settings; applyPalette() then copies the colours for the chosen mode into the
 * palette, so new colours show only after both steps. The control colours are derived from the two
 * and rebuilt whenever either changes. While watching, a timer repeats the loading step and leaves
 * the second one to the callback.
 */
#include "appearance/theme.h"

#include "appearance/appearance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <cmath>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace orvell {

Q_LOGGING_CATEGORY(lcTheme, "orvell.theme")

namespace {

// A QPointer, so it turns null when the theme is deleted with its parent.
QPointer<Theme> g_theme;

// Replaces the alpha the colour had; it does not multiply it.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white: each sRGB channel is
// made linear, then weighted. Alpha is ignored.
double luminance(const QColor &color)
{
    const auto channel = [](float v) {
        return v <= 0.03928f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

} // namespace

QColor readableOn(const QColor &background, const QColor &preferred)
{
    const double a = luminance(background);
    const double b = luminance(preferred);
    // Runs from 1 for equal luminance to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    if (ratio >= 3.0)
        return preferred;
    // White preferred on a white background has ratio 1, and the background's luminance of 1 is
    // not below 0.4, so the near-black text is chosen.
    return a < 0.4 ? QColor::fromRgba(0xFFF2F3F5) : QColor::fromRgba(0xFF0B0F19);
}

ControlsTheme buildTheme(const Palette &palette, const ThemeSettings &settings)
{
    // A misspelt name gives an invalid colour without any error, so names must match
    // paletteTable().
    const auto c = [&](const char16_t *name) { return palette.color(QStringView(name)); };
    const bool light = palette.isLight();
    const QColor white(Qt::white);

    ControlsTheme t;
    QPalette &p = t.palette;
    // QPalette stores colours per group, so each role is set for all three.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c(u"chat"));
        p.setColor(group, QPalette::WindowText, c(u"text"));
        p.setColor(group, QPalette::Base, c(u"rail"));
        p.setColor(group, QPalette::AlternateBase, c(u"panel"));
        p.setColor(group, QPalette::Text, c(u"text"));
        p.setColor(group, QPalette::BrightText, c(u"textStrong"));
        p.setColor(group, QPalette::PlaceholderText, c(u"faint"));
        p.setColor(group, QPalette::Button, c(u"accent"));
        p.setColor(group, QPalette::ButtonText, white);
        p.setColor(group, QPalette::Highlight, c(u"accent"));
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::ToolTipBase, c(u"tooltip"));
        p.setColor(group, QPalette::ToolTipText, readableOn(c(u"tooltip"), c(u"textStrong")));
        p.setColor(group, QPalette::Link, c(u"link"));
        p.setColor(group, QPalette::Mid, c(u"divider"));
        p.setColor(group, QPalette::Dark, c(u"divider"));
        p.setColor(group, QPalette::Light, c(u"hover"));
        p.setColor(group, QPalette::Midlight, c(u"hover"));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    // Must follow the loop, which would otherwise overwrite these disabled colours.
    p.setColor(QPalette::Disabled, QPalette::Text, c(u"faint"));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, withAlpha(white, 0.6));
    t.font.setFamily(settings.fontFamily);

    t.fieldFill = c(u"rail");
    t.fieldBorder = withAlpha(c(u"divider"), 0.45);
    t.fieldBorderFocused = withAlpha(c(u"accent"), 0.9);
    t.fieldBorderError = withAlpha(c(u"red"), 0.9);
    t.hint = c(u"faint");
    t.selection = withAlpha(c(u"accent"), 0.4);
    t.cursor = c(u"textStrong");
    t.switchThumbOn = white;
    t.switchThumbOff = light ? white : c(u"muted");
    t.switchTrackOn = c(u"green");
    t.switchTrackOff = light ? QColor::fromRgba(0xFFB5BAC1) : c(u"hover");
    t.radioOn = c(u"accent");
    t.radioOff = c(u"muted");
    t.chipFill = c(u"rail");
    t.chipSelected = c(u"accent");
    t.chipBorder = c(u"divider");
    t.chipLabel = c(u"text");
    t.chipLabelSelected = white;
    t.scrollThumb = c(u"rail");
    t.dialogShadow = withAlpha(QColor(Qt::black), 0.28);
    t.tooltipText = readableOn(c(u"tooltip"), c(u"textStrong"));
    t.menuText = readableOn(c(u"tooltip"), c(u"text"));
    return t;
}

// The controls can be built in the initialiser list because m_palette and m_settings are declared
// before m_controls. The timer is only configured here; watch() starts it.
Theme::Theme(QObject *parent)
    : QObject(parent)
    , m_controls(buildTheme(m_palette, m_settings))
{
    m_watchTimer.setInterval(kWatchIntervalMs);
    connect(&m_watchTimer, &QTimer::timeout, this, &Theme::poll);
}

Theme::~Theme()
{
    // Cleared now because the QPointer would let go only in ~QObject, when the Theme part is
    // already gone.
    if (g_theme == this)
        g_theme = nullptr;
}

Theme *Theme::global()
{
    // The application object, if there is one, becomes the parent and deletes the theme.
    if (!g_theme)
        g_theme = new Theme(QCoreApplication::instance());
    return g_theme;
}

// Takes no ownership and does not delete the theme set before.
void Theme::setGlobal(Theme *theme)
{
    g_theme = theme;
}

void Theme::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
}

double Theme::uiScale() const
{
    return m_appearance ? m_appearance->scale() : 1.0;
}

void Theme::setAppearance(Appearance *appearance)
{
    if (m_appearance == appearance)
        return;
    // Without this the previous appearance would go on triggering uiScaleChanged.
    if (m_appearance)
        m_appearance->disconnect(this);
    m_appearance = appearance;
    if (appearance)
        connect(appearance, &Appearance::scaleChanged, this, &Theme::uiScaleChanged);
    emit appearanceChanged();
    // uiScale() reads from the appearance, so exchanging it can change the scale as well.
    emit uiScaleChanged();
}

QString Theme::livePath()
{
    return qEnvironmentVariable("ORVELL_THEME_FILE");
}

void Theme::load()
{
    const QString live = livePath();
    const QString error = loadFrom(live.isEmpty() ? m_assetPath : live);
    if (!error.isEmpty())
        qCDebug(lcTheme).noquote() << QStringLiteral("theme.json not loaded: ") + error;
}

QString Theme::loadFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return path + QStringLiteral(": ") + file.errorString();
    // A file that cannot be opened leaves the settings alone and emits nothing. One that fails
    // while parsing still has its partial result stored, unlike in poll().
    ThemeSettings settings = m_settings;
    const QString error = settings.parse(file.readAll());
    // Whatever was read before a failure stays.
    setSettings(settings);
    return error;
}

void Theme::setSettings(const ThemeSettings &settings)
{
    // The palette keeps its colours here; applyPalette() brings in the new ones.
    m_settings = settings;
    m_controls = buildTheme(m_palette, m_settings);
    emit settingsChanged();
}

void Theme::applyPalette(bool light)
{
    m_palette.apply(m_settings.colors(light), light);
    m_controls = buildTheme(m_palette, m_settings);
    // The application palette and font belong to QGuiApplication, so they are skipped under a
    // plain QCoreApplication.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setPalette(m_controls.palette);
        QGuiApplication::setFont(m_controls.font);
    }
    emit paletteChanged();
}

void Theme::watch(std::function<void()> onChange)
{
    m_watchedPath = livePath();
    m_onChange = std::move(onChange);
    // Forgetting the time makes the first poll only record the file's state, so `onChange` is not
    // called for a file that has not changed since.
    m_modified.reset();
    if (m_watchedPath.isEmpty()) {
        m_watchTimer.stop();
        return;
    }
    m_watchTimer.start();
}

void Theme::poll()
{
    const QFileInfo info(m_watchedPath);
    if (!info.exists())
        return; // a deleted file changes nothing; it is looked for again next time
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    // Compares for difference, not for newer, so replacing the file with an older copy counts too.
    const bool changed = m_modified && *m_modified != modified;
    if (changed) {
        // A file caught half-written fails to parse; it is read again when its time moves on.
        QFile file(m_watchedPath);
        // Returns without storing the new time, so the next tick tries again.
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Parsed into a copy, so a failed parse leaves the current settings whole.
        ThemeSettings settings = m_settings;
        const QString error = settings.parse(file.readAll());
        if (!error.isEmpty()) {
            m_modified = modified;
            return;
        }
        setSettings(settings);
    }
    // Stored before the callback runs, so a callback that throws is not repeated for the same
    // change.
    m_modified = modified;
    if (changed && m_onChange) {
        // An exception must not escape into Qt's event loop, which called this slot.
        try {
            m_onChange();
        } catch (const std::exception &e) {
            qCWarning(lcTheme) << "theme reload failed:" << e.what();
        }
    }
}

bool Theme::systemReducedMotion()
{
#ifdef Q_OS_WIN
    BOOL animate = TRUE;
    // Windows reports whether animations are on, hence the negation. If the query fails, or on
    // other systems, the answer is false.
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0))
        return !animate;
#endif
    return false;
}

} // namespace orvell
