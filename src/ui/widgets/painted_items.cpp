/*
 * Paints the custom items the views are built from. In AuthImage, a new file, width hint, poster
 * flag or size leads to fetch(), which returns when the URL is unchanged, otherwise cancels the
 * running request, looks in ImageCache and only then starts load(). Stills and movie frames alike
 * end in setImage(), and paint() draws whatever m_image holds. LocalImage shares the scaling and
 * clipping of paintImage(), while SvgIcon and ShimmerBlock paint straight from their properties.
 */
#include "painted_items.h"

#include "api/api_client.h"
#include "detach.h"
#include "image_cache.h"

#include <QCoreApplication>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <cmath>

namespace orvell {

namespace {

// One source serves every AuthImage. Being a local static, it is built on first use and does not
// depend on the order in which globals are initialised.
std::function<ApiClient *()> &clientSource()
{
    static std::function<ApiClient *()> source;
    return source;
}

} // namespace

AuthImage::AuthImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// A running load() may outlive the item, so its flag is raised here. stop() then disconnects the
// movie before the members go.
AuthImage::~AuthImage()
{
    if (m_cancel)
        m_cancel->cancel();
    stop();
}

void AuthImage::setRound(bool round)
{
    if (m_round == round)
        return;
    m_round = round;
    emit shapeChanged();
    update();
}

// The comparison is relative: 8 and 8.000000000001 count as equal, while going from 0 to another
// radius is a change.
void AuthImage::setRadius(double radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit shapeChanged();
    update();
}

void AuthImage::setFailed(bool failed)
{
    if (m_failed == failed)
        return;
    m_failed = failed;
    emit failedChanged();
}

void AuthImage::setFit(bool fit)
{
    if (m_fit == fit)
        return;
    m_fit = fit;
    emit shapeChanged();
    update();
}

// Unlike the shape setters, which only repaint, this changes what is asked of the service and so
// has to go through fetch().
void AuthImage::setWidthHint(int widthHint)
{
    if (m_widthHint == widthHint)
        return;
    m_widthHint = widthHint;
    emit widthHintChanged();
    fetch();
}

std::optional<int> AuthImage::requestedWidth() const
{
    if (m_widthHint == 0)
        return std::nullopt;
    if (m_widthHint > 0) {
        const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        return static_cast<int>(std::lround(m_widthHint * ratio));
    }
    return static_cast<int>(std::lround(width()));
}

void AuthImage::setPoster(bool poster)
{
    if (m_poster == poster)
        return;
    m_poster = poster;
    emit posterChanged();
    fetch();
}

void AuthImage::setClientSource(std::function<ApiClient *()> source)
{
    clientSource() = std::move(source);
}

void AuthImage::setFileId(const QString &fileId)
{
    if (m_fileId == fileId)
        return;
    m_fileId = fileId;
    emit fileIdChanged();
    fetch();
}

// Moving the item changes nothing to load. A change of size that leads to the same URL, such as
// one in height alone, ends early in fetch().
void AuthImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        fetch();
}

// The base call comes first because fetch() does nothing until isComponentComplete() is true.
// Properties set during creation thus lead to one request here, not one each.
void AuthImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    fetch();
}

