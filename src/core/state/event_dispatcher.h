#pragma once

#include "records/channel.h"
#include "records/guild.h"
#include "records/message.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace orvell {

class AlertPolicy;
class Histories;
class RecordStore;

// The realtime dispatcher: every event type the service sends, each applied idempotently to
// the records, histories and alerts it is given. Each handler reads and checks its whole
// payload before it changes anything, so a malformed event leaves the mirror as it was and is
// only logged.
class EventDispatcher {
public:
    // What the handlers ask of the store beyond the parts they change themselves: the steps
    // that also move the selection, start requests or time the message marks.
    class Host {
    public:
        virtual void startResync() = 0;
        virtual void startGuildRefresh(qint64 guildId) = 0;
        virtual GuildPtr upsertGuildDetail(const QJsonObject &detail) = 0;
        virtual void detailApplied(const Guild &guild) = 0;
        virtual void loseGuild(qint64 guildId, std::optional<QString> reason) = 0;
        // A thread went away: a server whose remembered channel it was falls back to its parent.
        virtual void threadRemoved(qint64 guildId, qint64 threadId,
                                   std::optional<qint64> parentId) = 0;
        virtual void upsertDm(Channel conversation) = 0;
        virtual void removeDm(qint64 conversationId) = 0;
        virtual void applyEventMessage(Message message) = 0;
        virtual void applyReaction(qint64 channelId, qint64 messageId, qint64 userId,
                                   const QString &emoji, bool add) = 0;
        virtual bool removeWithAnimation(qint64 channelId, qint64 messageId) = 0;
        virtual void flashMessage(qint64 channelId, qint64 messageId) = 0;
        virtual void noteTyping(qint64 channelId, qint64 userId) = 0;
        virtual void voiceEvent(const QJsonObject &payload) = 0;
        // Prepares the opening of the selected channel if the selection moved; true when it did.
        virtual bool openSelectedIfMoved() = 0;
        virtual void notify() = 0;

    protected:
        ~Host() = default;
    };

    EventDispatcher(Host &host, RecordStore &records, Histories &histories, AlertPolicy &alerts);

    void dispatch(const QJsonObject &event);

    struct Parts {
        Host &host;
        RecordStore &records;
        Histories &histories;
        AlertPolicy &alerts;
    };

private:
    Parts m_parts;
};

} // namespace orvell
