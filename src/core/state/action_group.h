#pragma once

#include "records/guild.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace orvell {

class ApiClient;
class AppState;
class RecordStore;

// What the action groups ask of the store beyond its public face.
class ActionHost {
public:
    // Tells listeners about the changes made so far.
    virtual void notify() = 0;
    virtual GuildPtr upsertGuildDetail(const QJsonObject &detail) = 0;
    virtual QCoro::Task<void> refreshGuild(qint64 guildId) = 0;
    // A new token for the same user (after a password change).
    virtual void replaceToken(const QString &token) = 0;

protected:
    ~ActionHost() = default;
};

// A group of user actions: requests to the service and what their answers change. Every
// await is followed by the session check, so an answer for an older session changes nothing.
class ActionGroup {
public:
    ActionGroup(AppState &state, ActionHost &host, ApiClient &api, RecordStore &records)
        : m_state(state)
        , m_host(host)
        , m_api(api)
        , m_records(records)
    {}

protected:
    AppState &m_state;
    ActionHost &m_host;
    ApiClient &m_api;
    RecordStore &m_records;
};

} // namespace orvell