void AuthImage::fetch()
{
    if (!isComponentComplete())
        return;
    // A missing source, a null client or a width that rounds to 0 (an item not laid out yet) gives
    // an empty URL below; value_or(1) lets the whole file, which has no width, pass that test.
    ApiClient *api = clientSource() ? clientSource()() : nullptr;
    // A video's poster comes at the size the service made it.
    const std::optional<int> pixels = m_poster ? std::nullopt : requestedWidth();
    // fileUrl() refuses anything but a stored file's id.
    const QUrl url =
        api && pixels.value_or(1) > 0 ? api->fileUrl(m_fileId, pixels, m_poster) : QUrl();
    // This also means that a failed picture is not asked for again until its URL changes.
    if (url == m_requested)
        return;
    m_requested = url;
    setFailed(false);
    // The old flag is raised before the pointer is let go: the earlier load() holds the same
    // object and learns from it that its result is no longer wanted.
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.reset();
    stop();
    if (url.isEmpty()) {
        setImage({});
        return;
    }
    ImageCache &cache = ImageCache::instance();
    // A poster has no pixel width either, so without its own key it would share the cache entry of
    // the whole file.
    const int width = m_poster ? kPosterKey : pixels.value_or(ImageCache::kWholeFile);
    // Animations are cached as file bytes, apart from stills. If there are none, or they do not
    // play, the lookup goes on among the stills.
    if (width == ImageCache::kWholeFile) {
        if (const auto bytes = cache.findAnimation(m_fileId); bytes && play(*bytes))
            return;
    }
    if (const auto cached = cache.find(m_fileId, width)) {
        setImage(*cached);
        return;
    }
    // Drops the previous file's picture, so that it is not shown under the new id while the
    // request runs.
    setImage({});
    // The client fetches it: the token goes only where its requests may go, and the body is
    // held to the client's limits.
    m_cancel = std::make_shared<UploadCancel>();
    detach(load(this, api->fetchImage(m_fileId, pixels, m_cancel, m_poster), m_fileId, width,
                m_cancel),
           "image load");
}

// Static, with everything passed by value: the coroutine keeps its own copies across the wait and
// reaches the item only through the QPointer, which may have become null.
QCoro::Task<void> AuthImage::load(QPointer<AuthImage> item, QCoro::Task<QByteArray> fetching,
                                  QString fileId, int width, UploadCancelPtr cancel)
{
    QByteArray bytes;
    bool fetched = true;
    try {
        bytes = co_await fetching;
    } catch (const std::exception &) {
        fetched = false; // the client has logged why
    }
    if (!fetched) {
        // A cancelled request must not mark the item as failed, since the item may already be
        // waiting for another file.
        if (!cancel->cancelled() && item)
            item->setFailed(true);
        co_return;
    }
    // A newer request, or the item's end, cancels this one (the latter inside the destructor,
    // where the pointer is still set).
    if (cancel->cancelled() || !item)
        co_return;
    // Only a whole file keeps its frames; a sized one is a still picture. Either is checked
    // against the decoding limits before a pixel is decoded.
    if (width == ImageCache::kWholeFile && item->play(bytes)) {
        // Stored only after play() has accepted the bytes. Each item showing the file runs its own
        // movie from them.
        ImageCache::instance().insertAnimation(fileId, bytes);
        co_return;
    }
    const QImage image = decodeStill(bytes);
    if (image.isNull()) {
        item->setFailed(true);
        co_return;
    }
    // Stored under the id and width this request was started with, the same key fetch() looks up.
    ImageCache::instance().insert(fileId, width, image);
    item->setImage(image);
}

// The movie reads from the buffer and the buffer from m_movieBytes, so they are set up in that
// order and the bytes must stay untouched while it plays. A movie already running is stopped even
// if the new bytes turn out to be a still.
bool AuthImage::play(const QByteArray &bytes)
{
    stop();
    if (inspect(bytes) != DecodeVerdict::animated)
        return false;
    m_movieBytes = bytes;
    m_movieBuffer = std::make_unique<QBuffer>(&m_movieBytes);
    m_movieBuffer->open(QIODevice::ReadOnly);
    m_movie = std::make_unique<QMovie>(m_movieBuffer.get());
    connect(m_movie.get(), &QMovie::frameChanged, this,
            [this] { setImage(m_movie->currentImage()); });
    setImage(m_movie->currentImage());
    m_movie->start();
    return true;
}

// Taken down in the reverse order of play(), so that nothing reads from something already gone.
// m_image is left alone: the last frame stays until setImage() replaces it.
void AuthImage::stop()
{
    if (!m_movie)
        return;
    m_movie->disconnect(this);
    m_movie.reset();
    m_movieBuffer.reset();
    m_movieBytes.clear();
}

// readyChanged() comes only when the item goes from empty to filled or back; the frames of a movie
// just repaint.
void AuthImage::setImage(const QImage &image)
{
    const bool wasReady = ready();
    m_image = image;
    if (wasReady != ready())
        emit readyChanged();
    update();
}

