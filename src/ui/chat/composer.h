#pragma once

// The message box under a pane: the text and its suggestions, mentions chosen from the list,
// the reply, the attachments of the next message, the slow-mode wait, drafts, and sending. The
// text field stays in QML; it reports every edit here and takes back the text whenever a rule
// rewrites it.

#include "attachment_queue.h"
#include "composer_rules.h"
#include "keyed_list_model.h"
#include "note_recorder.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace orvell {

class AppState;
struct Channel;

struct SuggestionRow {
    qint64 key = 0;
    QString label;
    QString secondary;
    double userId = 0;
    QString emoji;
    QString emojiFileId;
    bool emojiAnimated = false;
    QString avatarId;
    int avatarColor = 0;
    QString initials;

    bool operator==(const SuggestionRow &) const = default;
    static std::span<const RowRole<SuggestionRow>> roles();
};

// Rebuilt from the text, not from the store: the store link stays unused.
class SuggestionListModel : public KeyedListModel<SuggestionRow> {
    Q_OBJECT

public:
    using KeyedListModel::KeyedListModel;

protected:
    bool note(const StoreChanges &) override { return false; }
    void update(const IdSet &) override {}
    void rebuild() override {}
};

class Composer : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(double channelId READ channelIdValue WRITE setChannelIdValue NOTIFY channelChanged)
    Q_PROPERTY(double replyToId READ replyValue WRITE setReplyValue NOTIFY replyChanged)
    Q_PROPERTY(QString replyName READ replyName NOTIFY replyChanged)
    Q_PROPERTY(QAbstractItemModel *suggestions READ suggestions CONSTANT)
    Q_PROPERTY(int selected READ selected NOTIFY suggestionsChanged)
    Q_PROPERTY(QString suggestionsTitle READ suggestionsTitle NOTIFY suggestionsChanged)
    Q_PROPERTY(orvell::AttachmentQueue *queue READ queue CONSTANT)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(orvell::notes::NoteRecorder *recorder READ recorder CONSTANT)
    // Upload progress of a recorded note, 0 … 1; -1 while none is being sent.
    Q_PROPERTY(double noteProgress READ noteProgress NOTIFY noteProgressChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY slowmodeChanged)
    Q_PROPERTY(bool slowmodeShown READ slowmodeShown NOTIFY slowmodeChanged)
    Q_PROPERTY(QString slowmodeCountdown READ slowmodeCountdownText NOTIFY slowmodeChanged)
    Q_PROPERTY(QString slowmodeTip READ slowmodeTip NOTIFY slowmodeChanged)
    Q_PROPERTY(bool compressPhotos READ compressPhotos WRITE setCompressPhotos NOTIFY
                   compressPhotosChanged)

