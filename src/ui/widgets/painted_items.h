#pragma once

#include "api/upload_cancel.h"

#include <QBuffer>
#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QMovie>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace orvell {

class ApiClient;

// A stored image fetched with the session's credentials. By default cropped to cover and
// clipped round (an avatar) at the item's width in pixels; `fit` shows it whole instead, `round`
// false leaves it square, and `widthHint` asks for a width in device-independent pixels (0: the
// whole file, whose animation then plays). Shows nothing (ready false) until it has arrived, or
// when it cannot be had.
class AuthImage : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString fileId READ fileId WRITE setFileId NOTIFY fileIdChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool round READ round WRITE setRound NOTIFY shapeChanged)
    // Corner radius of a square picture (round: false).
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    // The last fetch or decode failed (the view shows its placeholder).
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY shapeChanged)
    Q_PROPERTY(int widthHint READ widthHint WRITE setWidthHint NOTIFY widthHintChanged)
    // A video's poster frame instead of the file.
    Q_PROPERTY(bool poster READ poster WRITE setPoster NOTIFY posterChanged)

public:
    // The item's own width in pixels, as avatars ask.
    static constexpr int kItemWidth = -1;
    // The cache's width key of a poster, apart from every real width.
    static constexpr int kPosterKey = -2;

    explicit AuthImage(QQuickItem *parent = nullptr);
    ~AuthImage() override;

    // Where the REST client comes from; none (or a null one) leaves every image unloaded.
    static void setClientSource(std::function<ApiClient *()> source);

    QString fileId() const { return m_fileId; }
    void setFileId(const QString &fileId);
    bool ready() const { return !m_image.isNull(); }
    bool round() const { return m_round; }
    void setRound(bool round);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    bool failed() const { return m_failed; }
    bool fit() const { return m_fit; }
    void setFit(bool fit);
    int widthHint() const { return m_widthHint; }
    bool poster() const { return m_poster; }
    void setPoster(bool poster);
    void setWidthHint(int widthHint);
    bool playing() const { return m_movie != nullptr; }

    void paint(QPainter *painter) override;

signals:
    void fileIdChanged();
    void readyChanged();
    void failedChanged();
    void shapeChanged();
    void widthHintChanged();
    void posterChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    void fetch();
    std::optional<int> requestedWidth() const;
    // `width` is the requested width in pixels, ImageCache::kWholeFile for the whole file.
    static QCoro::Task<void> load(QPointer<AuthImage> item, QCoro::Task<QByteArray> fetching,
                                  QString fileId, int width, UploadCancelPtr cancel);
    void setImage(const QImage &image);
    void setFailed(bool failed);
    // Plays the file's frames; false when it is a still image or over the decoding limits.
    bool play(const QByteArray &bytes);
    void stop();

    QString m_fileId;
    QImage m_image;
    QUrl m_requested;
    UploadCancelPtr m_cancel; // stops the running fetch
    bool m_round = true;
    double m_radius = 0;
    bool m_failed = false;
    bool m_fit = false;
    int m_widthHint = kItemWidth;
    bool m_poster = false;
    QByteArray m_movieBytes;
    std::unique_ptr<QBuffer> m_movieBuffer;
    std::unique_ptr<QMovie> m_movie;
};

// A picture already in memory (a file about to be sent), cropped to fill, corners rounded.
class LocalImage : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY imageChanged)

public:
    explicit LocalImage(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    double radius() const { return m_radius; }
    void setRadius(double radius);

    void paint(QPainter *painter) override;

signals:
    void imageChanged();

private:
    QImage m_image;
    double m_radius = 0;
};

// A single-colour icon from an SVG file: the shape is painted in `color`.
class SvgIcon : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SvgIcon(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void colorChanged();

private:
    QUrl m_source;
    QColor m_color = Qt::white;
};

// One block of a shimmering skeleton: a rounded shape in `base` with the moving light band
// painted on it. The band's span is given in the coordinates of the whole skeleton, so that
// it crosses every block as one band.
class ShimmerBlock : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double radius MEMBER m_radius NOTIFY changed)
    Q_PROPERTY(QColor base MEMBER m_base NOTIFY changed)
    Q_PROPERTY(QColor highlight MEMBER m_highlight NOTIFY changed)
    Q_PROPERTY(bool banded MEMBER m_banded NOTIFY changed)
    // The band's span and this block's left edge, in the skeleton's coordinates.
    Q_PROPERTY(double spanStart MEMBER m_spanStart NOTIFY changed)
    Q_PROPERTY(double spanEnd MEMBER m_spanEnd NOTIFY changed)
    Q_PROPERTY(double offset MEMBER m_offset NOTIFY changed)

public:
    explicit ShimmerBlock(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    double m_radius = 4;
    QColor m_base;
    QColor m_highlight;
    bool m_banded = true;
    double m_spanStart = 0;
    double m_spanEnd = 0;
    double m_offset = 0;
};

} // namespace orvell
