#pragma once

// The rules of a server's emoji and sticker pages: the limits and titles, the names suggested
// for a picture's file, the cleaning of a typed emoji name, the confirmation texts and the
// sticker grid's geometry.

#include <QObject>
#include <QString>

namespace orvell {

namespace emojiadmin {

inline constexpr int kMaxEmojis = 50;
inline constexpr int kMaxStickers = 30;
inline constexpr int kMaxEmojiNameChars = 32;
inline constexpr int kStickerColumns = 4;
inline constexpr qreal kStickerSpacing = 10;
inline constexpr qreal kStickerImageSize = 110;

bool canUploadEmoji(int count);
bool canUploadSticker(int count);
// "Эмодзи — n из 50".
QString emojiTitle(int count);
// "Стикеры — n из 30".
QString stickerTitle(int count);

// The file name up to its last ".", lower-cased, every run of characters other than a–z, 0–9
// and "_" made one "_", without leading and trailing "_"; "emoji" when under 2 characters
// remain, the first 32 when more.
QString suggestEmojiName(const QString &fileName);
// The file name up to its last "." unless that "." leads (".hidden" stays whole).
QString stickerNameFromFile(const QString &fileName);
// The typed name without any ":" (":party:" is "party") and without surrounding blanks; empty
// when nothing else was typed.
QString cleanEmojiName(const QString &text);
// What a form shows when its name is empty.
QString emptyNameError();

// "Удалить :name:? В старых сообщениях он останется виден."
QString emojiDeleteQuestion(const QString &name);
// "Удалить «name»?"
QString stickerDeleteQuestion(const QString &name);

// The side of a square sticker tile, in whole pixels: 4 to a row of `width`, 10 apart.
qreal stickerTileSize(qreal width);
// The sticker inside a tile: 110, smaller only when the tile leaves no room for the name.
qreal stickerImageSize(qreal tileSize);

} // namespace emojiadmin

// The rules as QML reads them ("EmojiAdminRules").
class EmojiAdminRules : public QObject {
    Q_OBJECT
    Q_PROPERTY(int maxEmojis READ maxEmojis CONSTANT)
    Q_PROPERTY(int maxStickers READ maxStickers CONSTANT)
    Q_PROPERTY(int stickerColumns READ stickerColumns CONSTANT)
    Q_PROPERTY(qreal stickerSpacing READ stickerSpacing CONSTANT)

public:
    using QObject::QObject;

    int maxEmojis() const { return emojiadmin::kMaxEmojis; }
    int maxStickers() const { return emojiadmin::kMaxStickers; }
    int stickerColumns() const { return emojiadmin::kStickerColumns; }
    qreal stickerSpacing() const { return emojiadmin::kStickerSpacing; }

    Q_INVOKABLE QString suggestEmojiName(const QString &fileName) const
    {
        return emojiadmin::suggestEmojiName(fileName);
    }
    Q_INVOKABLE QString stickerNameFromFile(const QString &fileName) const
    {
        return emojiadmin::stickerNameFromFile(fileName);
    }
    Q_INVOKABLE QString emojiDeleteQuestion(const QString &name) const
    {
        return emojiadmin::emojiDeleteQuestion(name);
    }
    Q_INVOKABLE QString stickerDeleteQuestion(const QString &name) const
    {
        return emojiadmin::stickerDeleteQuestion(name);
    }
    Q_INVOKABLE qreal stickerTileSize(qreal width) const
    {
        return emojiadmin::stickerTileSize(width);
    }
    Q_INVOKABLE qreal stickerImageSize(qreal tileSize) const
    {
        return emojiadmin::stickerImageSize(tileSize);
    }
};

} // namespace orvell
