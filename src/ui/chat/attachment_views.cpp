/*
 * Exposes the attachment rules to views that handle attachments as variant maps, and loads the
 * file behind one attachment. AttachmentViews rebuilds Attachment values from the maps, calls the
 * matching rule and packs the answer into variants again; downloads go through the shared
 * Downloads instance, whose signals it passes on. MediaSource is a small state machine: a change
 * of its inputs runs update(), which either resets it or starts fetch(), and a serial number
 * decides whether a finished fetch may still store its result.
 */
#include "attachment_views.h"

#include "api/api_exception.h"
#include "attachment_rules.h"
#include "chat_format.h"
#include "detach.h"
#include "downloads.h"
#include "files/media_cache.h"
#include "state/app_state.h"

#include <QColor>
#include <QUrl>

namespace orvell {

// Missing dimensions and durations are written as 0 and a missing kind as an empty string, which
// attachmentFromMap() turns back into missing values. The entries from "image" on, as well as
// "hasPoster" and "media", are computed for the views and are not read back. A new stored field
// has to be added to both functions, or it is lost on the way through a view.
QVariantMap attachmentMap(const Attachment &attachment)
{
    return {{QStringLiteral("id"), attachment.id},
            {QStringLiteral("filename"), attachment.filename},
            {QStringLiteral("contentType"), attachment.contentType},
            {QStringLiteral("size"), attachment.size},
            {QStringLiteral("width"), attachment.width.value_or(0)},
            {QStringLiteral("height"), attachment.height.value_or(0)},
            {QStringLiteral("kind"), attachment.kind.value_or(QString())},
            {QStringLiteral("durationMs"), attachment.durationMs.value_or(0)},
            {QStringLiteral("waveform"), QString::fromLatin1(attachment.waveform.toBase64())},
            {QStringLiteral("asFile"), attachment.asFile},
            {QStringLiteral("image"), attachment.isImage()},
            {QStringLiteral("video"), attachment.isVideo()},
            {QStringLiteral("hasPoster"), attachment.hasPoster()},
            {QStringLiteral("inlineVideo"), attachment.isInlineVideo()},
            {QStringLiteral("autoplays"), attachment.autoplays()},
            {QStringLiteral("media"), attachments::isMedia(attachment)}};
}

Attachment attachmentFromMap(const QVariantMap &map)
{
    Attachment attachment;
    attachment.id = map.value(QStringLiteral("id")).toString();
    attachment.filename = map.value(QStringLiteral("filename")).toString();
    attachment.contentType = map.value(QStringLiteral("contentType")).toString();
    attachment.size = map.value(QStringLiteral("size")).toLongLong();
    // Zero, negative and unreadable numbers all count as missing, so a width of 0 makes
    // singlePreviewSize() use its default of 400 instead of a real width of 0.
    const auto positive = [&](const char *key) -> std::optional<int> {
        const int value = map.value(QLatin1String(key)).toInt();
        return value > 0 ? std::optional(value) : std::nullopt;
    };
    attachment.width = positive("width");
    attachment.height = positive("height");
    attachment.durationMs = positive("durationMs");
    const QString kind = map.value(QStringLiteral("kind")).toString();
    if (!kind.isEmpty())
        attachment.kind = kind;
    attachment.asFile = map.value(QStringLiteral("asFile")).toBool();
    // The map carries it as base64, as the views read it.
    attachment.waveform =
        QByteArray::fromBase64(map.value(QStringLiteral("waveform")).toString().toLatin1());
    return attachment;
}

namespace {

// Order and length are kept, so an index into the converted list also fits the list the view
// passed in.
QList<Attachment> fromList(const QVariantList &list)
{
    QList<Attachment> out;
    out.reserve(list.size());
    for (const QVariant &entry : list)
        out.append(attachmentFromMap(entry.toMap()));
    return out;
}

QVariantList toList(const QList<Attachment> &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const Attachment &attachment : list)
        out.append(attachmentMap(attachment));
    return out;
}

} // namespace

AttachmentViews::AttachmentViews(QObject *parent)
    : QObject(parent)
{
    // Downloads is shared, so each AttachmentViews object relays the same changes, whichever of
    // them started the save.
    connect(&Downloads::instance(), &Downloads::changed, this, &AttachmentViews::activeChanged);
    connect(&Downloads::instance(), &Downloads::finished, this, &AttachmentViews::finished);
}

QVariantMap AttachmentViews::split(const QVariantList &list) const
{
    const attachments::Split parts = attachments::split(fromList(list));
    return {{QStringLiteral("media"), toList(parts.media)},
            {QStringLiteral("others"), toList(parts.others)}};
}

QSizeF AttachmentViews::previewSize(const QVariantMap &attachment, double available) const
{
    return attachments::singlePreviewSize(attachmentFromMap(attachment), available);
}

