#pragma once

// A server's custom emoji and stickers as its settings pages list them, in the server's order
// and patched by differences from the store's reports, with the page's actions: upload,
// rename (emoji only) and delete.

#include "keyed_list_model.h"
#include "pending_call.h"

namespace orvell {

namespace emojiadmin {

struct EmojiRow {
    qint64 key = 0; // emoji id
    QString name;
    QString fileId;
    bool animated = false;
    bool operator==(const EmojiRow &) const = default;
    static std::span<const RowRole<EmojiRow>> roles();
};

struct StickerRow {
    qint64 key = 0; // sticker id
    QString name;
    QString fileId;
    bool animated = false;
    bool operator==(const StickerRow &) const = default;
    static std::span<const RowRole<StickerRow>> roles();
};

} // namespace emojiadmin

class GuildEmojiListModel : public KeyedListModel<emojiadmin::EmojiRow, GuildListBase> {
    Q_OBJECT
    Q_PROPERTY(bool guildKnown READ guildKnown NOTIFY summaryChanged)
    Q_PROPERTY(bool canUpload READ canUpload NOTIFY summaryChanged)
    Q_PROPERTY(QString title READ title NOTIFY summaryChanged)

public:
    explicit GuildEmojiListModel(QObject *parent = nullptr);

    bool guildKnown() const;
    // Below the server's limit.
    bool canUpload() const;
    QString title() const;

    // Uploads the picture and creates the emoji under the name without its colons; an empty
    // name is refused here.
    Q_INVOKABLE orvell::PendingCall *add(const QString &name, const QString &fileName,
                                         const QByteArray &bytes);
    Q_INVOKABLE orvell::PendingCall *rename(qint64 emojiId, const QString &name);
    Q_INVOKABLE orvell::PendingCall *remove(qint64 emojiId);

signals:
    void summaryChanged();

protected:
    void rebuild() override;

private:
    bool m_guildKnown = false;
};

class GuildStickerListModel : public KeyedListModel<emojiadmin::StickerRow, GuildListBase> {
    Q_OBJECT
    Q_PROPERTY(bool guildKnown READ guildKnown NOTIFY summaryChanged)
    Q_PROPERTY(bool canUpload READ canUpload NOTIFY summaryChanged)
    Q_PROPERTY(QString title READ title NOTIFY summaryChanged)

public:
    explicit GuildStickerListModel(QObject *parent = nullptr);

    bool guildKnown() const;
    bool canUpload() const;
    QString title() const;

    // Uploads the picture and creates the sticker under the trimmed name; an empty name is
    // refused here.
    Q_INVOKABLE orvell::PendingCall *add(const QString &name, const QString &fileName,
                                         const QByteArray &bytes);
    Q_INVOKABLE orvell::PendingCall *remove(qint64 stickerId);

signals:
    void summaryChanged();

protected:
    void rebuild() override;

private:
    bool m_guildKnown = false;
};

} // namespace orvell
