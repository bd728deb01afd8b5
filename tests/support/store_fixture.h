/*
 * Builds service events as JSON and feeds them to a real AppState that has no service to talk to.
 * The free functions return either a piece (a user, member or channel) or a whole event with its
 * "type"; pieces are nested into events, and Store::send() passes an event straight to onEvent().
 * The state is never started here, so it holds what the test sends. Tests call seed() for a
 * ready-made set with fixed ids, or send their own events.
 */
#pragma once

// A store with no service behind it, fed events as the service sends them: for the tests of
// views over the store.

#include "always_online.h"
#include "fake_desktop.h"
#include "prefs/prefs.h"
#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"
#include "state/app_state.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

namespace orvell::test {

// Events as the service sends them --------------------------------------------------------------

inline QJsonObject user(qint64 id, const QString &name)
{
    // The username is the name in lower case: "Ann" gives "ann".
    return {{"id", id}, {"username", name.toLower()}, {"displayName", name}, {"avatarColor", 1}};
}

inline QJsonObject member(qint64 id, const QString &name, const QString &presence = "online")
{
    // Presence sits among the user's own fields here, while friendUpdate() puts it beside a nested
    // user.
    QJsonObject m = user(id, name);
    m.insert("presence", presence);
    return m;
}

inline QJsonObject channel(qint64 id, qint64 guildId, const QString &name,
                           QJsonValue categoryId = {}, int position = 0,
                           const QString &kind = "text")
{
    // A default categoryId is a JSON null, so the key is still present and marks a channel outside
    // any category.
    QJsonObject c{{"id", id},     {"guildId", guildId},       {"name", name},
                  {"kind", kind}, {"categoryId", categoryId}, {"position", position}};
    return c;
}

inline QJsonObject guildCreate(qint64 id, const QString &name, const QJsonArray &channels,
                               const QJsonArray &members, const QJsonArray &categories = {})
{
    // The owner is user 1 in every guild built here, so include a member with id 1 if the owner
    // has to be found in the list.
    return {{"type", "guild_create"},
            {"guild", QJsonObject{{"id", id},
                                  {"name", name},
                                  {"ownerId", 1},
                                  {"inviteCode", "c"},
                                  {"channels", channels},
                                  {"members", members},
                                  {"categories", categories}}}};
}

inline QJsonObject dmUpdate(qint64 id, const QJsonArray &members, qint64 lastMessageId,
                            const QString &kind = "dm")
{
    // lastReadId equals lastMessageId, so the conversation arrives with nothing unread: with 1000,
    // both are 1000. A later message needs a higher id to count as newer.
    return {{"type", "dm_update"},
            {"dm", QJsonObject{{"id", id},
                               {"kind", kind},
                               {"members", members},
                               {"lastMessageId", lastMessageId},
                               {"lastReadId", lastMessageId}}}};
}

inline QJsonObject friendUpdate(qint64 id, const QString &name, const QString &status,
                                const QString &presence = "online")
{
    return {{"type", "friend_update"},
            {"friend",
             QJsonObject{{"user", user(id, name)}, {"status", status}, {"presence", presence}}}};
}

inline QJsonObject message(qint64 id, qint64 channelId, qint64 authorId = 2)
{
    // Author name, text and time are the same for any id, so messages differ only by id, channel
    // and author id.
    return {{"type", "message_create"},
            {"message", QJsonObject{{"id", id},
                                    {"channelId", channelId},
                                    {"author", user(authorId, "Author")},
                                    {"content", "hi"},
                                    {"createdAt", "2024-01-01T00:00:00Z"}}}};
}

inline QJsonObject presence(qint64 userId, const QString &status)
{
    return {{"type", "presence"}, {"userId", userId}, {"status", status}, {"online", true}};
}

inline QJsonObject typing(qint64 channelId, qint64 userId)
{
    return {{"type", "typing"}, {"channelId", channelId}, {"userId", userId}};
}

inline QJsonObject layout(qint64 guildId, const QJsonArray &channels)
{
    // The layout always carries the one category, 10, that seed() gives guild 1. Channels passed
    // in should use 10 or null as their categoryId.
    const QJsonArray categories{
        QJsonObject{{"id", 10}, {"name", "Text"}, {"position", 0}, {"guildId", guildId}}};
    return {{"type", "guild_layout"},
            {"guildId", guildId},
            {"categories", categories},
            {"channels", channels}};
}

inline QJsonObject storeEvent(const QString &type,
                              std::initializer_list<std::pair<QString, QJsonValue>> rest)
{
    QJsonObject e{{"type", type}};
    // insert() replaces an existing key, so a "type" in rest would override the argument, and of
    // two equal keys the later one wins.
    for (const auto &[key, value] : rest)
        e.insert(key, value);
    return e;
}

// A store with no service behind it ---------------------------------------------------------

struct Store {
    // Members are destroyed in reverse order: state goes first, while the desktop and prefs it was
    // built on still exist, and the folder is removed last.
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    test::FakeDesktop desktop;
    std::unique_ptr<AppState> state;

    Store()
    {
        // Secrets stay in memory and the other preferences go to the temporary folder, so each
        // Store begins with an empty profile. The await may run a nested event loop until loading
        // ends, and rethrows if it fails.
        prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                        PrefsStore::open(dir.path(), QStringLiteral("lists"))));
        // Opening a channel asks for its history: let that fail at once, nowhere.
        prefs->setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        AppStateDeps deps;
        // Connectivity is replaced so that the result does not depend on the network of the
        // machine running the tests.
        deps.realtime.connectivity = std::make_unique<test::AlwaysOnline>();
        state = std::make_unique<AppState>(*prefs, desktop, std::move(deps));
    }

    void send(const QJsonObject &e) { state->onEvent(e); }

    // Two servers, three conversations, two friends; home selected.
    void seed()
    {
        const QJsonArray categories{
            QJsonObject{{"id", 10}, {"name", "Text"}, {"position", 0}, {"guildId", 1}}};
        // Channel 100 has no category, while 101 to 103 sit in category 10 at positions 0 to 2,
        // the last one a voice channel. The three members have three different presences.
        send(guildCreate(
            1, "Alpha",
            {channel(100, 1, "rules"), channel(101, 1, "general", 10, 0),
             channel(102, 1, "random", 10, 1), channel(103, 1, "lounge", 10, 2, "voice")},
            {member(1, "Ann"), member(2, "Bob", "offline"), member(3, "Cid", "idle")}, categories));
        QJsonObject talk = channel(201, 2, "talk");
        // Already unread, so one more message leaves the server's row as it was.
        talk.insert("lastMessageId", 50);
        send(guildCreate(2, "Beta", {talk}, {member(1, "Ann"), member(4, "Dan")}));
        // Last message ids fall from 1000 to 800, which gives the conversations a definite order
        // from newest to oldest: 301, 302, 303.
        send(dmUpdate(301, {member(1, "Ann"), member(5, "Eve")}, 1000));
        send(dmUpdate(302, {member(2, "Bob", "offline")}, 900));
        send(dmUpdate(303, {member(3, "Cid"), member(4, "Dan")}, 800, "group"));
        // One accepted friend and one incoming request. Ann is also a guild member and in a
        // conversation, while Fay (6) appears nowhere else.
        send(friendUpdate(1, "Ann", "friend"));
        send(friendUpdate(6, "Fay", "incoming"));
    }
};

} // namespace orvell::test
