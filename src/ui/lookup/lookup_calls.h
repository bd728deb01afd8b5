#pragma once

// The store operations forwarding, search and pins wait on. The views call the store through
// these so that tests can put answers of their choosing (and their timing) in its place.

#include "api/extension_apis.h"
#include "records/message.h"
#include "state/app_state.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>

namespace orvell {

struct LookupCalls {
    std::function<QCoro::Task<void>(qint64 messageId, qint64 channelId, QString comment)> forward;
    std::function<QCoro::Task<SearchPage>(qint64 guildId, QString query, int offset)> search;
    std::function<QCoro::Task<QList<Message>>(qint64 channelId)> pins;
    std::function<QCoro::Task<void>(qint64 messageId, bool pinned)> setPinned;

    // The store's own operations; each fails when the store has gone.
    static LookupCalls of(AppState *state);
};

} // namespace orvell
