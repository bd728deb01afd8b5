#pragma once

#include "appearance/appearance.h"
#include "appearance/palette.h"
#include "appearance/theme_settings.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

namespace orvell {

// The settings of the toolkit's own controls that follow the palette and the theme file.
struct ControlsTheme {
    Q_GADGET
    Q_PROPERTY(QColor fieldFill MEMBER fieldFill CONSTANT)
    Q_PROPERTY(QColor fieldBorder MEMBER fieldBorder CONSTANT)
    Q_PROPERTY(QColor fieldBorderFocused MEMBER fieldBorderFocused CONSTANT)
    Q_PROPERTY(QColor fieldBorderError MEMBER fieldBorderError CONSTANT)
    Q_PROPERTY(double focusedBorderWidth MEMBER focusedBorderWidth CONSTANT)
    Q_PROPERTY(QColor hint MEMBER hint CONSTANT)
    Q_PROPERTY(QColor selection MEMBER selection CONSTANT)
    Q_PROPERTY(QColor cursor MEMBER cursor CONSTANT)
    Q_PROPERTY(QColor switchThumbOn MEMBER switchThumbOn CONSTANT)
    Q_PROPERTY(QColor switchThumbOff MEMBER switchThumbOff CONSTANT)
    Q_PROPERTY(QColor switchTrackOn MEMBER switchTrackOn CONSTANT)
    Q_PROPERTY(QColor switchTrackOff MEMBER switchTrackOff CONSTANT)
    Q_PROPERTY(QColor radioOn MEMBER radioOn CONSTANT)
    Q_PROPERTY(QColor radioOff MEMBER radioOff CONSTANT)
    Q_PROPERTY(QColor chipFill MEMBER chipFill CONSTANT)
    Q_PROPERTY(QColor chipSelected MEMBER chipSelected CONSTANT)
    Q_PROPERTY(QColor chipBorder MEMBER chipBorder CONSTANT)
    Q_PROPERTY(QColor chipLabel MEMBER chipLabel CONSTANT)
    Q_PROPERTY(QColor chipLabelSelected MEMBER chipLabelSelected CONSTANT)
    Q_PROPERTY(QColor scrollThumb MEMBER scrollThumb CONSTANT)
    Q_PROPERTY(QColor dialogShadow MEMBER dialogShadow CONSTANT)
    Q_PROPERTY(int tooltipDelay MEMBER tooltipDelay CONSTANT)
    Q_PROPERTY(QColor tooltipText MEMBER tooltipText CONSTANT)
    Q_PROPERTY(QColor menuText MEMBER menuText CONSTANT)

public:
    // Window, base, text, button and highlight roles for the Basic style's controls.
    QPalette palette;
    QFont font;
    QColor fieldFill;
    QColor fieldBorder;        // enabled
    QColor fieldBorderFocused; // 1.2 wide
    QColor fieldBorderError;
    double focusedBorderWidth = 1.2;
    QColor hint;
    QColor selection;
    QColor cursor;
    QColor switchThumbOn;
    QColor switchThumbOff;
    QColor switchTrackOn;
    QColor switchTrackOff;
    QColor radioOn;
    QColor radioOff;
    QColor chipFill;
    QColor chipSelected;
    QColor chipBorder;
    QColor chipLabel;
    QColor chipLabelSelected;
    QColor scrollThumb;
    QColor dialogShadow;
    int tooltipDelay = 350; // ms of hovering before a tooltip shows
    // "textStrong" and "text" on the "tooltip" colour, unless a theme made them unreadable
    // there (a light theme with a dark tooltip): then a light or dark text that reads.
    QColor tooltipText;
    QColor menuText;
};

ControlsTheme buildTheme(const Palette &palette, const ThemeSettings &settings);
// `preferred`, or a near-white or near-black text when it stands out from `background` by a
// contrast ratio below 3.
QColor readableOn(const QColor &background, const QColor &preferred);

class Appearance;

// The process-wide look: the palette, the theme file's values and the reduced-motion flag.
// Every view binds to it, so a palette or scale change re-styles what is open.
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor rail READ rail NOTIFY paletteChanged)
    Q_PROPERTY(QColor sidebar READ sidebar NOTIFY paletteChanged)
    Q_PROPERTY(QColor chat READ chat NOTIFY paletteChanged)
    Q_PROPERTY(QColor panel READ panel NOTIFY paletteChanged)
    Q_PROPERTY(QColor input READ input NOTIFY paletteChanged)
    Q_PROPERTY(QColor hover READ hover NOTIFY paletteChanged)
    Q_PROPERTY(QColor selected READ selected NOTIFY paletteChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY paletteChanged)
    Q_PROPERTY(QColor text READ text NOTIFY paletteChanged)
    Q_PROPERTY(QColor textStrong READ textStrong NOTIFY paletteChanged)
    Q_PROPERTY(QColor muted READ muted NOTIFY paletteChanged)
    Q_PROPERTY(QColor faint READ faint NOTIFY paletteChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentHover READ accentHover NOTIFY paletteChanged)
    Q_PROPERTY(QColor green READ green NOTIFY paletteChanged)
    Q_PROPERTY(QColor red READ red NOTIFY paletteChanged)
    Q_PROPERTY(QColor yellow READ yellow NOTIFY paletteChanged)
    Q_PROPERTY(QColor tooltip READ tooltip NOTIFY paletteChanged)
    Q_PROPERTY(QColor link READ link NOTIFY paletteChanged)
    Q_PROPERTY(QColor iconAccent READ iconAccent NOTIFY paletteChanged)
    Q_PROPERTY(QColor messageHover READ messageHover NOTIFY paletteChanged)
    Q_PROPERTY(QColor mentionBg READ mentionBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor mentionBgHover READ mentionBgHover NOTIFY paletteChanged)
    Q_PROPERTY(QColor mentionText READ mentionText NOTIFY paletteChanged)
    Q_PROPERTY(QColor mentionTextMe READ mentionTextMe NOTIFY paletteChanged)
    Q_PROPERTY(QColor mentionChip READ mentionChip NOTIFY paletteChanged)
    Q_PROPERTY(QColor mentionChipMe READ mentionChipMe NOTIFY paletteChanged)
    Q_PROPERTY(QColor reactionMine READ reactionMine NOTIFY paletteChanged)
    Q_PROPERTY(QColor spoiler READ spoiler NOTIFY paletteChanged)
    Q_PROPERTY(QColor stageButton READ stageButton NOTIFY paletteChanged)
    Q_PROPERTY(bool isLight READ isLight NOTIFY paletteChanged)
    Q_PROPERTY(orvell::ControlsTheme controls READ controls NOTIFY paletteChanged)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY paletteChanged)

    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY settingsChanged)
    // Text sizes are multiplied by it.
    Q_PROPERTY(double textScale READ textScale NOTIFY settingsChanged)
    Q_PROPERTY(double buttonRadius READ buttonRadius NOTIFY settingsChanged)
    Q_PROPERTY(double inputRadius READ inputRadius NOTIFY settingsChanged)
    Q_PROPERTY(double dialogRadius READ dialogRadius NOTIFY settingsChanged)
    Q_PROPERTY(double menuRadius READ menuRadius NOTIFY settingsChanged)
    Q_PROPERTY(double chipRadius READ chipRadius NOTIFY settingsChanged)
    Q_PROPERTY(double tooltipRadius READ tooltipRadius NOTIFY settingsChanged)
    Q_PROPERTY(QStringList layoutOrder READ layoutOrder NOTIFY settingsChanged)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth NOTIFY settingsChanged)
    Q_PROPERTY(double membersWidth READ membersWidth NOTIFY settingsChanged)
    Q_PROPERTY(bool userPanelTop READ userPanelTop NOTIFY settingsChanged)
    Q_PROPERTY(bool membersLeft READ membersLeft NOTIFY settingsChanged)

    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(double uiScale READ uiScale NOTIFY uiScaleChanged)
    Q_PROPERTY(orvell::Appearance *appearance READ appearance NOTIFY appearanceChanged)

