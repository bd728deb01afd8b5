#pragma once

// The soundboard's rules: where the panel opens and how big it is, how a sound reads in a
// tooltip, the name suggested for a new sound's file, the limits, and who may manage sounds.

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <exception>

namespace orvell {

class ApiException;

namespace sounds {

inline constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxSounds = 30;
inline constexpr int kMaxNameChars = 32;
inline constexpr int kHighlightMs = 600;

// The panel for `count` sounds on a screen this wide.
QSizeF panelSize(int count, qreal screenWidth);
// Above the anchor, centred on it, at least 8 from the screen's edges.
QPointF panelPosition(QPointF anchor, QSizeF size, QSizeF screen);

// "2,3 с": seconds with one decimal and a decimal comma.
QString durationText(int durationMs);
// "name · 2,3 с".
QString tooltip(const QString &name, int durationMs);
// The emoji a sound shows: its own, else a speaker.
QString shownEmoji(const QString &emoji);

// The file name up to its last "." (the whole name without one, or when it leads), cut to 32
// characters without splitting a character in two.
QString suggestedName(const QString &fileName);

bool fileTooLarge(qint64 bytes);
bool canUpload(int count);
// "Звуки — n из 30".
QString title(int count);
// Administrators, and holders of the emoji, stickers and sounds permission.
bool canManage(qint64 permissions);
// A custom server emoji's token, which a sound cannot carry.
bool isCustomEmoji(const QString &text);

// The toast for a refused trigger: a pause asked for "too_fast", else the service's message.
QString playErrorText(const ApiException &error);

} // namespace sounds

// The rules as QML reads them ("SoundRules").
class SoundRules : public QObject {
    Q_OBJECT
    Q_PROPERTY(int maxSounds READ maxSounds CONSTANT)
    Q_PROPERTY(QStringList fileFilters READ fileFilters CONSTANT)

public:
    using QObject::QObject;

    int maxSounds() const { return sounds::kMaxSounds; }
    QStringList fileFilters() const;

    Q_INVOKABLE QSizeF panelSize(int count, qreal screenWidth) const
    {
        return sounds::panelSize(count, screenWidth);
    }
    Q_INVOKABLE QPointF panelPosition(QPointF anchor, QSizeF size, QSizeF screen) const
    {
        return sounds::panelPosition(anchor, size, screen);
    }
    Q_INVOKABLE QString suggestedName(const QString &fileName) const
    {
        return sounds::suggestedName(fileName);
    }
    Q_INVOKABLE bool isCustomEmoji(const QString &text) const
    {
        return sounds::isCustomEmoji(text);
    }
    Q_INVOKABLE QString shownEmoji(const QString &emoji) const { return sounds::shownEmoji(emoji); }
    // { name, bytes, suggested } of a chosen file, or { error } when it is too large or cannot
    // be read.
    Q_INVOKABLE QVariantMap readSound(const QUrl &url) const;
};

} // namespace orvell
