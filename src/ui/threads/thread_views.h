#pragma once

// The views of threads: the popover's list of a channel's threads, the chip under a message
// that has a thread, the intro at the top of a thread, and the thread store calls.

#include "keyed_list_model.h"
#include "pending_call.h"
#include "state/app_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

namespace orvell {

struct ThreadRow {
    qint64 key = 0; // thread id
    QString name;
    bool unread = false;
    bool muted = false;
    int mentionCount = 0;
    QString detail; // "3 сообщения · 5 мин назад"
    bool operator==(const ThreadRow &) const = default;
    static std::span<const RowRole<ThreadRow>> roles();
};

// The threads of one text channel, most recently active first, live from the store.
class ThreadListModel : public KeyedListModel<ThreadRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(qint64 channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)

public:
    explicit ThreadListModel(QObject *parent = nullptr);

    void setAppState(AppState *state);
    qint64 channelId() const { return m_channelId; }
    void setChannelId(qint64 id);

    // Opens the thread.
    Q_INVOKABLE void select(qint64 threadId);

signals:
    void appStateChanged();
    void channelIdChanged();

protected:
    bool note(const StoreChanges &changes) override;
    // A thread's new activity can move it, so any change refills the list (as differences).
    void update(const IdSet &) override { refill(); }
    void rebuild() override { refill(); }

private:
    void refill();
    qint64 guildId() const;

    qint64 m_channelId = 0;
    // The ages in the second lines move on with the clock.
    QTimer m_clock{this};
};

// The chip under a message with a thread: the store's copy of the thread when it has one,
// else the record the message carries.
class ThreadChipView : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(qint64 channelId READ channelId WRITE setChannelId NOTIFY idsChanged)
    Q_PROPERTY(qint64 messageId READ messageId WRITE setMessageId NOTIFY idsChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(qint64 threadId READ threadId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString agoText READ agoText NOTIFY changed)
    Q_PROPERTY(bool bold READ bold NOTIFY changed)

public:
    explicit ThreadChipView(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    qint64 channelId() const { return m_channelId; }
    void setChannelId(qint64 id);
    qint64 messageId() const { return m_messageId; }
    void setMessageId(qint64 id);

    bool exists() const { return m_seen.threadId != 0; }
    qint64 threadId() const { return m_seen.threadId; }
    QString name() const { return m_seen.name; }
    QString countText() const { return m_seen.countText; }
    QString agoText() const { return m_seen.agoText; }
    bool bold() const { return m_seen.bold; }

    // Selects the thread.
    Q_INVOKABLE void open();

signals:
    void stateChanged();
    void idsChanged();
    void changed();

private:
    struct Seen {
        qint64 threadId = 0;
        qint64 guildId = 0;
        QString name;
        QString countText;
        QString agoText;
        bool bold = false;
        bool operator==(const Seen &) const = default;
    };
    void follow();
    void refresh();
    ChannelPtr thread() const;

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    ChannelMessagesPtr m_history;
    QList<QMetaObject::Connection> m_historyConnections;
    qint64 m_channelId = 0;
    qint64 m_messageId = 0;
    Seen m_seen;
    qint64 m_channelGuildId = 0; // where a new thread of the message would appear
    QTimer m_clock{this};
};

// The head of a thread's history: its name, where it lives, who started it, and the message
// it was started from while that message is loaded in the parent channel.
class ThreadIntroView : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(qint64 threadId READ threadId WRITE setThreadId NOTIFY threadIdChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(qint64 guildId READ guildId NOTIFY changed)
    Q_PROPERTY(qint64 parentId READ parentId NOTIFY changed)
    Q_PROPERTY(QString parentName READ parentName NOTIFY changed)   // empty: unknown
    Q_PROPERTY(QString creatorName READ creatorName NOTIFY changed) // empty: none
    Q_PROPERTY(bool hasStarter READ hasStarter NOTIFY changed)
    Q_PROPERTY(qint64 starterId READ starterId NOTIFY changed)
    // { displayName, avatarColor, avatarId }, as Avatar reads it.
    Q_PROPERTY(QVariantMap starterAuthor READ starterAuthor NOTIFY changed)
    Q_PROPERTY(QString starterAuthorName READ starterAuthorName NOTIFY changed)
    Q_PROPERTY(QString starterContent READ starterContent NOTIFY changed)
    // The attachment label of a starting message without text.
    Q_PROPERTY(QString starterLabel READ starterLabel NOTIFY changed)

public:
    explicit ThreadIntroView(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    qint64 threadId() const { return m_threadId; }
    void setThreadId(qint64 id);

    bool exists() const { return m_seen.exists; }
    QString name() const { return m_seen.name; }
    qint64 guildId() const { return m_seen.guildId; }
    qint64 parentId() const { return m_seen.parentId; }
    QString parentName() const { return m_seen.parentName; }
    QString creatorName() const { return m_seen.creatorName; }
    bool hasStarter() const { return m_seen.starterId != 0; }
    qint64 starterId() const { return m_seen.starterId; }
    QVariantMap starterAuthor() const { return m_seen.starterAuthor; }
    QString starterAuthorName() const { return m_seen.starterAuthorName; }
    QString starterContent() const { return m_seen.starterContent; }
    QString starterLabel() const { return m_seen.starterLabel; }

    // Opens the parent channel.
    Q_INVOKABLE void selectParent();

signals:
    void stateChanged();
    void threadIdChanged();
    void changed();

private:
    struct Seen {
        bool exists = false;
        QString name;
        qint64 guildId = 0;
        qint64 parentId = 0;
        QString parentName;
        QString creatorName;
        qint64 starterId = 0;
        QVariantMap starterAuthor;
        QString starterAuthorName;
        QString starterContent;
        QString starterLabel;
        bool operator==(const Seen &) const = default;
    };
    void followParent(qint64 parentId);
    void refresh();

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    ChannelMessagesPtr m_parentHistory;
    qint64 m_followedParent = 0;
    QList<QMetaObject::Connection> m_historyConnections;
    qint64 m_threadId = 0;
    Seen m_seen;
};

// The thread flows' store calls and the questions their menus ask. Identifiers of 0 mean
// none.
class ThreadActions : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)

public:
    explicit ThreadActions(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);

    // Value: the new thread's id; the store opens it.
    Q_INVOKABLE orvell::PendingCall *createThread(qint64 channelId, const QString &name,
                                                  qint64 fromMessageId);
    Q_INVOKABLE orvell::PendingCall *renameThread(qint64 threadId, const QString &name);
    Q_INVOKABLE orvell::PendingCall *deleteThread(qint64 threadId);
    Q_INVOKABLE orvell::PendingCall *setThreadMuted(qint64 threadId, bool muted);

    Q_INVOKABLE bool canEditThread(qint64 threadId) const;
    Q_INVOKABLE QString threadName(qint64 threadId) const;
    Q_INVOKABLE bool threadMuted(qint64 threadId) const;
    // From a message of the channel's loaded history; empty when it is not loaded.
    Q_INVOKABLE QString suggestedName(qint64 channelId, qint64 messageId) const;
    Q_INVOKABLE QString authorName(qint64 channelId, qint64 messageId) const;

signals:
    void stateChanged();

private:
    const Message *loadedMessage(qint64 channelId, qint64 messageId) const;

    QPointer<AppState> m_state;
};

} // namespace orvell
