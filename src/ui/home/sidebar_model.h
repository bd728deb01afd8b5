#pragma once

#include "keyed_list_model.h"
#include "sidebar_rules.h"
#include "voice_view.h"

#include <QPointer>
#include <QTimer>

namespace orvell {

struct SidebarRow : sidebar::Row {
    bool operator==(const SidebarRow &) const = default;
    static std::span<const RowRole<SidebarRow>> roles();
};

// The channel sidebar of the selected server: its rows (category headers, channels, threads,
// people in voice channels) patched from the store's reports and the voice session, the
// collapsed categories, and what the header and the menus need to know about the server.
class SidebarModel : public KeyedListModel<SidebarRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    Q_PROPERTY(qint64 guildId READ guildId NOTIFY guildChanged)
    Q_PROPERTY(QString guildName READ guildName NOTIFY guildChanged)
    // The server's channels are known.
    Q_PROPERTY(bool loaded READ loaded NOTIFY guildChanged)
    Q_PROPERTY(bool manageChannels READ manageChannels NOTIFY guildChanged)
    Q_PROPERTY(bool manageServer READ manageServer NOTIFY guildChanged)
    Q_PROPERTY(bool openSettings READ openSettings NOTIFY guildChanged)
    Q_PROPERTY(bool owner READ owner NOTIFY guildChanged)
    // "all", "mentions" or "none".
    Q_PROPERTY(QString notify READ notify NOTIFY guildChanged)
    Q_PROPERTY(bool guildMuted READ guildMuted NOTIFY guildChanged)
    Q_PROPERTY(QStringList serverMenu READ serverMenu NOTIFY guildChanged)
    Q_PROPERTY(qint64 myId READ myId NOTIFY guildChanged)

public:
    explicit SidebarModel(QObject *parent = nullptr);

    void setAppState(AppState *state);
    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);
    // For tests: the time threads are judged against (none: the clock).
    void setNow(std::optional<QDateTime> now) { m_now = std::move(now); }

    qint64 guildId() const { return m_header.guildId; }
    QString guildName() const { return m_header.name; }
    bool loaded() const { return m_header.loaded; }
    bool manageChannels() const { return m_header.rights.manageChannels; }
    bool manageServer() const { return m_header.rights.manageServer; }
    bool openSettings() const { return m_header.rights.openSettings; }
    bool owner() const { return m_header.rights.owner; }
    QString notify() const { return m_header.notify; }
    bool guildMuted() const { return m_header.muted; }
    QStringList serverMenu() const { return m_header.menu; }
    qint64 myId() const { return m_header.myId; }

    Q_INVOKABLE void toggleCollapsed(qint64 categoryId);
    Q_INVOKABLE QStringList channelMenu(qint64 channelId) const;
    Q_INVOKABLE QStringList categoryMenu() const;
    Q_INVOKABLE bool accepts(bool draggedCategory, qint64 draggedId, bool targetCategory,
                             qint64 targetId) const;
    // { category, id, categoryId (0: none), index }, or empty when the target refuses.
    Q_INVOKABLE QVariantMap dropMove(bool draggedCategory, qint64 draggedId, bool targetCategory,
                                     qint64 targetId) const;
    // Opens a channel or thread, hiding the voice stage.
    Q_INVOKABLE void open(qint64 channelId);

signals:
    void appStateChanged();
    void voiceChanged();
    void guildChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &) override { rebuild(); }
    void rebuild() override;

private:
    struct Header {
        qint64 guildId = 0;
        QString name;
        bool loaded = false;
        sidebar::Rights rights;
        QString notify;
        bool muted = false;
        QStringList menu;
        qint64 myId = 0;
        bool operator==(const Header &) const = default;
    };
    GuildPtr guild() const;
    void voiceChanged_();

    QPointer<VoiceView> m_voice;
    QMetaObject::Connection m_voiceConnection;
    QSet<qint64> m_collapsed;
    Header m_header;
    qint64 m_voiceChannel = 0;
    std::optional<QDateTime> m_now;
    // A thread's 72 hours run out without any report.
    QTimer m_ageTimer;
};

} // namespace orvell
