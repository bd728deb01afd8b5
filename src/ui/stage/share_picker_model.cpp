/*
 * Feeds the screen-share picker with capture sources and quality presets, and starts the share. A
 * new voice or kind leads to reload(), which blanks the list and starts the load() coroutine; its
 * answer goes through shown() and show() into the rows. m_rows is the working copy: selection and
 * thumbnail changes are made there first and then handed to the list whole with setRows().
 * m_generation ties an answer to the load that asked for it.
 */
#include "share_picker_model.h"

#include "detach.h"
#include "voice/voice_controller.h"

#include <QLoggingCategory>
#include <QPainter>

namespace orvell {

std::span<const RowRole<ShareSourceRow>> ShareSourceRow::roles()
{
    static constexpr RowRole<ShareSourceRow> table[]{
        {"sourceId", rowField<&ShareSourceRow::sourceId>},
        {"sourceName", rowField<&ShareSourceRow::name>},
        {"thumbnail", rowField<&ShareSourceRow::thumbnail>},
        {"hasThumbnail", rowField<&ShareSourceRow::hasThumbnail>},
        {"sourceSelected", rowField<&ShareSourceRow::selected>}};
    return table;
}

std::span<const RowRole<ShareQualityRow>> ShareQualityRow::roles()
{
    static constexpr RowRole<ShareQualityRow> table[]{
        {"qualityName", rowField<&ShareQualityRow::name>},
        {"qualityLabel", rowField<&ShareQualityRow::label>},
        {"qualityChosen", rowField<&ShareQualityRow::chosen>}};
    return table;
}

namespace sharepicker {

QList<media::CaptureSource> shown(const QList<media::CaptureSource> &sources)
{
    QList<media::CaptureSource> list;
    for (const media::CaptureSource &source : sources) {
        // Names made only of spaces count as nameless too.
        if (!source.name.trimmed().isEmpty())
            list.append(source);
    }
    return list;
}

QString hint(bool supports120Fps)
{
    return supports120Fps
               ? QStringLiteral("Для 120 к/с выбранный экран, кодировщик и сеть должны "
                                "поддерживать такую частоту.")
               : QStringLiteral("Режим 120 к/с появится, когда система обнаружит дисплей с "
                                "частотой от 120 Гц.");
}

QString qualityLabel(const ShareQuality &preset)
{
    return preset.title + QStringLiteral(" · ") + preset.detail;
}

} // namespace sharepicker

SharePickerModel::SharePickerModel(QObject *parent)
    : HandedListModel<ShareSourceRow>(parent)
    , m_quality(ShareQuality::byName(std::nullopt, false))
{
    showQualities();
}

bool SharePickerModel::fastDisplay() const
{
    VoiceController *controller = m_voice ? m_voice->controller() : nullptr;
    // Without a voice controller the answer comes from the system's displays, so the presets can
    // be listed before a voice view is set.
    return controller ? controller->supports120Fps() : supports120Fps(systemDisplays());
}

media::DesktopCapture *SharePickerModel::capture() const
{
    VoiceController *controller = m_voice ? m_voice->controller() : nullptr;
    return controller ? controller->desktopCapture() : nullptr;
}

QString SharePickerModel::hint() const
{
    return sharepicker::hint(fastDisplay());
}

void SharePickerModel::setVoice(VoiceView *voice)
{
    if (m_voice == voice)
        return;
    m_voice = voice;
    // Dropped before the new connection is made, so the previous capture's thumbnails no longer
    // reach this list. With no capture now, the picker simply stays unconnected.
    disconnect(m_thumbnails);
    if (media::DesktopCapture *source = capture())
        m_thumbnails = connect(source, &media::DesktopCapture::thumbnailChanged, this,
                               &SharePickerModel::patchThumbnail);
    VoiceController *controller = m_voice ? m_voice->controller() : nullptr;
    // The stored preset replaces whatever was chosen under the previous voice view; without a
    // controller it goes back to the default one.
    m_quality =
        controller ? controller->storedShareQuality() : ShareQuality::byName(std::nullopt, false);
    showQualities();
    emit qualityChanged();
    emit voiceChanged();
    reload();
}

void SharePickerModel::setKind(int kind)
{
    // Anything but 1 means screens, so a stray value from QML can't select an unknown kind.
    kind = kind == 1 ? 1 : 0;
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
    reload();
}

void SharePickerModel::reload()
{
    // Selection and keys go together with the rows: select() accepts an id by looking it up in
    // m_keys, so a leftover key would let a source no longer listed be chosen.
    m_rows.clear();
    m_keys.clear();
    m_selected.clear();
    m_error.clear();
    setRows(m_rows);
    // With no capture there is nothing to wait for, and the picker shows as empty rather than
    // loading.
    m_loading = capture() != nullptr;
    emit stateChanged();
    if (m_loading)
        detach(load(++m_generation), "share sources");
}

QCoro::Task<void> SharePickerModel::load(quint64 generation)
{
    // The picker can be destroyed while the coroutine is suspended, so members are touched after
    // the await only once this guard has been checked.
    QPointer<SharePickerModel> self(this);
    media::DesktopCapture *source = capture();
    QList<media::CaptureSource> sources;
    QString error;
    try {
        sources = co_await source->sources(m_kind == 1 ? media::CaptureKind::windows
                                                       : media::CaptureKind::screens,
                                           QSize(320, 180));
    } catch (const std::exception &failure) {
        // Only kept here; whether it may be shown is decided below, after the checks that the
        // picker still exists and this load is the current one.
        error = QString::fromUtf8(failure.what());
    }
    // A later load (the other kind chosen meanwhile) or a closed picker owns the result.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (!error.isEmpty())
        m_error = QStringLiteral("Не удалось получить список: ") + error;
    else
        show(sharepicker::shown(sources));
    emit stateChanged();
}

void SharePickerModel::show(const QList<media::CaptureSource> &sources)
{
    m_rows.clear();
    for (const media::CaptureSource &source : sources) {
        if (m_keys.contains(source.id))
            continue; // ids are unique; a repeat would break the list's keys
        // Numbers run from 1 in the order sources are first met. A skipped repeat uses none up, so
        // ids a, b, a, c get 1, 2 and 3 for a, b and c.
        const qint64 key = m_keys.size() + 1;
        m_keys.insert(source.id, key);
        m_rows.append({key, source.id, source.name, source.thumbnail, !source.thumbnail.isNull(),
                       false, source.size});
    }
    // The first source is preselected, so sharing can start without a click; an empty list leaves
    // nothing selected and canStart() false.
    m_selected = m_rows.isEmpty() ? QString() : m_rows.first().sourceId;
    refreshRows();
}

void SharePickerModel::refreshRows()
{
    // The flag is worked out anew for each row, which clears the old choice and sets the new one
    // in a single pass.
    for (ShareSourceRow &row : m_rows)
        row.selected = row.sourceId == m_selected;
    setRows(m_rows);
}

void SharePickerModel::patchThumbnail(const QString &sourceId, const QImage &thumbnail)
{
    for (ShareSourceRow &row : m_rows) {
        // A thumbnail for a source not in the list, such as a late one for the other kind, matches
        // no row and is dropped.
        if (row.sourceId == sourceId) {
            row.thumbnail = thumbnail;
            row.hasThumbnail = !thumbnail.isNull();
            setRows(m_rows);
            return;
        }
    }
}

void SharePickerModel::select(const QString &sourceId)
{
    if (sourceId == m_selected || !m_keys.contains(sourceId))
        return;
    m_selected = sourceId;
    refreshRows();
    emit stateChanged();
}

void SharePickerModel::chooseQuality(const QString &name)
{
    for (const ShareQuality &preset : ShareQuality::available(fastDisplay())) {
        // The name is looked up among the presets offered for this display, so one that isn't
        // offered changes nothing, and neither does the preset already chosen.
        if (preset.name == name && !(preset == m_quality)) {
            m_quality = preset;
            showQualities();
            emit qualityChanged();
        }
    }
}

void SharePickerModel::showQualities()
{
    QList<ShareQualityRow> rows;
    const QList<ShareQuality> presets = ShareQuality::available(fastDisplay());
    // Keys are positions counted from 1, and the chosen mark goes by name alone.
    for (qsizetype i = 0; i < presets.size(); ++i)
        rows.append({i + 1, presets[i].name, sharepicker::qualityLabel(presets[i]),
                     presets[i].name == m_quality.name});
    m_qualities.setRows(rows);
}

bool SharePickerModel::start(const QString &sourceId)
{
    if (!sourceId.isEmpty())
        select(sourceId);
    VoiceController *controller = m_voice ? m_voice->controller() : nullptr;
    if (m_selected.isEmpty() || !controller)
        return false;
    // The rows carry the size reported with each source; it goes to the controller along with the
    // id.
    QSize size;
    for (const ShareSourceRow &row : std::as_const(m_rows)) {
        if (row.sourceId == m_selected)
            size = row.size;
    }
    detach(controller->startScreenShare(m_selected, m_quality, size), "start screen share");
    // True means the share was asked for. It runs on as a detached task, so its outcome isn't
    // known here.
    return true;
}

ShareThumbnail::ShareThumbnail(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

void ShareThumbnail::setImage(const QImage &image)
{
    m_image = image;
    emit imageChanged();
    update();
}

void ShareThumbnail::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Scales to fit and centres what is left: a 320x180 image in a 200x200 item becomes 200x112.5,
    // drawn 43.75 below the top edge.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace orvell
