#pragma once

// The selected server's member list: captions and members in their groups, following the
// store's reports and the voice session's speaking flags.

#include "keyed_list_model.h"
#include "member_rules.h"
#include "voice_view.h"

#include <QPointer>

namespace orvell {

class ServerMembersModel : public KeyedListModel<members::MemberListRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    // The server shown; 0 without one.
    Q_PROPERTY(qint64 guildId READ guildId NOTIFY guildChanged)

public:
    explicit ServerMembersModel(QObject *parent = nullptr);

    void setAppState(AppState *state);
    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);
    qint64 guildId() const { return m_guildId; }

signals:
    void appStateChanged();
    void voiceChanged();
    void guildChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;
    bool rebuildDue() override;

private:
    GuildPtr shownGuild() const;
    bool speaking(qint64 userId) const;
    void speakingChanged();

    QPointer<VoiceView> m_voice;
    QMetaObject::Connection m_voiceConnection;
    qint64 m_guildId = 0;
    bool m_guildCheck = false;
};

} // namespace orvell