public:
    static constexpr int kDraftDelayMs = 400;
    static constexpr int kMaxSuggestions = 8;

    explicit Composer(QObject *parent = nullptr);
    ~Composer() override;

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    qint64 channelId() const { return m_channelId; }
    void setChannelId(qint64 channelId);
    qint64 replyToId() const { return m_replyToId; }
    void setReplyToId(qint64 id);
    QString replyName() const;

    QAbstractItemModel *suggestions() { return &m_suggestions; }
    int selected() const { return m_selected; }
    QString suggestionsTitle() const;
    AttachmentQueue *queue() { return &m_queue; }
    bool sending() const { return m_sending; }
    QString text() const { return m_text; }
    const QHash<QString, qint64> &mentions() const { return m_mentions; }

    QString placeholder() const;
    bool slowmodeShown() const;
    QString slowmodeCountdownText() const;
    QString slowmodeTip() const;
    bool compressPhotos() const;
    void setCompressPhotos(bool on);

    // The field's text changed (typed, pasted, or set back by this object).
    Q_INVOKABLE void edited(const QString &text, int cursor, int selectionStart, int selectionEnd);
    // The caret moved without a change of text.
    Q_INVOKABLE void caretMoved(int cursor, int selectionStart, int selectionEnd);
    // A key reached the field; true when it was handled here (the field must not see it).
    Q_INVOKABLE bool key(int key, int modifiers, bool autoRepeat);
    Q_INVOKABLE void applySuggestion(int index);
    Q_INVOKABLE void clearSuggestions();
    // Replaces the selection (or, without one, the end) with `text`.
    Q_INVOKABLE void insertText(const QString &text);
    // An emoji chosen in the picker: a custom one goes in as its shortcode (encoded again on
    // sending), with a space after it; any other as it is.
    Q_INVOKABLE void insertPicked(const QString &emoji);
    // Sends a sticker at once (replying when a reply is set); sent() or a notice follows.
    Q_INVOKABLE void sendSticker(double stickerId);
    Q_INVOKABLE void paste();
    Q_INVOKABLE void send();
    QCoro::Task<bool> sendTask();
    QCoro::Task<void> sendStickerTask(qint64 stickerId);
    Q_INVOKABLE void addUrls(const QList<QUrl> &urls);
    Q_INVOKABLE void addPaths(const QStringList &paths);

    notes::NoteRecorder *recorder() const { return m_recorder.get(); }
    double noteProgress() const { return m_noteProgress; }
    // Where recorders get their microphone and camera; tests hand in fakes.
    static void setNoteDevices(std::function<notes::NoteDevices()> devices);
    // Saves a draft that is still waiting for its timer (the composer is closing).
    Q_INVOKABLE void flushDraft();

signals:
    void stateChanged();
    void channelChanged();
    void replyChanged();
    void suggestionsChanged();
    void sendingChanged();
    void slowmodeChanged();
    void compressPhotosChanged();
    void noteProgressChanged();
    // The field takes this text and caret.
    void fieldReplaced(const QString &text, int cursor);
    void notice(const QString &text);
    void sent();
    void editLast();
    void cancelReply();
    void focusRequested();

private:
    double channelIdValue() const { return static_cast<double>(m_channelId); }
    void setChannelIdValue(double id) { setChannelId(static_cast<qint64>(id)); }
    double replyValue() const { return static_cast<double>(m_replyToId); }
    void setReplyValue(double id) { setReplyToId(static_cast<qint64>(id)); }

    const Channel *channel() const;
    std::optional<qint64> preferredGuild() const;
    // The text-change steps: typing, shortcode, the token and its suggestions.
    void textChanged();
    void setSuggestions(const QList<composer::Suggestion> &list);
    // Puts the text in the field and runs the text-change steps.
    void replaceField(const QString &text, int cursor);
    void setField(const QString &text, int cursor);
    void moveSelection(int step);
    QString encodeText(const QString &text) const;

    QCoro::Task<void> sendNote(QString file, notes::NoteMode mode);
    void setNoteProgress(double progress);

    void saveDraft(qint64 channelId);
    void loadDraft();
    void updateSlowmode();

    QPointer<AppState> m_state;
    qint64 m_channelId = 0;
    qint64 m_replyToId = 0;
    QString m_text;
    int m_cursor = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    // Set while this object puts text in the field, whose change report then says nothing new.
    bool m_settingField = false;
    QHash<QString, qint64> m_mentions;
    QList<composer::Suggestion> m_suggestionList;
    SuggestionListModel m_suggestions;
    int m_selected = 0;
    AttachmentQueue m_queue;
    bool m_sending = false;
    // Attachments of a send that failed after the user had moved on, back when they return.
    QHash<qint64, QList<AttachmentQueue::Entry>> m_stashed;
    QTimer m_draftTimer;
    QTimer m_slowmodeTicker;
    QMetaObject::Connection m_storeLink;
    std::unique_ptr<notes::NoteRecorder> m_recorder;
    double m_noteProgress = -1;
};

} // namespace orvell
