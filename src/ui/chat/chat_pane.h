#pragma once

// The state of one open conversation pane: its rows, the paging state, the new-messages bar,
// the count of messages that arrived while the reader was scrolled away, the typing line, the
// highlight after a jump, and the channel's titles. The view only scrolls and draws; every rule
// lives here.

#include "message_list_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <functional>

namespace orvell {

class AppState;
struct StoreChanges;

// A server channel, a thread or a conversation by id; null when none is known.
ChannelPtr channelOf(const AppState *state, qint64 channelId);

class ChatPane : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(double channelId READ channelIdValue WRITE setChannelIdValue NOTIFY channelChanged)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)

    Q_PROPERTY(bool loaded READ loaded NOTIFY pagingChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY pagingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY pagingChanged)
    Q_PROPERTY(QString error READ error NOTIFY pagingChanged)
    // The top of the history is reached: the intro stands above the oldest row.
    Q_PROPERTY(bool complete READ complete NOTIFY pagingChanged)

    Q_PROPERTY(QString newBarText READ newBarText NOTIFY newBarChanged)
    Q_PROPERTY(bool newBarShown READ newBarShown NOTIFY newBarChanged)

    Q_PROPERTY(
        bool awayFromPresent READ awayFromPresent WRITE setAwayFromPresent NOTIFY awayChanged)
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY awayChanged)
    Q_PROPERTY(QString jumpLabel READ jumpLabel NOTIFY awayChanged)

    Q_PROPERTY(QString typingText READ typingText NOTIFY typingChanged)
    Q_PROPERTY(double highlightId READ highlightValue NOTIFY highlightChanged)
    // The message edited in place, and the one replied to (0: none); kept by the pane so that a
    // tile scrolled away and back keeps its edit open.
    Q_PROPERTY(double editingId READ editingValue WRITE setEditingValue NOTIFY editingChanged)
    Q_PROPERTY(double replyToId READ replyValue WRITE setReplyValue NOTIFY replyChanged)

    Q_PROPERTY(double guildId READ guildIdValue NOTIFY channelInfoChanged)
    Q_PROPERTY(bool conversation READ conversation NOTIFY channelInfoChanged)
    Q_PROPERTY(bool thread READ thread NOTIFY channelInfoChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelInfoChanged)
    Q_PROPERTY(QString introTitle READ introTitle NOTIFY channelInfoChanged)
    Q_PROPERTY(QString introText READ introText NOTIFY channelInfoChanged)
    Q_PROPERTY(QString dropText READ dropText NOTIFY channelInfoChanged)
    Q_PROPERTY(double myId READ myIdValue NOTIFY channelInfoChanged)

