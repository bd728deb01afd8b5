// A server's custom emoji and stickers for its settings pages.
#include "emoji_admin_lists.h"

#include "emoji_admin_rules.h"
#include "state/guild_actions.h"

namespace orvell {

namespace {

// Shared by both models for actions asked for while there is no state, or, when adding, no server
// id.
QString noConnection()
{
    return QStringLiteral("Нет соединения с сервером");
}

} // namespace

namespace emojiadmin {

// The row's key is published as "emojiId". The table is static because the span refers to it after
// the call returns.
std::span<const RowRole<EmojiRow>> EmojiRow::roles()
{
    static constexpr RowRole<EmojiRow> table[]{{"emojiId", rowField<&EmojiRow::key>},
                                               {"name", rowField<&EmojiRow::name>},
                                               {"fileId", rowField<&EmojiRow::fileId>},
                                               {"animated", rowField<&EmojiRow::animated>}};
    return table;
}

std::span<const RowRole<StickerRow>> StickerRow::roles()
{
    static constexpr RowRole<StickerRow> table[]{{"stickerId", rowField<&StickerRow::key>},
                                                 {"name", rowField<&StickerRow::name>},
                                                 {"fileId", rowField<&StickerRow::fileId>},
                                                 {"animated", rowField<&StickerRow::animated>}};
    return table;
}

} // namespace emojiadmin

// Emoji ------------------------------------------------------------------------------------

GuildEmojiListModel::GuildEmojiListModel(QObject *parent)
    : KeyedListModel(parent)
{
    // The title and canUpload are computed from the row count, so a change in count has to be
    // passed on as summaryChanged for bound views to read them again.
    connect(this, &KeyedListBase::countChanged, this, &GuildEmojiListModel::summaryChanged);
}

bool GuildEmojiListModel::guildKnown() const
{
    return m_guildKnown;
}

bool GuildEmojiListModel::canUpload() const
{
    // Until the server's record is known the count is 0, which alone would look like free room, so
    // the flag is tested first.
    return m_guildKnown && emojiadmin::canUploadEmoji(count());
}

QString GuildEmojiListModel::title() const
{
    return emojiadmin::emojiTitle(count());
}

PendingCall *GuildEmojiListModel::add(const QString &name, const QString &fileName,
                                      const QByteArray &bytes)
{
    // Colons go first, then outer spaces: " :cat: " becomes "cat", while ":::" becomes empty and
    // is refused below.
    const QString clean = emojiadmin::cleanEmojiName(name);
    if (clean.isEmpty())
        return PendingCall::failed(this, emojiadmin::emptyNameError());
    // Tested after the name, so an empty name is reported as such even without a connection.
    // Either way the caller gets a PendingCall, so refusals and real requests are handled alike.
    if (!state() || !guildId())
        return PendingCall::failed(this, noConnection());
    return PendingCall::start(this,
                              state()->guildActions().addEmoji(guildId(), clean, fileName, bytes));
}

// Applies the same name cleaning as add(). The server id is not tested, because the request
// carries only the emoji's own id.
PendingCall *GuildEmojiListModel::rename(qint64 emojiId, const QString &name)
{
    const QString clean = emojiadmin::cleanEmojiName(name);
    if (clean.isEmpty())
        return PendingCall::failed(this, emojiadmin::emptyNameError());
    if (!state())
        return PendingCall::failed(this, noConnection());
    return PendingCall::start(this, state()->guildActions().renameEmoji(emojiId, clean));
}

PendingCall *GuildEmojiListModel::remove(qint64 emojiId)
{
    if (!state())
        return PendingCall::failed(this, noConnection());
    return PendingCall::start(this, state()->guildActions().deleteEmoji(emojiId));
}

// Replaces the rows with those of the current record, keeping its order. Without a record the list
// becomes empty.
void GuildEmojiListModel::rebuild()
{
    QList<emojiadmin::EmojiRow> rows;
    const GuildPtr guild = this->guild();
    if (guild) {
        rows.reserve(guild->emojis.size());
        for (const GuildEmoji &emoji : std::as_const(guild->emojis))
            rows.append({emoji.id, emoji.name, emoji.fileId, emoji.animated});
    }
    // The new rows reach views as differences against the old ones.
    setRows(std::move(rows));
    // Compared separately from the count, because a server with no emoji leaves the count at 0
    // when it becomes known. The flag changes after setRows, so a summaryChanged raised by the
    // count meanwhile still shows the old flag; this second signal brings guildKnown and canUpload
    // up to date.
    if (m_guildKnown != bool(guild)) {
        m_guildKnown = bool(guild);
        emit summaryChanged();
    }
}

// Stickers ---------------------------------------------------------------------------------

GuildStickerListModel::GuildStickerListModel(QObject *parent)
    : KeyedListModel(parent)
{
    // As with emoji, the title and canUpload follow the row count.
    connect(this, &KeyedListBase::countChanged, this, &GuildStickerListModel::summaryChanged);
}

bool GuildStickerListModel::guildKnown() const
{
    return m_guildKnown;
}

bool GuildStickerListModel::canUpload() const
{
    return m_guildKnown && emojiadmin::canUploadSticker(count());
}

QString GuildStickerListModel::title() const
{
    return emojiadmin::stickerTitle(count());
}

PendingCall *GuildStickerListModel::add(const QString &name, const QString &fileName,
                                        const QByteArray &bytes)
{
    // Only outer spaces are removed. Unlike in emoji names, colons and inner spaces stay, so ": hi
    // :" is kept whole.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return PendingCall::failed(this, emojiadmin::emptyNameError());
    if (!state() || !guildId())
        return PendingCall::failed(this, noConnection());
    return PendingCall::start(
        this, state()->guildActions().addSticker(guildId(), trimmed, fileName, bytes));
}

PendingCall *GuildStickerListModel::remove(qint64 stickerId)
{
    if (!state())
        return PendingCall::failed(this, noConnection());
    // The list is not touched here; rows change only through rebuild(), from the server's record.
    return PendingCall::start(this, state()->guildActions().deleteSticker(stickerId));
}

// Works as the emoji model's rebuild() does, on the record's stickers: the rows are replaced
// first, then the flag is compared, so a known server without stickers is still announced.
void GuildStickerListModel::rebuild()
{
    QList<emojiadmin::StickerRow> rows;
    const GuildPtr guild = this->guild();
    if (guild) {
        rows.reserve(guild->stickers.size());
        for (const Sticker &sticker : std::as_const(guild->stickers))
            rows.append({sticker.id, sticker.name, sticker.fileId, sticker.animated});
    }
    setRows(std::move(rows));
    if (m_guildKnown != bool(guild)) {
        m_guildKnown = bool(guild);
        emit summaryChanged();
    }
}

} // namespace orvell
