/*
 * Takes uploads, serves the stored files back and, when a folder is given, offers its files for
 * download. An upload is checked against the limit for its purpose, then measured or re-encoded,
 * and only then stored, so the recorded size, type and dimensions describe the bytes that were
 * kept. Downloads of stored files can ask for a narrower picture or a video poster; those replies
 * are built on first request and kept in a cache that lives as long as the route. The WAV and MP4
 * helpers read container structure only and give an empty result when they cannot tell.
 */
#include "dev_downloads.h"
#include "dev_media.h"
#include "dev_server.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QtEndian>
#include <algorithm>
#include <memory>

namespace devserver {

namespace {

constexpr int kEmojiEdge = 128;
constexpr int kStickerEdge = 320;
constexpr int kSquareEdge = 256;
// Animated emoji and stickers are stored as uploaded, not shrunk, so they get byte caps of their
// own below the general picture limit.
constexpr qint64 kAnimatedEmojiBytes = 512 * 1024;
constexpr qint64 kAnimatedStickerBytes = 1024 * 1024;
constexpr qint64 kPictureBytes = 30 * 1024 * 1024;
// The soundboard lets users pick files of up to 4 MiB, so the service takes that much.
constexpr qint64 kSoundBytes = 4 * 1024 * 1024;
// Wider requests are clamped to this, so w=5000 and w=9000 share one cache entry.
constexpr int kLargestScaledWidth = 4096;
constexpr size_t kScaledCacheSize = 512;

// The accepted values of "purpose". One added here without a branch of its own is treated as a
// picture: uploadTooLarge applies the picture limit and the upload route crops it to a square.
const QStringList kPurposes{"message", "voice_note", "video_note", "emoji",
                            "sticker", "sound",      "avatar",     "guild_icon"};

const QString kNotFound = QStringLiteral("Файл не найден");
const QString kNotPicture = QStringLiteral("Нужна картинка: PNG, JPG, WebP или GIF");

// The name as the client may show it: its last path segment, without control characters.
QString cleanFilename(const QString &raw)
{
    // Both separators are cut, since a client on Windows may send backslashes. Control characters
    // go before the trim and the checks below, so a name made only of them ends up as "file".
    QString name = raw.section(u'/', -1).section(u'\\', -1);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("file");
    // The suffix survives the cut, because the type is later guessed partly from the name. A
    // 300-character name ending in .png keeps its first 196 characters and becomes exactly 200
    // long.
    if (name.size() > 200) {
        const QString suffix = QFileInfo(name).suffix().left(16);
        name = name.left(200 - suffix.size() - 1) + u'.' + suffix;
    }
    return name;
}

QString withSuffix(const QString &filename, const QString &suffix)
{
    // Only the last suffix is replaced: "a.b.jpg" becomes "a.b.png". A name such as ".jpg" has no
    // base and becomes "image.png".
    const QString base = QFileInfo(filename).completeBaseName();
    return (base.isEmpty() ? QStringLiteral("image") : base) + u'.' + suffix;
}

// A PCM WAV file tells its length in its header.
std::optional<int> wavDurationMs(const QByteArray &bytes)
{
    // 44 bytes is the header of the plainest PCM WAV: 12 for RIFF/WAVE, 24 for "fmt " and 8 to
    // open "data".
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    qsizetype pos = 12;
    quint32 byteRate = 0;
    // Walks the chunks, each an id of 4 bytes, a little-endian size of 4 and then the content. The
    // condition guarantees that the id and size can be read.
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        // The byte rate sits 8 bytes into the chunk's content, thus 16 from its start, and takes 4
        // bytes, hence the check for 20.
        if (id == "fmt " && pos + 20 <= bytes.size())
            byteRate = qFromLittleEndian<quint32>(bytes.constData() + pos + 16);
        if (id == "data") {
            if (byteRate == 0)
                return std::nullopt;
            // The header may claim more than the file holds, as when a recording was cut short, so
            // the smaller figure counts.
            const qint64 available = std::min<qint64>(size, bytes.size() - pos - 8);
            // For example, 88200 bytes at 176400 bytes a second make 500 ms. Multiplying first
            // keeps the fraction of a second that integer division would drop.
            return int(available * 1000 / byteRate);
        }
        // RIFF pads chunks to an even length without counting the pad byte: a size of 5 moves on
        // by 14. Without this, the next id would be read one byte early.
        pos += 8 + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}

constexpr int kWaveformBars = 48;

// Bar heights 0 … 255 from one loudness figure per slice, the loudest slice at full height.
QByteArray barsFrom(const QList<quint32> &loudness)
{
    if (loudness.isEmpty())
        return {};
    QByteArray bars;
    // At least 1, so that complete silence gives bars of 0 instead of a division by zero. Loudness
    // of 10, 40 and 20 gives bars of 63, 255 and 127.
    const quint32 top = std::max<quint32>(1, *std::max_element(loudness.begin(), loudness.end()));
    // A short note gets fewer bars, one per figure, which also means that no slice below is empty.
    const qsizetype count = std::min<qsizetype>(kWaveformBars, loudness.size());
    for (qsizetype bar = 0; bar < count; ++bar) {
        quint32 peak = 0;
        // Slice bounds come from the bar number, not from a fixed step, so rounding loses nothing
        // at the end. With 100 figures and 48 bars, bar 0 takes figures 0 and 1, and bar 47 takes
        // 97 to 99.
        for (qsizetype i = loudness.size() * bar / count; i < loudness.size() * (bar + 1) / count;
             ++i)
            peak = std::max(peak, loudness[i]);
        bars.append(char(quint64(peak) * 255 / top));
    }
    return bars;
}

// A 16-bit PCM WAV note: the loudest sample of the first channel in each slice.
QByteArray wavWaveform(const QByteArray &bytes)
{
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    qsizetype pos = 12;
    quint16 format = 0;
    quint16 bits = 0;
    quint16 frameBytes = 0;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        // All three fields must lie within the file, up to 24 bytes from the chunk's start;
        // otherwise they stay 0 and the format check below gives up.
        if (id == "fmt " && pos + 24 <= bytes.size()) {
            format = qFromLittleEndian<quint16>(bytes.constData() + pos + 8);
            frameBytes = qFromLittleEndian<quint16>(bytes.constData() + pos + 20);
            bits = qFromLittleEndian<quint16>(bytes.constData() + pos + 22);
        }
        if (id == "data") {
            // Format 1 is plain PCM. A frame is one sample for every channel, so it needs at least
            // 2 bytes; this also rules out dividing by zero below.
            if (format != 1 || bits != 16 || frameBytes < 2)
                return {};
            const qint64 available = std::min<qint64>(size, bytes.size() - pos - 8);
            // Whole frames only; a partial one at the end is ignored.
            const qint64 frames = available / frameBytes;
            const char *data = bytes.constData() + pos + 8;
            QList<quint32> peaks(std::min<qint64>(frames, kWaveformBars));
            // With no frames the list is empty and barsFrom returns nothing, which the upload
            // route takes as not measured.
            for (qint64 i = 0; i < frames && !peaks.isEmpty(); ++i) {
                const int sample = qFromLittleEndian<qint16>(data + i * frameBytes);
                // Spreads the frames evenly over the peaks: of 96000 frames and 48 peaks, frame
                // 50000 falls into peak 25. The index stays below peaks.size() because i is below
                // frames.
                quint32 &peak = peaks[qsizetype(i * peaks.size() / frames)];
                // The sample was widened to int above, because the magnitude of -32768 does not
                // fit in 16 bits.
                peak = std::max(peak, quint32(std::abs(sample)));
            }
            return barsFrom(peaks);
        }
        pos += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

// The first direct child of that type. It does not search deeper, so callers go down one level at
// a time.
std::optional<Mp4Box> mp4Child(const QByteArray &bytes, const Mp4Box &parent, const char *type)
{
    for (const Mp4Box &box : mp4Boxes(bytes, parent.payload, parent.end)) {
        if (box.type == type)
            return box;
    }
    return std::nullopt;
}

// An MP4 (AAC) note, without decoding it: the sizes of the sound track's encoded frames, from
// its sample table. Quiet stretches encode small, loud ones large, which is shape enough for
// bars; a service with an AAC decoder would measure the samples instead.
QByteArray mp4Waveform(const QByteArray &bytes)
{
    // A made-up box spanning the whole file, so that top-level boxes can be searched like any
    // others.
    const Mp4Box file{{}, 0, bytes.size()};
    const auto moov = mp4Child(bytes, file, "moov");
    if (!moov)
        return {};
    for (const Mp4Box &trak : mp4Boxes(bytes, moov->payload, moov->end)) {
        if (trak.type != "trak")
            continue;
        const auto mdia = mp4Child(bytes, trak, "mdia");
        const auto hdlr = mdia ? mp4Child(bytes, *mdia, "hdlr") : std::nullopt;
        // The handler type follows 8 bytes of other fields, and "soun" marks a sound track. Other
        // tracks, such as the picture of a video, are skipped.
        if (!hdlr || hdlr->end - hdlr->payload < 12 || bytes.mid(hdlr->payload + 8, 4) != "soun")
            continue;
        const auto minf = mp4Child(bytes, *mdia, "minf");
        const auto stbl = minf ? mp4Child(bytes, *minf, "stbl") : std::nullopt;
        const auto stsz = stbl ? mp4Child(bytes, *stbl, "stsz") : std::nullopt;
        // The first sound track decides: if its table is missing or too short, later tracks are
        // not tried.
        if (!stsz || stsz->end - stsz->payload < 12)
            return {};
        const char *table = bytes.constData() + stsz->payload;
        if (qFromBigEndian<quint32>(table + 4) != 0)
            return {}; // every frame the same size: nothing to tell
        // The count in the file is capped by the entries that fit in the box, 4 bytes each after
        // 12 bytes of fields. A table claiming 1000 frames with room for 10 is read for 10.
        const qint64 count = std::min<qint64>(qFromBigEndian<quint32>(table + 8),
                                              (stsz->end - stsz->payload - 12) / 4);
        QList<quint32> sizes;
        sizes.reserve(qsizetype(count));
        for (qint64 i = 0; i < count; ++i)
            sizes.append(qFromBigEndian<quint32>(table + 12 + 4 * i));
        return barsFrom(sizes);
    }
    return {};
}

// Fills in what the service can tell about an ordinary file or a note.
void describeMedia(Attachment &a, const QByteArray &bytes)
{
    // Pictures end here whether or not their size could be read; duration is not looked for.
    if (a.contentType.startsWith(QLatin1String("image/"))) {
        if (const auto size = imageSize(bytes)) {
            a.width = size->width();
            a.height = size->height();
        }
        return;
    }
    if (const auto video = probeMp4(bytes)) {
        if (video->durationMs > 0)
            a.durationMs = video->durationMs;
        // An audio file may carry a picture track, whose size is not recorded. A video note counts
        // through its kind even if its content type was not recognised as video, so kind must be
        // set before this call.
        if (video->width > 0 && (a.contentType.startsWith(QLatin1String("video/")) ||
                                 a.kind == QLatin1String("video"))) {
            a.width = video->width;
            a.height = video->height;
        }
    } else if (const auto ms = wavDurationMs(bytes)) {
        // Tried only when the MP4 probe finds nothing.
        a.durationMs = *ms;
    }
}

// Emoji and stickers: a still picture is shrunk into a PNG, an animated one kept under a cap.
void preparePicture(Attachment &a, QByteArray &bytes, int edge, qint64 animatedCap,
                    const QString &tooBig)
{
    // Works on both arguments in place: for a still picture, bytes is replaced by the PNG, and
    // name, type and dimensions are changed to match.
    const auto decoded = decodeImage(bytes);
    if (!decoded)
        throw HttpError{400, kNotPicture, {}};
    // Shrinking would keep a single frame, so an animation is left as it is and only checked
    // against its cap. Its type comes from the decoded format, not from the file name.
    if (decoded->animated) {
        if (bytes.size() > animatedCap)
            throw HttpError{413, tooBig, {}};
        a.contentType = QStringLiteral("image/") + QString::fromLatin1(decoded->format);
        a.width = decoded->image.width();
        a.height = decoded->image.height();
        return;
    }
    const QImage image = fitWithin(decoded->image, edge);
    bytes = pngBytes(image);
    a.filename = withSuffix(a.filename, QStringLiteral("png"));
    a.contentType = QStringLiteral("image/png");
    a.width = image.width();
    a.height = image.height();
}

// Avatars and guild icons always become a still PNG. Unlike preparePicture, this does not look at
// the animated flag, so an animated GIF ends up as one picture.
void prepareSquare(Attachment &a, QByteArray &bytes)
{
    const auto decoded = decodeImage(bytes);
    if (!decoded)
        throw HttpError{400, kNotPicture, {}};
    const QImage image = centredSquare(decoded->image, kSquareEdge);
    bytes = pngBytes(image);
    a.filename = withSuffix(a.filename, QStringLiteral("png"));
    a.contentType = QStringLiteral("image/png");
    a.width = image.width();
    a.height = image.height();
}

// Video types pass because containers such as MP4 and OGG can hold sound alone and may be
// recognised as video. The upload route then drops any dimensions.
bool isSound(const QString &contentType)
{
    return contentType.startsWith(QLatin1String("audio/")) ||
           contentType.startsWith(QLatin1String("video/")) ||
           contentType == QLatin1String("application/ogg");
}

HttpReply fileReply(const QByteArray &bytes, const QString &contentType)
{
    HttpReply reply;
    reply.body = bytes;
    reply.contentType = contentType.toUtf8();
    return reply;
}

// Finished replies for scaled pictures and posters. Width 0 is free to mean the poster because the
// file route refuses w=0. Entries are not refreshed, so they hold only as long as the bytes under
// a file id stay the same.
struct ScaledCache {
    std::map<std::pair<QString, int>, HttpReply> replies; // (file id, width or 0 for the poster)

    void put(const std::pair<QString, int> &key, const HttpReply &reply)
    {
        // When full, everything is dropped at once rather than the oldest entry; the replies are
        // simply built again when asked for.
        if (replies.size() >= kScaledCacheSize)
            replies.clear();
        replies[key] = reply;
    }
};

} // namespace

// Gives the error instead of throwing it, so it can be asked about a declared length as well as
// about real bytes. A purpose it does not know passes without a limit; the upload route refuses
// that one itself.
std::optional<HttpError> uploadTooLarge(const DevServer &server, const QString &purpose,
                                        qint64 bytes)
{
    if (purpose == QLatin1String("message") || purpose == QLatin1String("voice_note") ||
        purpose == QLatin1String("video_note")) {
        if (bytes > server.messageUploadLimit())
            return HttpError{413, QStringLiteral("Файл больше 500 МБ"),
                             QStringLiteral("too_large")};
    } else if (purpose == QLatin1String("sound")) {
        if (bytes > kSoundBytes)
            return HttpError{413, QStringLiteral("Файл должен быть меньше 4 МБ"), {}};
    } else if (kPurposes.contains(purpose)) {
        if (bytes > kPictureBytes)
            return HttpError{413, QStringLiteral("Картинка должна быть меньше 30 МБ"), {}};
    }
    return std::nullopt;
}

void addFileRoutes(DevServer &server)
{
    Store &store = server.store();
    Router &router = server.router();
    // Shared ownership, because the handler outlives this function and is stored as a copyable
    // object; copies of it then use the same cache.
    auto cache = std::make_shared<ScaledCache>();

    // Multipart with one "file" part; "purpose" says what the file is for.
    router.add("POST", "/api/uploads", [&server, &store](Call &call) {
        // A request without a purpose is an ordinary message attachment.
        const QString purpose = call.hasQuery(QStringLiteral("purpose"))
                                    ? call.queryValue(QStringLiteral("purpose"))
                                    : QStringLiteral("message");
        if (!kPurposes.contains(purpose))
            throw HttpError{400, QStringLiteral("Неизвестное назначение файла"), {}};
        const auto parts = parseMultipart(call.body, call.header("content-type"));
        if (!parts)
            throw HttpError{400, QStringLiteral("Некорректный запрос"), {}};
        const MultipartPart *part = nullptr;
        for (const MultipartPart &candidate : *parts) {
            // The first part named "file" with a filename wins; a plain form field of that name
            // has none and is skipped.
            if (candidate.name == "file" && !candidate.filename.isEmpty()) {
                part = &candidate;
                break;
            }
        }
        if (!part)
            throw HttpError{400, QStringLiteral("Файл не передан"), {}};

        QByteArray bytes = part->body;
        Attachment a;
        a.filename = cleanFilename(part->filename);
        // Guessed from the cleaned name and the content; the type the client declared for the part
        // is not used.
        a.contentType = QMimeDatabase().mimeTypeForFileNameAndData(a.filename, bytes).name();
        // The declared length was checked before the body was read; this is the file itself.
        if (auto tooLarge = uploadTooLarge(server, purpose, bytes.size()))
            throw *tooLarge;

        if (purpose == QLatin1String("message") || purpose == QLatin1String("voice_note") ||
            purpose == QLatin1String("video_note")) {
            if (purpose == QLatin1String("voice_note")) {
                a.kind = QStringLiteral("voice");
                a.waveform = wavWaveform(bytes);
                // An empty waveform means the bytes were not a readable WAV. A silent WAV yields
                // bars of 0, which is not empty, so it does not get here.
                if (a.waveform.isEmpty())
                    a.waveform = mp4Waveform(bytes);
            } else if (purpose == QLatin1String("video_note")) {
                a.kind = QStringLiteral("video");
            }
            describeMedia(a, bytes);
        } else if (purpose == QLatin1String("sound")) {
            if (!isSound(a.contentType))
                throw HttpError{
                    400, QStringLiteral("Нужен звуковой файл: MP3, WAV, OGG или M4A"), {}};
            describeMedia(a, bytes);
            // A sound inside a video container could have picked up a width and height.
            a.width.reset();
            a.height.reset();
        } else {
            if (purpose == QLatin1String("emoji"))
                preparePicture(a, bytes, kEmojiEdge, kAnimatedEmojiBytes,
                               QStringLiteral("Анимированный эмодзи должен быть меньше 512 КБ"));
            else if (purpose == QLatin1String("sticker"))
                preparePicture(a, bytes, kStickerEdge, kAnimatedStickerBytes,
                               QStringLiteral("Анимированный стикер должен быть меньше 1 МБ"));
            else
                prepareSquare(a, bytes);
        }

        // Taken only now, as the picture branches may have replaced the bytes with a smaller PNG.
        a.size = bytes.size();
        a.id = store.storeFile(bytes, a.filename, a.contentType);
        // Remembers purpose and uploader beside the attachment. The poster request below reads its
        // dimensions and kind from this record.
        store.uploads[a.id] = Upload{a, purpose, call.userId};
        return jsonReply(store.attachmentJson(a));
    });

    // The stored bytes; "?w=" a picture scaled down to that width, "?poster=1" a video's poster.
    router.add("GET", "/api/files/{}", [&store, cache](Call &call) {
        const QString id = call.args.value(0);
        // Anything not shaped like a file id is treated as not found, without a lookup.
        const auto it = Store::isFileId(id) ? store.files.find(id) : store.files.end();
        if (it == store.files.end())
            throw HttpError{404, kNotFound, {}};
        const StoredFile &file = it->second;

        // The poster is checked before the width, so it wins when both are asked for; "poster=0"
        // counts as not asking.
        if (call.hasQuery(QStringLiteral("poster")) &&
            call.queryValue(QStringLiteral("poster")) != QLatin1String("0")) {
            const auto upload = store.uploads.find(id);
            std::optional<int> width;
            std::optional<int> height;
            bool video = file.contentType.startsWith(QLatin1String("video/"));
            // Prefers what was recorded at upload, which also knows a video note by its kind. Only
            // a file without an upload record is probed again.
            if (upload != store.uploads.end()) {
                width = upload->second.attachment.width;
                height = upload->second.attachment.height;
                video = video || upload->second.attachment.kind == QLatin1String("video");
            } else if (const auto probed = probeMp4(file.bytes); probed && probed->width > 0) {
                width = probed->width;
                height = probed->height;
            }
            if (!video || !width || !height || *width <= 0 || *height <= 0)
                throw HttpError{404, QStringLiteral("У файла нет обложки"), {}};
            const auto key = std::make_pair(id, 0);
            if (const auto hit = cache->replies.find(key); hit != cache->replies.end())
                return hit->second;
            // The poster is a placeholder of the video's size, not a frame from it; nothing here
            // decodes video.
            const HttpReply reply = fileReply(pngBytes(posterPlaceholder(*width, *height)),
                                              QStringLiteral("image/png"));
            cache->put(key, reply);
            return reply;
        }

        if (call.hasQuery(QStringLiteral("w"))) {
            bool ok = false;
            const int wanted = call.queryValue(QStringLiteral("w")).toInt(&ok);
            if (!ok || wanted <= 0)
                throw HttpError{400, QStringLiteral("Некорректная ширина"), {}};
            // Width means nothing for other types, so they come back whole and are not cached.
            if (!file.contentType.startsWith(QLatin1String("image/")))
                return fileReply(file.bytes, file.contentType);
            const int width = std::min(wanted, kLargestScaledWidth);
            const auto key = std::make_pair(id, width);
            if (const auto hit = cache->replies.find(key); hit != cache->replies.end())
                return hit->second;
            const auto decoded = decodeImage(file.bytes);
            // An animation would lose its frames, and nothing is ever scaled up.
            HttpReply reply = fileReply(file.bytes, file.contentType);
            // A picture 1000 wide asked for at 400 is scaled; asked for at 2000, or if it cannot
            // be decoded, it is returned as stored. That answer is cached too, which saves
            // decoding it again.
            if (decoded && !decoded->animated && decoded->image.width() > width) {
                const QImage scaled = decoded->image.scaledToWidth(width, Qt::SmoothTransformation);
                // Photographs stay JPEG, as PNG would make them far larger. Other formats become
                // PNG, which keeps transparency.
                if (decoded->format == "jpeg") {
                    QByteArray jpeg;
                    QBuffer buffer(&jpeg);
                    buffer.open(QIODevice::WriteOnly);
                    scaled.save(&buffer, "JPEG", 85);
                    reply = fileReply(jpeg, QStringLiteral("image/jpeg"));
                } else {
                    reply = fileReply(pngBytes(scaled), QStringLiteral("image/png"));
                }
            }
            cache->put(key, reply);
            return reply;
        }
        return fileReply(file.bytes, file.contentType);
    });
}

bool isServableName(const QString &name)
{
    // Hidden files stay hidden; separators, drive and query marks never name a file in the folder.
    if (name.isEmpty() || name.startsWith(u'.') || name.size() > 255)
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'/' || c == u'\\' || c == u':' || c == u'?' || c == u'#' ||
               c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
}

void addDownloadRoutes(DevServer &server, const QString &folder)
{
    if (folder.isEmpty())
        return;
    // Resolved once, when the route is added. If the folder does not exist at that moment the path
    // is empty and every request gets 404, even if the folder appears later.
    const QString root = QDir(folder).canonicalPath();
    server.router().add(
        "GET", QStringLiteral("/download/{}"),
        [root](Call &call) {
            const QString name = call.args.value(0);
            const QString notFound = QStringLiteral("Файл не найден");
            // An unsuitable name, a missing file and one that cannot be opened all give the same
            // 404.
            if (root.isEmpty() || !isServableName(name))
                throw HttpError{404, notFound, {}};
            // A link inside the folder may point anywhere: what is served must live in it.
            const QFileInfo info(QDir(root).filePath(name));
            // canonicalFilePath resolves links, so a link gives a different path and is refused,
            // even one that points to another file in the folder.
            if (!info.isFile() || info.canonicalFilePath() != QDir(root).filePath(name))
                throw HttpError{404, notFound, {}};
            QFile file(info.canonicalFilePath());
            if (!file.open(QIODevice::ReadOnly))
                throw HttpError{404, notFound, {}};
            HttpReply reply;
            reply.body = file.readAll();
            // A manifest can change under the same name, so no-cache makes clients check with the
            // server before reusing a copy. Other files are sent as plain bytes whatever their
            // type.
            const bool manifest = name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
            reply.contentType = manifest ? "application/json" : "application/octet-stream";
            if (manifest)
                reply.headers.append(
                    qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
            return reply;
        },
        Router::Access::Public);
}

} // namespace devserver
