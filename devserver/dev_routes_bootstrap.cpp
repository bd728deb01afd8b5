/*
 * Registers the GET routes that list the caller's guilds, conversations and friends, and show one
 * guild in detail. Each handler filters the shared Store by call.userId and leaves the JSON to
 * Store. The handlers hold a reference to the Store, so it must outlive them.
 */
#include "dev_server.h"

namespace devserver {

void addBootstrapRoutes(DevServer &server)
{
    Store &store = server.store();
    Router &router = server.router();

    router.add("GET", "/api/guilds", [&store](Call &call) {
        QJsonArray list;
        for (const auto &[id, guild] : store.guilds) {
            if (store.isMember(guild, call.userId))
                list.append(store.guildSummaryJson(guild, call.userId));
        }
        return jsonReply(list);
    });

    router.add("GET", "/api/guilds/{}", [&store](Call &call) {
        const Guild *guild = store.guild(call.id(0));
        // A missing guild and one the caller is not in give the same 404, so the reply does not
        // tell which it was.
        if (!guild || !store.isMember(*guild, call.userId))
            throw HttpError{404, QStringLiteral("Сервер не найден"), {}};
        return jsonReply(store.guildDetailJson(*guild, call.userId));
    });

    router.add("GET", "/api/dms", [&store](Call &call) {
        QJsonArray list;
        for (const auto &[id, channel] : store.channels) {
            if (channel.isConversation() && channel.memberIds.contains(call.userId))
                list.append(store.conversationJson(channel, call.userId));
        }
        return jsonReply(list);
    });

    router.add("GET", "/api/friends", [&store](Call &call) {
        QJsonArray list;
        // find, unlike operator[], adds no entry for a caller without friendships, who gets an
        // empty array.
        const auto mine = store.friendships.find(call.userId);
        if (mine != store.friendships.end()) {
            for (const auto &[otherId, status] : mine->second)
                list.append(store.friendJson(otherId, status));
        }
        return jsonReply(list);
    });
}

} // namespace devserver
