#pragma once

// The edit history of one message: its earlier versions, oldest first, then the text it has
// now, each with its label and stamp; loaded once when the dialog opens.

#include "api/extension_apis.h"
#include "keyed_list_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>

namespace orvell {

class AppState;

struct EditBlockRow {
    qint64 key = 0; // its place, from 0
    QString label;  // "Исходная версия", "Версия 2", …, "Сейчас"
    QString stamp;
    QString content;
    bool current = false;
    bool operator==(const EditBlockRow &) const = default;
    static std::span<const RowRole<EditBlockRow>> roles();
};

// The blocks for the earlier versions and the current text (dated by its edit, else its
// creation).
QList<EditBlockRow> editHistoryBlocks(const QList<MessageEdit> &edits, const QString &current,
                                      const QDateTime &currentAt, const QDateTime &now,
                                      const QTimeZone &zone);

class EditHistoryView : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(double channelId READ channelIdValue WRITE setChannelIdValue NOTIFY messageChanged)
    Q_PROPERTY(double messageId READ messageIdValue WRITE setMessageIdValue NOTIFY messageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loaded)
    Q_PROPERTY(QString error READ error NOTIFY loaded)
    // The service kept no earlier version (the message was edited before it kept them).
    Q_PROPERTY(bool noEarlier READ noEarlier NOTIFY loaded)
    Q_PROPERTY(QAbstractItemModel *blocks READ blocks CONSTANT)
    Q_PROPERTY(double guildId READ guildIdValue NOTIFY messageChanged)

public:
    explicit EditHistoryView(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool noEarlier() const { return m_noEarlier; }
    QAbstractItemModel *blocks() { return &m_blocks; }

signals:
    void stateChanged();
    void messageChanged();
    void loaded();

private:
    double channelIdValue() const { return static_cast<double>(m_channelId); }
    void setChannelIdValue(double id);
    double messageIdValue() const { return static_cast<double>(m_messageId); }
    void setMessageIdValue(double id);
    double guildIdValue() const;
    void start();
    QCoro::Task<void> load(quint64 generation);

    QPointer<AppState> m_state;
    qint64 m_channelId = 0;
    qint64 m_messageId = 0;
    bool m_loading = false;
    QString m_error;
    bool m_noEarlier = false;
    HandedListModel<EditBlockRow> m_blocks;
    quint64 m_generation = 0;
};

} // namespace orvell
