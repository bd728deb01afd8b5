/*
 * Holds the state behind a chat's input field: text, caret, selection, mentions, reply target,
 * attachments and voice or video notes. The field reports changes through edited and caretMoved,
 * and changes made here go back to it through the fieldReplaced signal. A text change starts the
 * draft timer and then textChanged, which expands shortcodes and rebuilds the suggestions. Sending
 * runs in coroutines that copy the channel, reply and text before they wait, since the user may
 * switch channels or the composer may be destroyed meanwhile. A failed message returns to the
 * field, or waits in its own channel if the user has left.
 */
#include "composer.h"

#include "api/api_exception.h"
#include "chat_format.h"
#include "chat_pane.h"
#include "detach.h"
#include "prefs/prefs.h"
#include "qt_note_devices.h"
#include "richtext/markdown.h"
#include "state/app_state.h"
#include "state/store_changes.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace orvell {

namespace {

// The clipboard's picture as file bytes: PNG and JPEG as they came, anything else as PNG.
QByteArray clipboardImage(const QMimeData &data)
{
    // Encoded bytes are taken first, so a picture that is already PNG or JPEG is not decoded and
    // encoded again.
    for (const char *format : {"image/png", "image/jpeg"}) {
        const QByteArray bytes = data.data(QString::fromLatin1(format));
        if (!bytes.isEmpty())
            return bytes;
    }
    // Other formats go through a decoded QImage; an empty result tells paste to try the
    // clipboard's other contents.
    const QImage image = qvariant_cast<QImage>(data.imageData());
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// One process-wide factory held in a function static, so it is initialised on first use and every
// later composer reads the same one.
std::function<notes::NoteDevices()> &noteDevicesSource()
{
    static std::function<notes::NoteDevices()> source = notes::qtNoteDevices;
    return source;
}

} // namespace

void Composer::setNoteDevices(std::function<notes::NoteDevices()> devices)
{
    // An empty function restores the Qt devices. Composers that already exist keep the devices
    // they were built with, because the factory is called in the constructor.
    noteDevicesSource() = devices ? std::move(devices) : notes::qtNoteDevices;
}

std::span<const RowRole<SuggestionRow>> SuggestionRow::roles()
{
    // These strings are the role names a QML delegate binds to, so renaming one breaks the
    // delegates that use it.
    static const RowRole<SuggestionRow> list[] = {
        {"key", rowField<&SuggestionRow::key>},
        {"label", rowField<&SuggestionRow::label>},
        {"secondary", rowField<&SuggestionRow::secondary>},
        {"userId", rowField<&SuggestionRow::userId>},
        {"emoji", rowField<&SuggestionRow::emoji>},
        {"emojiFileId", rowField<&SuggestionRow::emojiFileId>},
        {"emojiAnimated", rowField<&SuggestionRow::emojiAnimated>},
        {"avatarId", rowField<&SuggestionRow::avatarId>},
        {"avatarColor", rowField<&SuggestionRow::avatarColor>},
        {"initials", rowField<&SuggestionRow::initials>},
    };
    return list;
}

Composer::Composer(QObject *parent)
    : QObject(parent)
    , m_suggestions(this)
    , m_queue(this)
{
    // Each start() restarts the single-shot timer, so a draft is written once typing has paused
    // for kDraftDelayMs, not on every keystroke.
    m_draftTimer.setSingleShot(true);
    m_draftTimer.setInterval(kDraftDelayMs);
    connect(&m_draftTimer, &QTimer::timeout, this, [this] { saveDraft(m_channelId); });
    m_slowmodeTicker.setInterval(1000);
    connect(&m_slowmodeTicker, &QTimer::timeout, this, &Composer::updateSlowmode);
    connect(&m_queue, &AttachmentQueue::notice, this, &Composer::notice);
    connect(&m_queue, &AttachmentQueue::focusRequested, this, &Composer::focusRequested);
    m_recorder = std::make_unique<notes::NoteRecorder>(noteDevicesSource()());
    // The recorder hands over a file path; sendNote then owns that file and deletes it when done.
    connect(m_recorder.get(), &notes::NoteRecorder::noteReady, this,
            [this](const QString &file, notes::NoteMode mode) {
                detach(sendNote(file, mode), "send note");
            });
    connect(m_recorder.get(), &notes::NoteRecorder::message, this, &Composer::notice);
}

Composer::~Composer()
{
    // The draft goes first, while the text, mentions and state are still in place.
    flushDraft();
    m_recorder->dispose();
    m_queue.clear();
}

void Composer::setState(AppState *state)
{
    if (m_state == state)
        return;
    // Without this the previous state would keep calling updateSlowmode on this composer.
    disconnect(m_storeLink);
    m_state = state;
    if (state) {
        m_queue.setUploader(AttachmentQueue::apiUploader(state->api()));
        m_storeLink =
            connect(state, &AppState::recordsChanged, this, [this](const StoreChanges &changes) {
                // Slow mode depends on the channel's settings and on the user's own session, so
                // changes to other channels are ignored.
                if (changes.all || changes.session || changes.channels.contains(m_channelId))
                    updateSlowmode();
            });
        loadDraft();
    }
    updateSlowmode();
    emit stateChanged();
    // The photo setting is read from the state's preferences, so swapping the state can change it.
    emit compressPhotosChanged();
}

// Switches the composer to another channel. The order matters: the old draft is saved while
// m_text, m_mentions and m_channelId still belong to it, then everything is cleared, and only then
// is the new channel's draft loaded.
void Composer::setChannelId(qint64 channelId)
{
    if (m_channelId == channelId)
        return;
    if (m_channelId != 0) {
        // The timer callback reads m_channelId when it fires, so a pending save has to be stopped
        // and done now under the old id.
        m_draftTimer.stop();
        saveDraft(m_channelId);
    }
    // setField does not start the draft timer, so this clearing is not itself saved as a draft.
    setField({}, 0);
    m_queue.clear();
    m_mentions.clear();
    m_channelId = channelId;
    loadDraft();
    // Attachments of a send that failed after the user left this channel come back here, and the
    // entry is erased so they return once.
    if (const auto stashed = m_stashed.find(channelId); stashed != m_stashed.end()) {
        m_queue.restore(*stashed);
        m_stashed.erase(stashed);
    }
    clearSuggestions();
    updateSlowmode();
    emit channelChanged();
    emit replyChanged();
    emit focusRequested();
}

void Composer::setReplyToId(qint64 id)
{
    if (m_replyToId == id)
        return;
    m_replyToId = id;
    emit replyChanged();
    if (id != 0)
        emit focusRequested();
}

// Empty when there is no reply or the message is not in the loaded history. The guild is passed so
// that the name can be looked up for that guild; a direct chat passes none.
QString Composer::replyName() const
{
    if (!m_state || m_replyToId == 0)
        return {};
    const ChannelMessagesPtr history = m_state->historyOf(m_channelId);
    const Message *message = history ? history->byId(m_replyToId) : nullptr;
    if (!message)
        return {};
    const Channel *place = channel();
    return m_state->memberName(message->author.id, place && place->guildId != 0
                                                       ? std::optional(place->guildId)
                                                       : std::nullopt);
}

QString Composer::suggestionsTitle() const
{
    if (m_suggestionList.isEmpty())
        return {};
    // The first row decides the heading for the whole list, since a nonzero userId marks a member
    // and zero an emoji.
    return m_suggestionList.front().userId != 0 ? QStringLiteral("УЧАСТНИКИ")
                                                : QStringLiteral("ЭМОДЗИ");
}

// The result is a bare pointer that owns nothing. Use it at once and do not keep it across a
// co_await, where the store may change.
const Channel *Composer::channel() const
{
    const ChannelPtr found = channelOf(m_state, m_channelId);
    return found ? found.get() : nullptr;
}

// No value means a direct chat or an unknown channel; custom emoji lookups take this as their
// guild.
std::optional<qint64> Composer::preferredGuild() const
{
    const Channel *place = channel();
    if (!place || place->guildId == 0)
        return std::nullopt;
    return place->guildId;
}

void Composer::edited(const QString &text, int cursor, int selectionStart, int selectionEnd)
{
    // The field echoes text that setField has just put there. Treating the echo as typing would
    // start the draft timer and the suggestions again.
    if (m_settingField)
        return;
    // Caret and selection are stored before the text comparison, so they stay current even when
    // the text is unchanged.
    m_selectionStart = selectionStart;
    m_selectionEnd = selectionEnd;
    m_cursor = cursor;
    if (text == m_text)
        return;
    m_text = text;
    m_draftTimer.start();
    textChanged();
}

void Composer::caretMoved(int cursor, int selectionStart, int selectionEnd)
{
    if (m_settingField)
        return;
    m_cursor = cursor;
    m_selectionStart = selectionStart;
    m_selectionEnd = selectionEnd;
}

// Reacts to new text in order: typing notice, shortcode replacement, then suggestions. Callers
// must have set m_text, m_cursor and the selection first, because all three steps read them.
void Composer::textChanged()
{
    if (m_state && m_channelId != 0 && !m_text.trimmed().isEmpty())
        m_state->sendTyping(m_channelId);
    // With a selection there is no single caret position to complete at, so both shortcodes and
    // suggestions are skipped.
    const bool caretOnly = m_selectionStart == m_selectionEnd;
    if (caretOnly) {
        if (const auto code = composer::shortcodeAt(m_text, m_cursor)) {
            // The shortcode's span is swapped for the emoji and the caret lands right after it.
            // With start 3, end 9 and an emoji of two UTF-16 units, the caret moves to 3 + 2 = 5.
            const QString next = m_text.left(code->start) + code->emoji + m_text.mid(code->end);
            setField(next, code->start + static_cast<int>(code->emoji.size()));
            // setField bypasses the draft timer, so it is started by hand for the replaced text.
            m_draftTimer.start();
            clearSuggestions();
            return;
        }
    }
    const auto token = caretOnly ? composer::currentToken(m_text, m_cursor) : std::nullopt;
    if (!token || !m_state) {
        clearSuggestions();
        return;
    }
    QList<User> members;
    if (const Channel *place = channel()) {
        // A direct chat lists its own participants; elsewhere the candidates are all members of
        // the guild. If neither is found the list stays empty.
        if (place->isDM()) {
            for (const Member &member : place->dmMembers)
                members.append(member.user);
        } else if (const GuildPtr guild = m_state->guildById(place->guildId)) {
            members.reserve(static_cast<qsizetype>(guild->members.size()));
            for (const auto &[id, member] : guild->members)
                members.append(member.user);
        }
    }
    const qint64 me = m_state->me() ? m_state->me()->id : 0;
    // Custom emoji are fetched only for the colon trigger, which spares the lookup while a member
    // is being typed.
    const QList<GuildEmoji> custom = token->trigger == QLatin1Char(':')
                                         ? m_state->customEmojis(preferredGuild())
                                         : QList<GuildEmoji>{};
    setSuggestions(composer::suggestionsFor(*token, members, me, custom));
}

// Keeps m_suggestionList and the m_suggestions model row for row the same, so an index from QML or
// m_selected is valid in both.
void Composer::setSuggestions(const QList<composer::Suggestion> &list)
{
    m_suggestionList = list.mid(0, kMaxSuggestions);
    QList<SuggestionRow> rows;
    rows.reserve(m_suggestionList.size());
    for (const composer::Suggestion &entry : std::as_const(m_suggestionList)) {
        SuggestionRow row;
        // Members by id; emoji by what they insert (one entry each).
        row.key = entry.userId != 0 ? entry.userId : static_cast<qint64>(qHash(entry.insert));
        row.label = entry.label;
        row.secondary = entry.secondary;
        // QML numbers are doubles, which hold integers exactly up to 2^53.
        row.userId = static_cast<double>(entry.userId);
        row.emoji = entry.emoji;
        row.emojiFileId = entry.emojiFileId;
        row.emojiAnimated = entry.emojiAnimated;
        row.avatarId = entry.avatarId.value_or(QString());
        row.avatarColor = entry.avatarColor;
        row.initials = entry.initials;
        rows.append(row);
    }
    m_suggestions.setRows(rows);
    // A new list starts at its first row; the old index could lie past the end of a shorter list.
    m_selected = 0;
    emit suggestionsChanged();
}

void Composer::clearSuggestions()
{
    // Typing ordinary text gets here on every change, so an already empty list causes no model
    // reset or signal.
    if (m_suggestionList.isEmpty() && m_selected == 0)
        return;
    setSuggestions({});
}

void Composer::moveSelection(int step)
{
    const auto count = static_cast<int>(m_suggestionList.size());
    if (count == 0)
        return;
    // Wraps at both ends. The extra + count is needed because % keeps the sign in C++: with 5
    // rows, row 0 and step -1 give -1, then 4.
    m_selected = ((m_selected + step) % count + count) % count;
    emit suggestionsChanged();
}

// Replaces the field's contents without treating it as typing. Callers that want the draft saved
// or suggestions refreshed use replaceField or start the timer themselves.
void Composer::setField(const QString &text, int cursor)
{
    m_text = text;
    m_cursor = m_selectionStart = m_selectionEnd = cursor;
    // The flag covers just the emit, so it works as long as the receiver updates the field
    // synchronously.
    m_settingField = true;
    emit fieldReplaced(text, cursor);
    m_settingField = false;
}

void Composer::replaceField(const QString &text, int cursor)
{
    setField(text, cursor);
    m_draftTimer.start();
    textChanged();
}

// Replaces the token before the caret with the chosen entry. For "hi @an" with the caret at 6, the
// token starts at 3; inserting "@anna " gives "hi @anna " with the caret at 9.
void Composer::applySuggestion(int index)
{
    if (index < 0 || index >= m_suggestionList.size() || m_selectionStart != m_selectionEnd)
        return;
    const auto token = composer::currentToken(m_text, m_cursor);
    if (!token)
        return;
    // A copy, because replaceField can rebuild m_suggestionList and leave a reference dangling.
    const composer::Suggestion chosen = m_suggestionList.at(index);
    // The key is the inserted text without its first character and outer spaces, so "@anna " is
    // stored as "anna". encodeText later passes this map on to turn names into ids.
    if (chosen.userId != 0)
        m_mentions.insert(chosen.insert.trimmed().mid(1), chosen.userId);
    const QString next = m_text.left(token->start) + chosen.insert + m_text.mid(m_cursor);
    replaceField(next, token->start + static_cast<int>(chosen.insert.size()));
    // replaceField has just run textChanged, which may have opened a new list for the inserted
    // text.
    clearSuggestions();
}

// Inserts over the selection, or at the caret if nothing is selected. For "hello" with 1 to 3
// selected, inserting "X" gives "hXlo" and the caret at 2.
void Composer::insertText(const QString &text)
{
    const auto length = static_cast<int>(m_text.size());
    // A selection dragged backwards has its start after its end, hence min and max.
    int from = std::min(m_selectionStart, m_selectionEnd);
    int to = std::max(m_selectionStart, m_selectionEnd);
    // A selection that does not fit the current text falls back to appending at the end.
    if (from < 0 || to > length) {
        from = length;
        to = length;
    }
    replaceField(m_text.left(from) + text + m_text.mid(to), from + static_cast<int>(text.size()));
}

void Composer::insertPicked(const QString &emoji)
{
    const QRegularExpressionMatch custom = customEmojiToken().match(emoji);
    // The match must cover the whole string. A custom emoji then goes in as its readable :name:
    // form, which encodeText resolves again on sending.
    if (custom.hasMatch() && custom.capturedLength() == emoji.size())
        insertText(QLatin1Char(':') + custom.captured(2) + QStringLiteral(": "));
    else
        insertText(emoji);
}

// During a note's upload this follows the upload callback; -1 means that no note is being sent.
void Composer::setNoteProgress(double progress)
{
    if (progress == m_noteProgress)
        return;
    m_noteProgress = progress;
    emit noteProgressChanged();
}

// Uploads a recorded note and sends it as a message without text. The file is passed by value
// because the coroutine outlives the signal that started it.
QCoro::Task<void> Composer::sendNote(QString file, notes::NoteMode mode)
{
    // Both objects can be destroyed while an await is pending, so they are held weakly and checked
    // again afterwards. Channel and reply are copied so the note goes where it was recorded, even
    // if the user switches.
    const QPointer<Composer> self(this);
    const QPointer<AppState> state = m_state;
    const qint64 channelId = m_channelId;
    const std::optional<qint64> replyTo =
        m_replyToId != 0 ? std::optional(m_replyToId) : std::nullopt;
    const bool video = mode == notes::NoteMode::video;
    QString failure;
    setNoteProgress(0);
    try {
        QFile recorded(file);
        // Throwing sends these early failures through the same cleanup and notice as a failed
        // upload.
        if (!state || !channelId || !recorded.open(QIODevice::ReadOnly))
            throw std::runtime_error("запись не найдена");
        const QByteArray bytes = recorded.readAll();
        recorded.close();
        // The name says what the file is: a WAV recording (no AAC encoder here) is never
        // labelled as AAC; an AAC one is ".m4a" whatever the recorder called its container.
        const bool wav =
            QFileInfo(file).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
        const QString name = video ? QStringLiteral("video.mp4")
                             : wav ? QStringLiteral("voice.wav")
                                   : QStringLiteral("voice.m4a");
        // Named before the await: GCC 12 destroys a conditional's temporary inside a co_await
        // expression twice, which corrupted the heap after every sent note.
        const QString purpose = video ? QStringLiteral("video_note") : QStringLiteral("voice_note");
        // The callback may fire after the composer is gone, so it captures the weak pointer and
        // not this.
        const std::function<void(double)> onProgress = [self](double progress) {
            if (self)
                self->setNoteProgress(progress);
        };
        const Attachment uploaded = co_await state->api().upload(name, bytes, purpose, onProgress);
        if (!state)
            throw std::runtime_error("нет соединения");
        // Built before the await: GCC 12 cannot keep an initializer list alive across one.
        QStringList ids;
        ids.append(uploaded.id);
        co_await state->sendMessage(channelId, QString(), ids, replyTo);
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Runs on success and failure alike, and before the check on self, so the recording is removed
    // even when the composer no longer exists.
    QFile::remove(file);
    if (!self)
        co_return;
    setNoteProgress(-1);
    if (!failure.isEmpty())
        emit notice(QStringLiteral("Не удалось отправить ") +
                    (video ? QStringLiteral("кружок") : QStringLiteral("голосовое")) +
                    QStringLiteral(": ") + failure);
    else if (m_channelId == channelId)
        emit sent();
}

// The id comes from QML as a double, so it is exact only up to 2^53.
void Composer::sendSticker(double stickerId)
{
    detach(sendStickerTask(static_cast<qint64>(stickerId)), "sticker");
}

QCoro::Task<void> Composer::sendStickerTask(qint64 stickerId)
{
    if (!m_state || !m_channelId || !stickerId)
        co_return;
    // Guards the signals after the await; the sticker itself is sent even if the composer goes
    // away.
    const QPointer<Composer> self(this);
    const std::optional<qint64> replyTo =
        m_replyToId != 0 ? std::optional(m_replyToId) : std::nullopt;
    QString failure;
    try {
        co_await m_state->sendSticker(m_channelId, stickerId, replyTo);
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        emit sent();
    else
        emit notice(failure);
}

// Collects the composer's state into plain values and lets routeKey choose the action. True means
// the key was handled here; false leaves it to the field, which is how a new line gets typed.
bool Composer::key(int key, int modifiers, bool autoRepeat)
{
    composer::KeyState keys;
    keys.suggestionsShown = !m_suggestionList.isEmpty();
    keys.fieldEmpty = m_text.isEmpty();
    keys.replying = m_replyToId != 0;
    keys.recorderBusy = m_recorder->busy();
    keys.recordingLocked = m_recorder->locked();
    switch (composer::routeKey(key, Qt::KeyboardModifiers(modifiers), autoRepeat, keys)) {
    case composer::KeyAction::Pass:
    case composer::KeyAction::NewLine:
        return false;
    case composer::KeyAction::Consume:
    case composer::KeyAction::RecordingCancel:
        m_recorder->cancel();
        return true;
    case composer::KeyAction::RecordingSend:
        m_recorder->finish();
        return true;
    case composer::KeyAction::Send:
        send();
        return true;
    case composer::KeyAction::EditLast:
        emit editLast();
        return true;
    case composer::KeyAction::CancelReply:
        emit cancelReply();
        return true;
    case composer::KeyAction::Paste:
        paste();
        return true;
    case composer::KeyAction::SuggestNext:
        moveSelection(1);
        return true;
    case composer::KeyAction::SuggestPrevious:
        moveSelection(-1);
        return true;
    case composer::KeyAction::SuggestApply:
        applySuggestion(m_selected);
        return true;
    case composer::KeyAction::SuggestClose:
        clearSuggestions();
        return true;
    }
    return false;
}

// Tries picture, then local files, then text. Each step that yields nothing falls through to the
// next, so a copied web link, which is a URL but not a local file, is pasted as text.
void Composer::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    if (data->hasImage()) {
        const QByteArray bytes = clipboardImage(*data);
        if (!bytes.isEmpty()) {
            m_queue.addFiles({{composer::screenshotName(QDateTime::currentDateTime()), bytes}});
            return;
        }
    }
    if (data->hasUrls()) {
        QStringList paths;
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        }
        if (!paths.isEmpty()) {
            m_queue.addPaths(paths);
            return;
        }
    }
    const QString text = data->text();
    if (!text.isEmpty())
        insertText(text);
}

// URLs that are not local files are dropped silently.
void Composer::addUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    addPaths(paths);
}