public:
    static constexpr int kWatchIntervalMs = 600;

    explicit Theme(QObject *parent = nullptr);
    ~Theme() override;

    // The instance the views bind to. Made on first use when start-up has set none.
    static Theme *global();
    static void setGlobal(Theme *theme);

    QColor rail() const { return m_palette.color(0); }
    QColor sidebar() const { return m_palette.color(1); }
    QColor chat() const { return m_palette.color(2); }
    QColor panel() const { return m_palette.color(3); }
    QColor input() const { return m_palette.color(4); }
    QColor hover() const { return m_palette.color(5); }
    QColor selected() const { return m_palette.color(6); }
    QColor divider() const { return m_palette.color(7); }
    QColor text() const { return m_palette.color(8); }
    QColor textStrong() const { return m_palette.color(9); }
    QColor muted() const { return m_palette.color(10); }
    QColor faint() const { return m_palette.color(11); }
    QColor accent() const { return m_palette.color(12); }
    QColor accentHover() const { return m_palette.color(13); }
    QColor green() const { return m_palette.color(14); }
    QColor red() const { return m_palette.color(15); }
    QColor yellow() const { return m_palette.color(16); }
    QColor tooltip() const { return m_palette.color(17); }
    QColor link() const { return m_palette.color(18); }
    QColor iconAccent() const { return m_palette.color(19); }
    QColor messageHover() const { return m_palette.color(20); }
    QColor mentionBg() const { return m_palette.color(21); }
    QColor mentionBgHover() const { return m_palette.color(22); }
    QColor mentionText() const { return m_palette.color(23); }
    QColor mentionTextMe() const { return m_palette.color(24); }
    QColor mentionChip() const { return m_palette.color(25); }
    QColor mentionChipMe() const { return m_palette.color(26); }
    QColor reactionMine() const { return m_palette.color(27); }
    QColor spoiler() const { return m_palette.color(28); }
    QColor stageButton() const { return m_palette.color(29); }

    const Palette &palette() const { return m_palette; }
    const ThemeSettings &settings() const { return m_settings; }
    bool isLight() const { return m_palette.isLight(); }
    ControlsTheme controls() const { return m_controls; }
    QColor labelColor() const { return labelStyle(m_palette).color; }

    QString fontFamily() const { return m_settings.fontFamily; }
    double textScale() const { return m_settings.fontScale; }
    double buttonRadius() const { return m_settings.buttonRadius; }
    double inputRadius() const { return m_settings.inputRadius; }
    double dialogRadius() const { return m_settings.dialogRadius; }
    double menuRadius() const { return m_settings.menuRadius; }
    double chipRadius() const { return m_settings.chipRadius; }
    double tooltipRadius() const { return m_settings.tooltipRadius; }
    QStringList layoutOrder() const { return m_settings.layoutOrder; }
    double sidebarWidth() const { return m_settings.sidebarWidth; }
    double membersWidth() const { return m_settings.membersWidth; }
    bool userPanelTop() const { return m_settings.userPanelTop; }
    bool membersLeft() const { return m_settings.membersLeft(); }

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    double uiScale() const;
    Appearance *appearance() const { return m_appearance; }
    void setAppearance(Appearance *appearance);

    // "ORVELL_THEME_FILE" when set and not empty: the file to read and watch.
    static QString livePath();
    // The bundled theme, read when there is no live path.
    void setAssetPath(const QString &path) { m_assetPath = path; }
    // Reads the live file or the bundled one. A failure keeps what was there and writes one
    // line to the debug log.
    void load();
    // Reads and parses one file; an empty text on success, otherwise the error.
    QString loadFrom(const QString &path);
    // Sets the palette to the theme's colours for the dark or the light theme.
    void applyPalette(bool light);
    // With a live path, checks the file's modification time every 600 ms and, when it changed,
    // reads it again and calls `onChange`.
    void watch(std::function<void()> onChange);
    // The operating system asks for fewer animations.
    static bool systemReducedMotion();

signals:
    void paletteChanged();
    void settingsChanged();
    void reduceMotionChanged();
    void uiScaleChanged();
    void appearanceChanged();

private:
    void poll();
    void setSettings(const ThemeSettings &settings);

    Palette m_palette;
    ThemeSettings m_settings;
    ControlsTheme m_controls;
    bool m_reduceMotion = false;
    QPointer<Appearance> m_appearance;
    QString m_assetPath = QStringLiteral(":/assets/theme.json");
    QString m_watchedPath;
    std::optional<qint64> m_modified;
    std::function<void()> m_onChange;
    QTimer m_watchTimer;
};

} // namespace orvell
