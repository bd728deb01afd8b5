#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orvell {

class ApiClient;
struct Attachment;

// Turns an attachment into a local file a media player can open: downloaded once into the
// user's private cache folder and reused while its length still matches.
class MediaCache {
public:
    // The local path of the attachment's file. Concurrent calls for one id share one download;
    // a failed download is not remembered, so the next call tries again. Throws ApiException
    // ("Не удалось скачать файл") when the id is not a stored file's id or the download fails.
    static QCoro::Task<QString> file(ApiClient &api, Attachment attachment);

    // "orvell_media" in the per-user cache folder, prepared on first use and remembered for the
    // run; empty when it is not safe to use (then nothing is cached and every file() fails).
    static QString directory();
    // Makes `path` a folder that only this user can reach: created with mode 0700, or, when it
    // exists, tightened to that if it is this user's. False (and a log line) when it is not a
    // folder, belongs to someone else or cannot be made private: its files cannot be trusted.
    static bool preparePrivateFolder(const QString &path);
    // Where the attachment's file is kept; empty when its id is not a stored file's id or there
    // is no usable folder.
    static QString pathFor(const Attachment &attachment);
    // ".mp4", ".webm", ".mov", ".m4a" or empty.
    static QString extensionFor(const QString &contentType);
};

// Which media player is playing now (none when nothing plays): a player that starts sets
// itself here, and the others pause when it changes.
class NowPlaying : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
public:
    static NowPlaying &instance();

    QObject *player() const { return m_player; }
    void setPlayer(QObject *player);

signals:
    void playerChanged();

private:
    NowPlaying() = default;
    // Guarded: a player destroyed while marked reads back as none.
    QPointer<QObject> m_player;
};

} // namespace orvell
