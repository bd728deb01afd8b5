#pragma once

#include <QString>

namespace devserver {

class Store;

// Small, hand-made data that shows every record shape: two servers, conversations, friends
// in each state, a few hundred messages. Every demo account signs in with `password`.
void seedDemo(Store &store, const QString &password);

struct GenerateOptions {
    int servers = 100;
    int channelsPerServer = 20;
    int users = 5000;
    int membersPerServer = 200; // the first server takes every user
    int messagesPerChannel = 100;
    // When set, the first server also gets the text channel "лента" with this many messages of
    // every kind (markup, code, mentions, replies, pictures).
    int longChannelMessages = 0;
    // Pictures in "лента": below 0 a few shared ones now and then; otherwise this many messages,
    // spread evenly, each with a picture of its own (0: none at all).
    int longChannelImages = -1;
    quint32 seed = 20261215;
};

// A large deterministic account ("bench") for benchmarks, on top of whatever is there.
void seedGenerated(Store &store, const QString &password, const GenerateOptions &options = {});

} // namespace devserver
