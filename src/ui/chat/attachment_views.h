#pragma once

// What the attachment views read from C++: an attachment as a map for QML, the layout rules
// over such maps, the downloads in progress, and the local file a video player opens.

#include "records/attachment.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QVariantMap>

namespace orvell {

class AppState;

// An attachment as QML reads it, with its derived flags.
QVariantMap attachmentMap(const Attachment &attachment);
Attachment attachmentFromMap(const QVariantMap &map);

// The QML singleton "Attachments".
class AttachmentViews : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap active READ active NOTIFY activeChanged)

public:
    explicit AttachmentViews(QObject *parent = nullptr);

    // The media first, then the rest: {media: [...], others: [...]}.
    Q_INVOKABLE QVariantMap split(const QVariantList &attachments) const;
    Q_INVOKABLE QSizeF previewSize(const QVariantMap &attachment, double available) const;
    // {width, height, tiles: [{index, x, y, width, height}]}
    Q_INVOKABLE QVariantMap album(const QVariantList &media, double available) const;
    Q_INVOKABLE QString extension(const QString &fileName) const;
    Q_INVOKABLE QColor typeColor(const QVariantMap &attachment, const QColor &accent) const;
    Q_INVOKABLE QString details(const QVariantMap &attachment) const;
    Q_INVOKABLE QString progressText(const QVariantMap &attachment, double progress) const;
    Q_INVOKABLE QString viewerInfo(const QVariantMap &attachment) const;
    Q_INVOKABLE QString viewerPosition(int index, int count) const;
    Q_INVOKABLE QString saveName(const QString &fileName) const;
    Q_INVOKABLE QString duration(double ms) const;

    // Downloads: id → fraction, replaced on every change.
    QVariantMap active() const;
    // Streams the file to `target` (a file URL from the save dialog); the outcome's text goes
    // out as finished(). A second call for a running id does nothing.
    Q_INVOKABLE void save(orvell::AppState *state, const QVariantMap &attachment,
                          const QUrl &target);

signals:
    void activeChanged();
    void finished(const QString &id, bool ok, const QString &text);
};

// The local file of a video for a player: fetched through the media cache while `active`.
class MediaSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state MEMBER m_state NOTIFY inputsChanged)
    Q_PROPERTY(QVariantMap attachment MEMBER m_attachment NOTIFY inputsChanged)
    Q_PROPERTY(bool active MEMBER m_active NOTIFY inputsChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
    Q_PROPERTY(QString error READ error NOTIFY urlChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY urlChanged)

public:
    explicit MediaSource(QObject *parent = nullptr);

    QUrl url() const { return m_url; }
    QString error() const { return m_error; }
    bool loading() const { return m_loading; }

signals:
    void inputsChanged();
    void urlChanged();

private:
    void update();
    static QCoro::Task<void> fetch(QPointer<MediaSource> self, QCoro::Task<QString> fetching,
                                   int serial);

    QPointer<AppState> m_state;
    QVariantMap m_attachment;
    bool m_active = false;
    QUrl m_url;
    QString m_error;
    bool m_loading = false;
    int m_serial = 0; // a newer request makes an older answer stale
};

} // namespace orvell