public:
    // What the pane reads besides the store: the time and the zone (tests set them).
    struct Clock {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    static constexpr int kHighlightMs = 1600;
    static constexpr int kAppearMs = 400;
    static constexpr int kFirstNewTries = 20;

    explicit ChatPane(QObject *parent = nullptr);
    ~ChatPane() override;

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    qint64 channelId() const { return m_channelId; }
    void setChannelId(qint64 channelId);
    void setClock(Clock clock);

    MessageListModel *rows() { return &m_rows; }
    bool loaded() const;
    bool loading() const;
    bool hasMore() const;
    QString error() const;
    bool complete() const { return loaded() && !hasMore(); }

    QString newBarText() const;
    bool newBarShown() const;
    bool awayFromPresent() const { return m_away; }
    void setAwayFromPresent(bool away);
    int unseenCount() const { return m_unseen; }
    QString jumpLabel() const;
    QString typingText() const { return m_typing; }
    qint64 highlightId() const { return m_highlightId; }

    qint64 guildId() const;
    bool conversation() const;
    bool thread() const;
    QString channelName() const;
    QString introTitle() const;
    QString introText() const;
    QString dropText() const;
    qint64 myId() const;

    // Asks the store for the page before the oldest (it ignores the call while one loads).
    Q_INVOKABLE void loadOlder();
    // "Прочитано": the mark goes, and the bar and the divider with it.
    Q_INVOKABLE void markRead();
    // The divider came into the list's range: the bar goes, the divider stays.
    Q_INVOKABLE void dividerReached();
    // The divider's row was made: the bar goes after this frame (the row may be gone by then).
    Q_INVOKABLE void dividerShown();
    // Pages back until the first new message is loaded and asks the view to scroll to it.
    Q_INVOKABLE void jumpToFirstNew();
    QCoro::Task<void> jumpToFirstNewTask();
    // The jump-to-present button was pressed.
    Q_INVOKABLE void jumpedToPresent();
    // The view has scrolled a message into view: highlight it for a moment.
    Q_INVOKABLE void highlight(qint64 messageId);
    // Whether the message's row plays the entry animation when it is made now.
    Q_INVOKABLE bool appearing(qint64 messageId) const;
    // The newest of the user's own messages with text, or 0 (Up in an empty composer).
    Q_INVOKABLE double lastOwnEditable() const;

    // The tile's actions, through the store. A failure's text goes out as notice(); the
    // store undoes what it applied at once.
    Q_INVOKABLE void toggleReaction(double messageId, const QString &emoji);
    Q_INVOKABLE void setPinned(double messageId, bool pinned);
    Q_INVOKABLE void deleteMessage(double messageId);
    // Saves the edit box; the box closes (editingId 0) only when the store took it.
    Q_INVOKABLE void saveEdit(double messageId, const QString &text);
    QCoro::Task<bool> saveEditTask(qint64 messageId, QString text);
    Q_INVOKABLE QString contentOf(double messageId) const;
    // Scrolls to a replied-to message, paging back to it if needed.
    Q_INVOKABLE void jumpTo(double messageId);

signals:
    void stateChanged();
    void channelChanged();
    void pagingChanged();
    void newBarChanged();
    void awayChanged();
    void typingChanged();
    void highlightChanged();
    void channelInfoChanged();
    // Scroll this message's row into view (centred), then call highlight().
    void scrollToMessage(double messageId);
    void editingChanged();
    void replyChanged();
    // A failed action's text, for the snack bar.
    void notice(const QString &text);

private:
    double channelIdValue() const { return static_cast<double>(m_channelId); }
    void setChannelIdValue(double id) { setChannelId(static_cast<qint64>(id)); }
    double highlightValue() const { return static_cast<double>(m_highlightId); }
    double editingValue() const { return static_cast<double>(m_editingId); }
    void setEditingValue(double id);
    double replyValue() const { return static_cast<double>(m_replyToId); }
    void setReplyValue(double id);
    // Runs a store action; a failure's text goes out as notice(). True when it succeeded.
    QCoro::Task<bool> guarded(QCoro::Task<void> action);
    const Message *message(qint64 id) const;
    double guildIdValue() const { return static_cast<double>(guildId()); }
    double myIdValue() const { return static_cast<double>(myId()); }

    void follow();
    void onRecordsChanged(const StoreChanges &changes);
    void onInserted(qsizetype first, qsizetype last);
    void trackArrivals();
    void updateTyping();
    void forgetGoneMessages();
    void onJump(qint64 channelId, qint64 messageId);

    QPointer<AppState> m_state;
    qint64 m_channelId = 0;
    ChannelMessagesPtr m_history;
    MessageListModel m_rows;
    Clock m_clock;

    bool m_newBarDismissed = false;
    bool m_away = false;
    int m_unseen = 0;
    std::optional<qint64> m_lastSeenId;
    QHash<qint64, QDateTime> m_appearUntil;
    int m_seenOpenSerial = -1;
    QString m_typing;
    qint64 m_highlightId = 0;
    qint64 m_editingId = 0;
    qint64 m_replyToId = 0;
    QTimer m_highlightTimer;
};

} // namespace orvell
