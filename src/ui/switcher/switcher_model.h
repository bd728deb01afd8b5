#pragma once

// The quick switcher's results as a list, narrowed by the query, with the highlighted row;
// and the two small views the shortcuts use: the server and channel steps, and the shortcuts
// help's table.

#include "keyed_list_model.h"
#include "pending_call.h"
#include "store_actions.h"
#include "switcher_rules.h"
#include "voice_view.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <utility>

namespace orvell {

struct SwitcherRow {
    qint64 key = 0; // stable for a place while the list lives
    QString title;
    QString kindLabel;
    // "avatar", "group", "hash", "speaker" or "server".
    QString picture;
    // { displayName, avatarColor, avatarId } when the picture is an avatar.
    QVariantMap user;
    bool operator==(const SwitcherRow &) const = default;
    static std::span<const RowRole<SwitcherRow>> roles();
};

// Made when the switcher opens and dropped when it closes; follows the store while open.
class SwitcherModel : public KeyedListModel<SwitcherRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    // Without these, joining a voice channel and opening a conversation with a friend do nothing.
    Q_PROPERTY(orvell::StoreActions *actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int highlight READ highlight NOTIFY highlightChanged)

public:
    explicit SwitcherModel(QObject *parent = nullptr);

    void setAppState(AppState *state);
    StoreActions *actions() const { return m_actions; }
    void setActions(StoreActions *actions);
    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);
    QString query() const { return m_query; }
    // Any change of the text puts the highlight back on the first row.
    void setQuery(const QString &query);
    int highlight() const { return m_highlight; }

    // The places the rows show, in the same order.
    const QList<switcher::Target> &shown() const { return m_shown; }

    // Moves the highlight one row down (+1) or up (-1), wrapping; nothing without rows.
    Q_INVOKABLE void moveHighlight(int step);
    // Goes to the row's place. Opening a conversation with a friend is a store call: its
    // PendingCall is returned (owned by the actions), otherwise null. A row that does not exist
    // does nothing.
    Q_INVOKABLE orvell::PendingCall *activate(int row);

signals:
    void appStateChanged();
    void actionsChanged();
    void voiceChanged();
    void queryChanged();
    void highlightChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &) override { rebuild(); }
    void rebuild() override;

private:
    void refilter();
    void setHighlight(int highlight);
    qint64 keyOf(const switcher::Target &target);

    QPointer<StoreActions> m_actions;
    QPointer<VoiceView> m_voice;
    QString m_query;
    int m_highlight = 0;
    QList<switcher::Target> m_targets;
    QList<switcher::Target> m_shown;
    QHash<std::pair<int, qint64>, qint64> m_keys;
};

// The server and channel steps of the keyboard shortcuts.
class KeyNavigator : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setState NOTIFY appStateChanged)

public:
    explicit KeyNavigator(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);

    // Home, then the servers in the rail's order; +1 down, -1 up, wrapping.
    Q_INVOKABLE void moveGuild(int step);
    // The selected server's text channels; nothing at home or before the channels are loaded.
    Q_INVOKABLE void moveChannel(int step);

signals:
    void appStateChanged();

private:
    QPointer<AppState> m_state;
};

// The shortcuts help's rows: roles "keys" and "description".
class ShortcutTableModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace orvell
