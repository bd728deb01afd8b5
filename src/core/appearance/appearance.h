#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace orvell {

class Prefs;
class Theme;

// The user's choices of look, kept in the preferences: the dark or light theme, the interface
// scale, reduced motion and video autoplay. Changing one re-styles every open view at once.
class Appearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString theme READ theme NOTIFY changed)
    Q_PROPERTY(bool light READ light NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool autoplayVideo READ autoplayVideo NOTIFY changed)
    Q_PROPERTY(QList<double> scaleChoices READ scaleChoices CONSTANT)

public:
    // Applies the palette of the stored theme and the stored reduced-motion choice to `theme`,
    // and becomes its appearance.
    Appearance(Prefs &prefs, Theme &theme, QObject *parent = nullptr);
    ~Appearance() override;

    QString theme() const;
    bool light() const;
    double scale() const;
    bool reduceMotion() const;
    bool autoplayVideo() const;

    Q_INVOKABLE void setLight(bool light);
    Q_INVOKABLE void setScale(double scale);
    Q_INVOKABLE void setReduceMotion(bool reduce);
    Q_INVOKABLE void setAutoplayVideo(bool on);
    // Re-applies the palette after the theme file changed.
    Q_INVOKABLE void reloadTheme();

    static QList<double> scaleChoices();
    // The scale times 100, rounded, with "%": 1.25 gives "125%".
    Q_INVOKABLE static QString scaleLabel(double scale);
    // Whether a chip's scale is the stored one (a stored scale may carry rounding noise).
    Q_INVOKABLE static bool sameScale(double a, double b);

signals:
    void changed();
    void scaleChanged();

private:
    Prefs &m_prefs;
    Theme &m_theme;
};

} // namespace orvell