namespace {

// Cover: scale so the shorter side fills the box, and centre the rest; fit: the longer.
void paintImage(QPainter *painter, const QRectF &box, const QImage &image, bool fit,
                const QPainterPath &clip)
{
    // A 400x200 image in a 100x100 box gives across 0.25 and down 0.5. Cover takes 0.5 and draws
    // 200x100 starting at x = -50, the clip cutting off the sides; fit takes 0.25 and draws 100x50
    // starting at y = 25. Callers have ruled out a null image, so neither division is by zero.
    const QSizeF source = image.size();
    const double across = box.width() / source.width();
    const double down = box.height() / source.height();
    const double factor = fit ? std::min(across, down) : std::max(across, down);
    const QSizeF drawn = source * factor;
    const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, image);
}

} // namespace

void AuthImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    // The clip follows the item's box, not the picture: with `fit`, a picture narrower than the
    // box may not reach the rounded corners.
    const QRectF box = boundingRect();
    QPainterPath clip;
    if (m_round)
        clip.addEllipse(box);
    else
        clip.addRoundedRect(box, m_radius, m_radius);
    paintImage(painter, box, m_image, m_fit, clip);
}

LocalImage::LocalImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

// QImage compares pixels, so an equal picture held in another copy causes no signal or repaint
// either.
void LocalImage::setImage(const QImage &image)
{
    if (m_image == image)
        return;
    m_image = image;
    emit imageChanged();
    update();
}

void LocalImage::setRadius(double radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit imageChanged();
    update();
}

void LocalImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF box = boundingRect();
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    paintImage(painter, box, m_image, false, clip);
}

SvgIcon::SvgIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

void SvgIcon::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
    update();
}

void SvgIcon::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void SvgIcon::paint(QPainter *painter)
{
    // Only the program's own icons: resources and local files.
    QString path;
    // QFile opens resources by a colon path: qrc:/icons/a.svg becomes :/icons/a.svg.
    if (m_source.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + m_source.path();
    else if (m_source.isLocalFile())
        path = m_source.toLocalFile();
    else
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid())
        return;
    const QSize size = boundingRect().size().toSize();
    if (size.isEmpty())
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Drawn at device resolution to stay sharp: a 24x24 icon at a ratio of 1.5 gets 36x36 pixels,
    // while the ratio set on the image keeps the coordinates below at 24x24.
    QImage shape(size * ratio, QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(ratio);
    shape.fill(Qt::transparent);
    {
        // The block ends this painter before the image is drawn from.
        QPainter p(&shape);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
        // SourceIn keeps the alpha already drawn and replaces the colour, so a half-covered edge
        // pixel gets m_color at half strength and the file's own colours do not matter.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), m_color);
    }
    painter->drawImage(QPointF(0, 0), shape);
}

ShimmerBlock::ShimmerBlock(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The properties are bound straight to members and have no setters, so this connection is what
    // repaints the block when one changes.
    connect(this, &ShimmerBlock::changed, this, [this] { update(); });
}

void ShimmerBlock::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // A span that is empty or reversed, as before the view has set it, gives a plain block in the
    // base colour.
    const double span = m_spanEnd - m_spanStart;
    if (m_banded && span > 0) {
        // Subtracting the offset moves the band into this block's coordinates: a span of 100 to
        // 300 with an offset of 150 runs from -50 to 150, brightest at 50 and back to the base
        // colour at 20 and 80.
        QLinearGradient gradient(m_spanStart - m_offset, 0, m_spanEnd - m_offset, 0);
        gradient.setColorAt(0.0, m_base);
        gradient.setColorAt(0.35, m_base);
        gradient.setColorAt(0.5, m_highlight);
        gradient.setColorAt(0.65, m_base);
        gradient.setColorAt(1.0, m_base);
        painter->setBrush(gradient);
    } else {
        painter->setBrush(m_base);
    }
    painter->drawRoundedRect(boundingRect(), m_radius, m_radius);
}

} // namespace orvell
