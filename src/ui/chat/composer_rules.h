#pragma once

// The message composer's rules without a field or a window: the token being typed and its
// suggestions, shortcode replacement, turning chosen mentions and custom emoji into wire
// tokens, the checks before a send, key routing, drafts as stored, and the small texts of the
// attachment strip.

#include "records/guild_items.h"
#include "records/user.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace orvell::composer {

inline constexpr qsizetype kMaxLength = 4000; // UTF-16 code units of the encoded text
inline constexpr int kMaxSuggestions = 8;
inline constexpr int kMaxCustomSuggestions = 5;

// The snack-bar texts of a refused send.
QString waitForUploadsText(); // "Дождитесь окончания загрузки файлов"
QString tooLongText();        // "Сообщение длиннее 4000 символов"
QString slowmodeText(std::chrono::milliseconds left);

// The "@" or ":" word that ends right at the cursor; `start` is the trigger's position.
struct Token {
    int start = 0;
    QChar trigger;
    QString query;
};
std::optional<Token> currentToken(const QString &text, int cursor);

// A complete, known standard shortcode (":smile:") ending at the cursor: the range it covers and
// the emoji that replaces it.
struct Shortcode {
    int start = 0;
    int end = 0;
    QString emoji;
};
std::optional<Shortcode> shortcodeAt(const QString &text, int cursor);

// One row of the autocomplete list. A member row carries the user id and avatar; a custom emoji
// row its file; a standard emoji row the emoji itself.
struct Suggestion {
    QString label;
    QString secondary;
    QString insert;
    qint64 userId = 0;
    QString emoji; // leading emoji text
    QString emojiFileId;
    bool emojiAnimated = false;
    std::optional<QString> avatarId;
    int avatarColor = 0;
    QString initials;
};
// `members` in their stored order; `customEmojis` with the current server's first.
QList<Suggestion> suggestionsFor(const Token &token, const QList<User> &members, qint64 meId,
                                 const QList<GuildEmoji> &customEmojis);

// The text as sent: every "@" + chosen display name becomes "<@id>" (longer names win where
// one begins another), then every ":name:" that `customByName` knows becomes its token. Tokens
// already in the text are left as they are.
QString encode(const QString &text, const QHash<QString, qint64> &mentions,
               const std::function<std::optional<GuildEmoji>(const QString &name)> &customByName);

// Why an encoded text cannot be sent now, or empty when it can. Uploads still running are the
// caller's check (waitForUploadsText()).
QString sendRefusal(const QString &encoded, std::chrono::milliseconds slowmodeLeft);

// What a key press in the text field does.
enum class KeyAction {
    Pass,    // the field handles it
    Consume, // swallowed, nothing happens
    Send,
    NewLine,
    EditLast,
    CancelReply,
    Paste, // the composer's paste (images and file lists too), not the field's
    SuggestNext,
    SuggestPrevious,
    SuggestApply,
    SuggestClose,
    RecordingCancel,
    RecordingSend,
};
struct KeyState {
    bool recorderBusy = false; // the note recorder is not idle
    bool recordingLocked = false;
    bool suggestionsShown = false;
    bool fieldEmpty = false;
    bool replying = false;
};
// `key` as Qt::Key; keypad Enter is Qt::Key_Enter, the main one Qt::Key_Return.
KeyAction routeKey(int key, Qt::KeyboardModifiers mods, bool autoRepeat, const KeyState &state);

// A channel's unsent text and the members chosen in it.
struct Draft {
    QString text;
    QHash<QString, qint64> mentions; // display name -> user id
    bool operator==(const Draft &) const = default;
};
// The stored form {"t": text, "m": {name: id}} ("m" only with mentions); none for a blank text,
// whose key is removed instead.
std::optional<QString> draftJson(const Draft &draft);
// None for anything that is not such an object (a malformed draft is ignored as a whole).
std::optional<Draft> parseDraft(const QString &json);

// A pasted image's file name from the local time: "screenshot-2026-03-07T09-05-00.png".
QString screenshotName(const QDateTime &local);

// File kinds by the name's ending, in any case.
bool isImageName(const QString &name);
bool isVideoName(const QString &name);
bool isMediaName(const QString &name);

// The muted line under the attachment strip.
QString stripFooter(int uploading, int total);

} // namespace orvell::composer
