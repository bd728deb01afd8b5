#pragma once

// A server's sounds as the soundboard panel and the sounds tab show them, patched from the
// store's reports, with the actions both offer: trigger, preview, add and delete.

#include "keyed_list_model.h"
#include "pending_call.h"
#include "voice_view.h"

#include <QPointer>
#include <QTimer>
#include <functional>

namespace orvell {

struct SoundRow {
    qint64 key = 0; // sound id
    QString name;
    QString emoji; // as shown: the sound's own or a speaker
    QString duration;
    QString tooltip;
    bool operator==(const SoundRow &) const = default;
    static std::span<const RowRole<SoundRow>> roles();
};

class SoundListModel : public KeyedListModel<SoundRow, GuildListBase> {
    Q_OBJECT
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    Q_PROPERTY(bool guildKnown READ guildKnown NOTIFY summaryChanged)
    Q_PROPERTY(bool canManage READ canManage NOTIFY summaryChanged)
    Q_PROPERTY(bool canUpload READ canUpload NOTIFY summaryChanged)
    Q_PROPERTY(QString title READ title NOTIFY summaryChanged)
    // The sound just triggered, for the highlight; 0 for none.
    Q_PROPERTY(qint64 highlightedId READ highlightedId NOTIFY highlightedIdChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)

public:
    // Asks the service to play a sound; failures arrive as exceptions.
    using Player = std::function<QCoro::Task<void>(qint64 soundId)>;

    explicit SoundListModel(QObject *parent = nullptr);

    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);
    bool guildKnown() const;
    bool canManage() const;
    bool canUpload() const;
    QString title() const;
    qint64 highlightedId() const { return m_highlighted; }
    double volume() const;
    void setVolume(double volume);

    // Replaces the store's trigger (tests).
    void setPlayer(Player player) { m_player = std::move(player); }

    // Highlights the sound and asks the service to play it; a refusal becomes refused(text).
    Q_INVOKABLE void play(qint64 soundId);
    Q_INVOKABLE orvell::PendingCall *preview(qint64 soundId);
    Q_INVOKABLE orvell::PendingCall *remove(qint64 soundId);
    // Uploads the bytes as a sound file and creates the sound; an empty emoji is none.
    Q_INVOKABLE orvell::PendingCall *add(const QString &name, const QString &emoji,
                                         const QString &fileName, const QByteArray &bytes);

signals:
    void voiceChanged();
    void summaryChanged();
    void highlightedIdChanged();
    void volumeChanged();
    // A text for the user's toast.
    void refused(const QString &text);

protected:
    void rebuild() override;

private:
    QCoro::Task<void> runPlay(qint64 soundId);
    void setHighlighted(qint64 soundId);

    QPointer<VoiceView> m_voice;
    qint64 m_highlighted = 0;
    Player m_player;
};

} // namespace orvell
