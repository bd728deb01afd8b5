/*
 * Decodes attachments and link embeds, and decides how an attachment is shown. The video tests
 * narrow step by step: isVideo, hasPoster, isInlineVideo, autoplays. Any kind excludes an
 * attachment from the image and video tests; isVoice and isVideoNote each look for one particular
 * kind.
 */
#include "records/attachment.h"

#include "records/decode.h"

namespace orvell {

namespace {

// Bad waveform data must not cost the whole message: it just draws no bars.
QByteArray decodeWaveform(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    // Decoding is strict, as the default would skip invalid characters and return wrong bytes.
    // "AQI=" gives the bytes 1 and 2, while "A*I=" gives none.
    const auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

} // namespace

Attachment Attachment::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Attachment a;
    a.id = field::text(o, "id");
    a.filename = field::text(o, "filename");
    a.contentType = field::text(o, "contentType");
    a.size = field::integer(o, "size");
    a.width = field::optionalInteger<int>(o, "width");
    a.height = field::optionalInteger<int>(o, "height");
    a.kind = field::optionalText(o, "kind");
    a.durationMs = field::optionalInteger<int>(o, "durationMs");
    a.waveform = decodeWaveform(o.value(QLatin1String("waveform")));
    a.asFile = field::flag(o, "asFile");
    return a;
}

bool Attachment::isImage() const
{
    // The width only has to be present; its value is not examined.
    return contentType.startsWith(QLatin1String("image/")) && width && !kind && !asFile;
}

bool Attachment::isVideo() const
{
    // asFile does not matter here, so a video sent as a file can still have a poster;
    // isInlineVideo rules it out.
    return contentType.startsWith(QLatin1String("video/")) && !kind;
}

bool Attachment::hasPoster() const
{
    return isVideo() && width && height && *width > 0 && *height > 0;
}

bool Attachment::isInlineVideo() const
{
    const bool playable = contentType == QLatin1String("video/mp4") ||
                          contentType == QLatin1String("video/quicktime") ||
                          contentType == QLatin1String("video/webm");
    // Both limits are inclusive, and a missing or zero duration rules inline play out.
    return hasPoster() && !asFile && playable && size <= kInlineVideoMaxBytes && durationMs &&
           *durationMs > 0 && *durationMs <= kInlineVideoMaxMs;
}

bool Attachment::autoplays() const
{
    // Both size limits apply, so the smaller one decides.
    return isInlineVideo() && size <= kAutoplayMaxBytes;
}

bool Attachment::isVoice() const
{
    // An empty optional compares unequal to any text, so no kind means false.
    return kind == QLatin1String("voice");
}

bool Attachment::isVideoNote() const
{
    return kind == QLatin1String("video");
}

Embed Embed::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Embed embed;
    embed.url = field::text(o, "url");
    embed.title = field::optionalText(o, "title");
    embed.description = field::optionalText(o, "description");
    embed.siteName = field::optionalText(o, "siteName");
    embed.image = field::optionalRecord<Attachment>(o, "image");
    return embed;
}

} // namespace orvell