void Composer::addPaths(const QStringList &paths)
{
    if (!paths.isEmpty())
        m_queue.addPaths(paths);
}

// Turns the visible text into what is sent, using the collected mentions and the custom emoji
// known by name. The lookup captures a weak state pointer and the guild, so it does not depend on
// this composer.
QString Composer::encodeText(const QString &text) const
{
    const std::optional<qint64> guild = preferredGuild();
    const QPointer<AppState> state = m_state;
    return composer::encode(text, m_mentions,
                            [state, guild](const QString &name) -> std::optional<GuildEmoji> {
                                if (!state)
                                    return std::nullopt;
                                return state->customEmojiByName(name, guild);
                            });
}

void Composer::send()
{
    detach(discard(sendTask()), "send");
}

// Sends text and attachments together. The field is cleared at once, before the server answers, so
// copies are taken first to restore it on failure. The result tells whether the message was sent.
QCoro::Task<bool> Composer::sendTask()
{
    // One send at a time: m_sending stays set from the clearing of the field until the result has
    // been handled.
    if (m_sending || !m_state || m_channelId == 0)
        co_return false;
    if (m_queue.anyUploading()) {
        emit notice(composer::waitForUploadsText());
        co_return false;
    }
    // Whitespace alone encodes from an empty string, so without ready attachments nothing is sent.
    const QString encoded = encodeText(m_text.trimmed());
    const QStringList ready = m_queue.readyIds();
    if (encoded.isEmpty() && ready.isEmpty())
        co_return false;
    const Channel *place = channel();
    const auto left = place ? m_state->slowmodeLeft(*place) : std::chrono::milliseconds::zero();
    if (const QString refusal = composer::sendRefusal(encoded, left); !refusal.isEmpty()) {
        emit notice(refusal);
        co_return false;
    }

    // The raw text is kept rather than the encoded one, since that is what the user must see again
    // if the send fails.
    const QString raw = m_text;
    const QHash<QString, qint64> mentions = m_mentions;
    // Has to be asked before takeAll, which removes the entries from the queue.
    const bool media = m_queue.anyReadyMedia();
    QList<AttachmentQueue::Entry> pending = m_queue.takeAll();
    const qint64 channelId = m_channelId;
    const std::optional<qint64> replyTo =
        m_replyToId != 0 ? std::optional(m_replyToId) : std::nullopt;
    // With media exactly one of these two flags is true; without media both are false.
    const bool compress = media && compressPhotos();
    const bool asFile = media && !compressPhotos();
    m_sending = true;
    emit sendingChanged();
    setField({}, 0);
    // The emptied field is scheduled for saving, so the draft of the sent text does not come back
    // later.
    m_draftTimer.start();
    clearSuggestions();

    const QPointer<Composer> self(this);
    const QPointer<AppState> state = m_state;
    QString failure;
    bool ok = false;
    try {
        co_await state->sendMessage(channelId, encoded, ready, replyTo, asFile, compress);
        ok = true;
    } catch (const ApiException &error) {
        // An API error may carry slow mode information, so the state gets to see it before the
        // countdown is refreshed below.
        if (state) {
            if (const ChannelPtr sentTo = channelOf(state, channelId))
                state->noteSlowmodeError(*sentTo, error);
        }
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // From here on members are used, so a destroyed composer must stop here; ok is a local and can
    // still be returned.
    if (!self)
        co_return ok;
    if (ok) {
        // After a channel switch m_mentions belongs to the other channel's draft and must be left
        // alone.
        if (m_channelId == channelId)
            m_mentions.clear();
        emit sent();
    } else if (m_channelId == channelId) {
        // Text typed while the send was pending is kept; the failed text returns only to an empty
        // field.
        if (m_text.isEmpty())
            replaceField(raw, static_cast<int>(raw.size()));
        // The same rule for attachments: they go back only if the queue is still empty.
        if (m_queue.rowCount() == 0)
            m_queue.restore(pending);
        emit notice(QStringLiteral("Не удалось отправить: ") + failure);
    } else {
        // The user has moved on: what failed waits in its own channel, never in this one.
        if (m_state && !m_state->prefs().draft(channelId))
            m_state->prefs().setDraft(channelId, composer::draftJson({raw, mentions}));
        // setChannelId picks these up when the user returns. An earlier stash for the channel is
        // kept.
        if (!pending.isEmpty() && !m_stashed.contains(channelId))
            m_stashed.insert(channelId, pending);
        emit notice(QStringLiteral("Не удалось отправить: ") + failure);
    }
    m_sending = false;
    emit sendingChanged();
    // A message just sent, or a slow mode error, can start a new wait.
    updateSlowmode();
    emit focusRequested();
    co_return ok;
}

// Mentions are stored with the text, because the visible name alone does not give the user's id.
void Composer::saveDraft(qint64 channelId)
{
    if (!m_state || channelId == 0)
        return;
    m_state->prefs().setDraft(channelId, composer::draftJson({m_text, m_mentions}));
}

void Composer::flushDraft()
{
    // An active timer means there are changes not yet saved; otherwise there is nothing to write.
    if (m_draftTimer.isActive()) {
        m_draftTimer.stop();
        saveDraft(m_channelId);
    }
}

void Composer::loadDraft()
{
    if (!m_state || m_channelId == 0)
        return;
    const std::optional<QString> stored = m_state->prefs().draft(m_channelId);
    const std::optional<composer::Draft> draft =
        stored ? composer::parseDraft(*stored) : std::nullopt;
    // With no draft, or one that cannot be parsed, the field is left as it is; setChannelId has
    // already emptied it.
    if (!draft)
        return;
    m_mentions = draft->mentions;
    // The caret goes to the end of the text, ready to continue typing.
    setField(draft->text, static_cast<int>(draft->text.size()));
}

// Tells whether the channel has slow mode at all, not whether the user is waiting; direct chats do
// not show it.
bool Composer::slowmodeShown() const
{
    const Channel *place = channel();
    return place && !place->isDM() && place->slowmodeSeconds > 0;
}

QString Composer::slowmodeCountdownText() const
{
    if (!slowmodeShown())
        return {};
    const auto left = m_state->slowmodeLeft(*channel());
    return left.count() > 0 ? slowmodeCountdown(left) : QString();
}

QString Composer::slowmodeTip() const
{
    const Channel *place = channel();
    if (!place || !slowmodeShown())
        return {};
    const QString label = slowmodeLabel(place->slowmodeSeconds);
    // Exempt users still see the interval, followed by a note that it does not apply to them.
    if (m_state->slowmodeExempt(*place))
        return QStringLiteral("Медленный режим: ") + label +
               QStringLiteral(". На вас не действует.");
    return QStringLiteral("Медленный режим: одно сообщение в ") + label;
}

QString Composer::placeholder() const
{
    const Channel *place = channel();
    if (!place)
        return {};
    if (place->isDM())
        return QStringLiteral("Написать ") + place->dmTitle(m_state->me() ? m_state->me()->id : 0);
    // The waiting text appears only while a countdown is running and goes back to the channel name
    // when it ends.
    if (!slowmodeCountdownText().isEmpty())
        return QStringLiteral("Медленный режим — подождите");
    return QStringLiteral("Написать в #") + place->name;
}

// Runs the one-second ticker only while there is time left. The ticker calls this method, so the
// tick that finds the wait over also stops it.
void Composer::updateSlowmode()
{
    const bool waiting = !slowmodeCountdownText().isEmpty();
    if (waiting && !m_slowmodeTicker.isActive())
        m_slowmodeTicker.start();
    else if (!waiting)
        m_slowmodeTicker.stop();
    emit slowmodeChanged();
}

bool Composer::compressPhotos() const
{
    // Without a state, photos count as compressed.
    return m_state ? m_state->prefs().compressPhotos() : true;
}

void Composer::setCompressPhotos(bool on)
{
    if (!m_state || compressPhotos() == on)
        return;
    m_state->prefs().setCompressPhotos(on);
    emit compressPhotosChanged();
}

} // namespace orvell
