#pragma once

// The process's decoded pictures, held to a byte budget, and the checks that keep a hostile file
// from costing memory before it is decoded.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <optional>
#include <utility>

namespace orvell {

// Pictures fetched from the service, by file id and requested width in pixels (-1: the whole
// file), so that the rows of a list do not fetch and decode the same one again. The least
// recently used go first when the budget is exceeded; a picture larger than the whole budget is
// not kept.
//
// Animated files are kept as fetched (their frames are decoded while they play) under a budget
// of their own: their cost is compressed bytes, not pixels, and a few large animations must not
// push every avatar out.
class ImageCache {
public:
    static constexpr qint64 kDefaultBudget = 96LL * 1024 * 1024;
    static constexpr qint64 kDefaultAnimationBudget = 32LL * 1024 * 1024;
    static constexpr int kWholeFile = -1;

    static ImageCache &instance();

    void setBudget(qint64 bytes);
    qint64 budget() const { return m_images.budget; }
    qint64 used() const { return m_images.used; }
    std::optional<QImage> find(const QString &fileId, int width);
    void insert(const QString &fileId, int width, const QImage &image);

    void setAnimationBudget(qint64 bytes);
    qint64 animationBudget() const { return m_animations.budget; }
    qint64 animationUsed() const { return m_animations.used; }
    std::optional<QByteArray> findAnimation(const QString &fileId);
    void insertAnimation(const QString &fileId, const QByteArray &bytes);

    // Both kinds.
    void clear();

private:
    using Key = std::pair<QString, int>;

    // A least-recently-used list under a byte budget; the front is the most recent.
    template <typename T>
    struct Lru {
        struct Entry {
            Key key;
            T value;
            qint64 cost;
        };
        std::list<Entry> order;
        QHash<Key, typename std::list<Entry>::iterator> index;
        qint64 budget = 0;
        qint64 used = 0;

        std::optional<T> find(const Key &key);
        void insert(const Key &key, const T &value, qint64 cost);
        void remove(const Key &key);
        void trim();
        void clear();
    };

    Lru<QImage> m_images{{}, {}, kDefaultBudget, 0};
    Lru<QByteArray> m_animations{{}, {}, kDefaultAnimationBudget, 0};
};

// What a fetched picture may cost once decoded. Checked from the file's header before a pixel
// is decoded.
struct DecodeLimits {
    qint64 maxPixels = 40'000'000;                 // of one frame
    int maxFrames = 500;                           // of an animation
    qint64 maxAnimationBytes = 64LL * 1024 * 1024; // width × height × 4 × frames
};

enum class DecodeVerdict { still, animated, refused };

// Reads only the header (and, for an animation, the frame count): refused when the format is
// unknown, the size cannot be told, or a limit is exceeded.
DecodeVerdict inspect(const QByteArray &bytes, const DecodeLimits &limits = {});
// The first frame, or a null image when inspect() refuses the file or it does not decode.
QImage decodeStill(const QByteArray &bytes, const DecodeLimits &limits = {});

} // namespace orvell
