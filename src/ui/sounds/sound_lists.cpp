/*
 * Feeds the soundboard: one server's sounds as rows, with the volume, the highlighted sound and
 * the calls that play, preview, add and delete. Rows are rebuilt from the server's record, and the
 * summary values are computed on reading, so the signals have to announce when to read them again.
 * Playing runs as a detached coroutine that may outlive the model, while the other calls hand back
 * a PendingCall that carries success or failure to the caller.
 */
#include "sound_lists.h"

#include "api/api_exception.h"
#include "detach.h"
#include "prefs/prefs.h"
#include "sound_rules.h"
#include "state/guild_actions.h"

#include <algorithm>

namespace orvell {

std::span<const RowRole<SoundRow>> SoundRow::roles()
{
    // Static because the returned span only points at the table.
    static constexpr RowRole<SoundRow> table[]{{"soundId", rowField<&SoundRow::key>},
                                               {"name", rowField<&SoundRow::name>},
                                               {"emoji", rowField<&SoundRow::emoji>},
                                               {"duration", rowField<&SoundRow::duration>},
                                               {"tooltip", rowField<&SoundRow::tooltip>}};
    return table;
}

SoundListModel::SoundListModel(QObject *parent)
    : KeyedListModel(parent)
{
    // The title and the upload limit are computed from the row count, so a changed count must
    // announce them too.
    connect(this, &KeyedListBase::countChanged, this, &SoundListModel::summaryChanged);
    // The volume is read from the state's preferences, so a new state can change it as well as the
    // summary.
    connect(this, &GuildListBase::appStateChanged, this, [this] {
        emit summaryChanged();
        emit volumeChanged();
    });
    connect(this, &GuildListBase::guildIdChanged, this, &SoundListModel::summaryChanged);
}

void SoundListModel::setVoice(VoiceView *voice)
{
    if (voice == m_voice)
        return;
    m_voice = voice;
    emit voiceChanged();
}

bool SoundListModel::guildKnown() const
{
    return guild() != nullptr;
}

bool SoundListModel::canManage() const
{
    const GuildPtr guild = this->guild();
    return guild && sounds::canManage(guild->permissions);
}

bool SoundListModel::canUpload() const
{
    // Tells only whether there is room for another sound; the permission is canManage's to answer.
    return guildKnown() && sounds::canUpload(count());
}

QString SoundListModel::title() const
{
    return sounds::title(count());
}

double SoundListModel::volume() const
{
    // Without a state there are no preferences to read, so a fixed 0.7 stands in.
    return state() ? state()->prefs().soundboardVolume() : 0.7;
}

void SoundListModel::setVolume(double volume)
{
    // qFuzzyCompare is unreliable when a value is zero; adding 1 to both sides keeps the
    // comparison valid for a muted volume.
    if (!state() || qFuzzyCompare(volume + 1, this->volume() + 1))
        return;
    state()->prefs().setSoundboardVolume(std::clamp(volume, 0.0, 1.0));
    emit volumeChanged();
}

void SoundListModel::setHighlighted(qint64 soundId)
{
    if (soundId == m_highlighted)
        return;
    m_highlighted = soundId;
    emit highlightedIdChanged();
}

void SoundListModel::play(qint64 soundId)
{
    if (!contains(soundId))
        return;
    // Set before the call starts, so the tile lights up at once and not after the server answers.
    setHighlighted(soundId);
    detach(runPlay(soundId), "play sound");
}

QCoro::Task<void> SoundListModel::runPlay(qint64 soundId)
{
    // The model may be destroyed while the call is awaited, so after each co_await members are
    // reached only through this pointer.
    QPointer<SoundListModel> self(this);
    // An unexpected error is held back until the highlight's timer is started; rethrowing from the
    // handler would leave the tile lit.
    std::exception_ptr unexpected;
    try {
        // A player that has been set replaces the server call.
        if (m_player) {
            co_await m_player(soundId);
        } else {
            QPointer<AppState> store(state());
            if (store)
                co_await store->guildActions().playSound(soundId);
        }
    } catch (const ApiException &error) {
        if (self)
            emit self->refused(sounds::playErrorText(error));
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (self) {
        // Counted from the end of the call, whether it succeeded or failed. With self as its
        // context, the timer is dropped if the model goes first.
        QTimer::singleShot(sounds::kHighlightMs, self, [self, soundId] {
            // Another sound may have been played meanwhile: if 5 was started and then 7, the timer
            // for 5 finds 7 highlighted and leaves it.
            if (self && self->m_highlighted == soundId)
                self->setHighlighted(0);
        });
    }
    // Anything else is the caller's to log.
    if (unexpected)
        std::rethrow_exception(unexpected);
}

PendingCall *SoundListModel::preview(qint64 soundId)
{
    VoiceController *controller = m_voice ? m_voice->controller() : nullptr;
    const GuildPtr guild = this->guild();
    // Previewing needs both a voice controller and a known server; either one missing gives the
    // same message.
    if (!controller || !guild)
        return PendingCall::failed(this, QStringLiteral("Звук сейчас нельзя прослушать"));
    for (const GuildSound &sound : std::as_const(guild->sounds)) {
        if (sound.id == soundId)
            return PendingCall::start(this, controller->previewSound(sound));
    }
    return PendingCall::failed(this, QStringLiteral("Звук не найден"));
}

// The row stays until the list is next rebuilt; nothing is taken out here.
PendingCall *SoundListModel::remove(qint64 soundId)
{
    if (!state())
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    return PendingCall::start(this, state()->guildActions().deleteSound(soundId));
}

// The first failed check decides the message: connection and server, then name, then file size.
// Each failure comes back as a PendingCall, so the caller handles it like a refusal from the
// server.
PendingCall *SoundListModel::add(const QString &name, const QString &emoji, const QString &fileName,
                                 const QByteArray &bytes)
{
    const QString trimmed = name.trimmed();
    if (!state() || !guildId())
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    if (trimmed.isEmpty())
        return PendingCall::failed(this, QStringLiteral("Введите название"));
    if (sounds::fileTooLarge(bytes.size()))
        return PendingCall::failed(this, QStringLiteral("Файл должен быть меньше 4 МБ"));
    // An empty or custom emoji is sent as no emoji at all.
    const std::optional<QString> chosen = emoji.isEmpty() || sounds::isCustomEmoji(emoji)
                                              ? std::nullopt
                                              : std::optional<QString>(emoji);
    return PendingCall::start(
        this, state()->guildActions().addSound(guildId(), trimmed, chosen, fileName, bytes));
}

// An unknown server leaves the list empty.
void SoundListModel::rebuild()
{
    QList<SoundRow> rows;
    const GuildPtr guild = this->guild();
    if (guild) {
        for (const GuildSound &sound : std::as_const(guild->sounds)) {
            rows.append({sound.id, sound.name, sounds::shownEmoji(sound.emoji.value_or(QString())),
                         sounds::durationText(sound.durationMs),
                         sounds::tooltip(sound.name, sound.durationMs)});
        }
    }
    setRows(std::move(rows));
    // The server's permissions may have changed with it.
    emit summaryChanged();
    // Must follow setRows, since contains looks at the new rows: a highlighted sound that was
    // deleted must not stay highlighted.
    if (m_highlighted && !contains(m_highlighted))
        setHighlighted(0);
}

} // namespace orvell
