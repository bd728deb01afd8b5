/*
 * Declares the list behind the screen-share picker, its two row types and the item that paints a
 * thumbnail. The picker is itself the list of sources and owns a second list for the presets.
 * Loading, error and selection share one signal, stateChanged, because a reload changes them
 * together. Rows are plain values compared member by member, so a new member takes part in that
 * comparison without further code.
 */
#pragma once

// The screen-share picker: the screens or windows the desktop offers with their thumbnails,
// the chosen one, and the quality presets.

#include "keyed_list_model.h"
#include "voice/share_quality.h"
#include "voice_view.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>

namespace orvell {

struct ShareSourceRow {
    qint64 key = 0; // stands for the source id in the list's diff
    QString sourceId;
    QString name;
    QImage thumbnail;
    // Kept in step with thumbnail wherever that is set; lets QML test for a picture without
    // looking into the image.
    bool hasThumbnail = false;
    bool selected = false;
    // Not among the roles: start() reads it to tell the controller how large the source is.
    QSize size;
    bool operator==(const ShareSourceRow &) const = default;
    static std::span<const RowRole<ShareSourceRow>> roles();
};

struct ShareQualityRow {
    // The preset's position in the offered list, counted from 1.
    qint64 key = 0;
    QString name;
    QString label; // title · detail
    bool chosen = false;
    bool operator==(const ShareQualityRow &) const = default;
    static std::span<const RowRole<ShareQualityRow>> roles();
};

namespace sharepicker {
// The listed sources: nameless ones dropped.
QList<media::CaptureSource> shown(const QList<media::CaptureSource> &sources);
QString hint(bool supports120Fps);
QString qualityLabel(const ShareQuality &preset);
} // namespace sharepicker

class SharePickerModel : public HandedListModel<ShareSourceRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    // 0: screens, 1: windows.
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // Loaded, and nothing to show.
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY stateChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY stateChanged)
    Q_PROPERTY(QAbstractItemModel *qualities READ qualityModel CONSTANT)
    Q_PROPERTY(QString quality READ quality NOTIFY qualityChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    explicit SharePickerModel(QObject *parent = nullptr);

    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);
    int kind() const { return m_kind; }
    void setKind(int kind);
    bool loading() const { return m_loading; }
    QString errorText() const { return m_error; }
    // Stays false during a load and after a failure, so "nothing to show" can't appear together
    // with the spinner or the error text.
    bool empty() const { return !m_loading && m_error.isEmpty() && count() == 0; }
    QString selectedId() const { return m_selected; }
    // Looks at the selection alone; start() also needs a voice controller and returns false
    // without one.
    bool canStart() const { return !m_selected.isEmpty(); }
    // Points at a member, so the address holds for the picker's whole life, as the CONSTANT
    // property requires. The model keeps ownership.
    QAbstractItemModel *qualityModel() { return &m_qualities; }
    QString quality() const { return m_quality.name; }
    QString hint() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void select(const QString &sourceId);
    Q_INVOKABLE void chooseQuality(const QString &name);
    // Starts sharing the selected source (or this one) with the chosen quality; false when
    // there is nothing to share.
    Q_INVOKABLE bool start(const QString &sourceId = QString());

signals:
    void voiceChanged();
    void kindChanged();
    void stateChanged();
    void qualityChanged();

private:
    QCoro::Task<void> load(quint64 generation);
    void show(const QList<media::CaptureSource> &sources);
    void patchThumbnail(const QString &sourceId, const QImage &thumbnail);
    void showQualities();
    void refreshRows();
    bool fastDisplay() const;
    media::DesktopCapture *capture() const;

    // Turns null by itself when the view is destroyed, which is why it is tested before each use
    // of its controller.
    QPointer<VoiceView> m_voice;
    int m_kind = 0;
    bool m_loading = false;
    QString m_error;
    QString m_selected;
    QList<ShareSourceRow> m_rows;
    // Source id to list key. It also serves as the set of known ids, for skipping repeats and for
    // refusing an unknown selection.
    QHash<QString, qint64> m_keys;
    // Raised for each load started; an answer carrying an older number is thrown away.
    quint64 m_generation = 0;
    ShareQuality m_quality;
    HandedListModel<ShareQualityRow> m_qualities;
    // The link to the current capture's thumbnail signal, kept so that it can be cut when the
    // voice view changes.
    QMetaObject::Connection m_thumbnails;
};

// A thumbnail drawn whole inside the item, centred.
class ShareThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
public:
    explicit ShareThumbnail(QQuickItem *parent = nullptr);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    void paint(QPainter *painter) override;

signals:
    void imageChanged();

private:
    QImage m_image;
};

} // namespace orvell