QVariantMap AttachmentViews::album(const QVariantList &media, double available) const
{
    // Each tile's "index" is a position in `media` as passed in. Beyond ten items there are still
    // ten tiles, so a view should go through the tiles and not through its own list.
    const QList<attachments::TileRect> tiles = attachments::albumLayout(fromList(media), available);
    QVariantList out;
    out.reserve(tiles.size());
    for (const attachments::TileRect &tile : tiles)
        out.append(QVariantMap{{QStringLiteral("index"), tile.index},
                               {QStringLiteral("x"), tile.rect.x()},
                               {QStringLiteral("y"), tile.rect.y()},
                               {QStringLiteral("width"), tile.rect.width()},
                               {QStringLiteral("height"), tile.rect.height()}});
    return {{QStringLiteral("width"), attachments::albumWidth(available)},
            {QStringLiteral("height"), attachments::albumHeight(tiles)},
            {QStringLiteral("tiles"), out}};
}

QString AttachmentViews::extension(const QString &fileName) const
{
    return attachments::extensionOf(fileName);
}

QColor AttachmentViews::typeColor(const QVariantMap &attachment, const QColor &accent) const
{
    const Attachment file = attachmentFromMap(attachment);
    // The extension is derived here with the same four-letter cut as on the card, so colour and
    // label agree.
    return attachments::fileTypeColor(attachments::extensionOf(file.filename), file.contentType,
                                      accent);
}

QString AttachmentViews::details(const QVariantMap &attachment) const
{
    return attachments::detailsLine(attachmentFromMap(attachment));
}

QString AttachmentViews::progressText(const QVariantMap &attachment, double progress) const
{
    return attachments::progressLine(attachmentFromMap(attachment), progress);
}

QString AttachmentViews::viewerInfo(const QVariantMap &attachment) const
{
    return attachments::viewerInfo(attachmentFromMap(attachment));
}

QString AttachmentViews::viewerPosition(int index, int count) const
{
    return attachments::viewerPosition(index, count);
}

QString AttachmentViews::saveName(const QString &fileName) const
{
    return attachments::suggestedSaveName(fileName);
}

QString AttachmentViews::duration(double ms) const
{
    // The fraction of a millisecond is cut off, not rounded: 1500.9 becomes 1500.
    return formatDuration(static_cast<qint64>(ms));
}

QVariantMap AttachmentViews::active() const
{
    return Downloads::instance().active();
}

void AttachmentViews::save(AppState *state, const QVariantMap &attachment, const QUrl &target)
{
    // Without a state there is no API to download with, and a target that is not a local file has
    // no path to write to; both cases end quietly, with no signal from here.
    if (!state || !target.isLocalFile())
        return;
    detach(discard(Downloads::instance().save(state->api(), attachmentFromMap(attachment),
                                              target.toLocalFile())),
           "save attachment");
}

MediaSource::MediaSource(QObject *parent)
    : QObject(parent)
{
    connect(this, &MediaSource::inputsChanged, this, &MediaSource::update);
}

void MediaSource::update()
{
    const QString id = m_attachment.value(QStringLiteral("id")).toString();
    // Nothing to load: the new serial makes a fetch that is still running drop its result when it
    // ends. The signal is sent only if something was loading or shown, so repeated changes while
    // idle stay silent.
    if (!m_active || !m_state || id.isEmpty()) {
        ++m_serial;
        if (m_loading || !m_url.isEmpty() || !m_error.isEmpty()) {
            m_loading = false;
            m_url.clear();
            m_error.clear();
            emit urlChanged();
        }
        return;
    }
    // A load in progress or a finished one is left alone, so further input changes do not start a
    // second fetch. After a failure both conditions are false, so the next input change tries
    // again.
    if (m_loading || !m_url.isEmpty())
        return;
    // The serial and the loading state are set before fetch() is called, because a coroutine whose
    // file is already there may finish inside that call; setting them afterwards would overwrite
    // its result.
    const int serial = ++m_serial;
    m_loading = true;
    m_error.clear();
    emit urlChanged();
    detach(fetch(this, MediaCache::file(m_state->api(), attachmentFromMap(m_attachment)), serial),
           "media file");
}

// The object may be destroyed during the wait, so it is reached through a QPointer, and the
// outcome stays in local variables until the check after the wait.
QCoro::Task<void> MediaSource::fetch(QPointer<MediaSource> self, QCoro::Task<QString> fetching,
                                     int serial)
{
    QString path;
    QString error;
    // Both kinds of failure become text instead of leaving the coroutine, so the code below still
    // runs and ends the loading state.
    try {
        path = co_await std::move(fetching);
    } catch (const ApiException &failure) {
        error = failure.message();
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    // The pointer is tested before the serial is read through it. Say a load starts with serial 1,
    // the source is switched off (2) and on again (3): the first result still carries 1 and is
    // dropped, and only the one with 3 is stored.
    if (!self || self->m_serial != serial)
        co_return;
    // All three fields are set before the one signal, so a listener sees a consistent state: a
    // file with no error, or an empty URL with the error text.
    self->m_loading = false;
    self->m_url = path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    self->m_error = error;
    emit self->urlChanged();
}

} // namespace orvell
