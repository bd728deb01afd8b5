/*
 * Plays each sound on a media player of its own, so that sounds can overlap. play() does not wait
 * for the end; player signals report it later, and success and failure meet in one release step
 * that lowers the count, schedules the deletion and emits finished().
 */
#include "qt_sounds.h"

#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QPointer>
#include <memory>

namespace orvell::platform {

Q_LOGGING_CATEGORY(lcSounds, "orvell.desktop.sounds")

QtSounds::QtSounds(QObject *parent)
    : QObject(parent)
{}

void QtSounds::play(const QUrl &source, double volume)
{
    auto *player = new QMediaPlayer(this);
    // A child of the player, so it is deleted with it.
    auto *output = new QAudioOutput(player);
    output->setVolume(static_cast<float>(volume));
    player->setAudioOutput(output);
    ++m_playing;

    // Both an error and the InvalidMedia status may arrive for one failure; release once.
    auto released = std::make_shared<bool>(false);
    // Both connections hold a copy of this lambda, so the flag is shared through a pointer; a
    // plain bool would be separate in each.
    auto release = [this, player, source, released](bool ok) {
        if (*released)
            return;
        *released = true;
        // Lowered before finished() is emitted, so a slot that reads playing() no longer counts
        // this sound.
        --m_playing;
        player->disconnect(this);
        // Not deleted inside its own signal.
        player->deleteLater();
        emit finished(source, ok);
    };
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [release](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    release(true);
                else if (status == QMediaPlayer::InvalidMedia)
                    release(false);
            });
    connect(player, &QMediaPlayer::errorOccurred, this,
            [release, source](QMediaPlayer::Error, const QString &message) {
                qCWarning(lcSounds).noquote()
                    << "sound failed: " + source.toDisplayString() + ": " + message;
                release(false);
            });
    player->setSource(source);
    player->play();
}

} // namespace orvell::platform
