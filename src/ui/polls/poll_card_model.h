#pragma once

// The poll card's view: the numbers and texts of one poll message and its options as rows
// keyed by option id, so a new vote moves the bars of the rows it touches instead of
// rebuilding the list.

#include "keyed_list_model.h"
#include "pending_call.h"
#include "poll_rules.h"
#include "state/app_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace orvell {

struct PollOptionRow {
    qint64 key = 0; // option id
    QString text;
    double share = 0;
    int percent = 0;
    int votes = 0;
    bool mine = false;
    bool winner = false;
    QString voters; // display names, joined with ", "
    bool operator==(const PollOptionRow &) const = default;
    static std::span<const RowRole<PollOptionRow>> roles();
};

using PollOptionListModel = HandedListModel<PollOptionRow>;

class PollCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(qint64 channelId READ channelId WRITE setChannelId NOTIFY idsChanged)
    Q_PROPERTY(qint64 messageId READ messageId WRITE setMessageId NOTIFY idsChanged)
    Q_PROPERTY(qint64 authorId READ authorId WRITE setAuthorId NOTIFY idsChanged)
    // As pollMap() makes it; empty: no poll.
    Q_PROPERTY(QVariantMap poll READ poll WRITE setPoll NOTIFY pollChanged)
    Q_PROPERTY(QString question READ question NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
    Q_PROPERTY(bool multi READ multi NOTIFY changed)
    Q_PROPERTY(bool voted READ voted NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
    Q_PROPERTY(bool canClose READ canClose NOTIFY changed)
    Q_PROPERTY(bool showResults READ showResults NOTIFY changed)
    // Roles: optionId, text, share, percent, votes, mine, winner, voters.
    Q_PROPERTY(QAbstractItemModel *options READ options CONSTANT)

public:
    explicit PollCardModel(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    qint64 channelId() const { return m_channelId; }
    void setChannelId(qint64 id);
    qint64 messageId() const { return m_messageId; }
    void setMessageId(qint64 id);
    qint64 authorId() const { return m_authorId; }
    void setAuthorId(qint64 id);
    QVariantMap poll() const { return m_pollMap; }
    void setPoll(const QVariantMap &poll);

    QString question() const { return m_seen.question; }
    QString statusText() const { return m_seen.statusText; }
    QString footerText() const { return m_seen.footerText; }
    QString hintText() const { return m_seen.hintText; }
    bool multi() const { return m_seen.multi; }
    bool voted() const { return m_seen.voted; }
    bool closed() const { return m_seen.closed; }
    bool canClose() const { return m_seen.canClose; }
    bool showResults() const { return m_seen.showResults; }
    QAbstractItemModel *options() { return &m_options; }
    const PollOptionListModel &optionRows() const { return m_options; }

    // Sends the selection a click on the option makes; on a closed poll nothing is sent.
    Q_INVOKABLE orvell::PendingCall *vote(qint64 optionId);
    Q_INVOKABLE orvell::PendingCall *close();

signals:
    void stateChanged();
    void idsChanged();
    void pollChanged();
    void changed();

private:
    struct Seen {
        QString question;
        QString statusText;
        QString footerText;
        QString hintText;
        bool multi = false;
        bool voted = false;
        bool closed = false;
        bool canClose = false;
        bool showResults = false;
        bool operator==(const Seen &) const = default;
    };
    void refresh();
    bool concerns(const StoreChanges &changes) const;
    qint64 me() const;
    std::optional<qint64> guildId() const;

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    qint64 m_channelId = 0;
    qint64 m_messageId = 0;
    qint64 m_authorId = 0;
    QVariantMap m_pollMap;
    Poll m_poll;
    Seen m_seen;
    PollOptionListModel m_options{this};
};

// The dialog's store call.
class PollActions : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)

public:
    explicit PollActions(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);

    // The options as the dialog checked them (trimmed, none blank).
    Q_INVOKABLE orvell::PendingCall *sendPoll(qint64 channelId, const QString &question,
                                              const QStringList &options, bool multi);

signals:
    void stateChanged();

private:
    QPointer<AppState> m_state;
};

} // namespace orvell
