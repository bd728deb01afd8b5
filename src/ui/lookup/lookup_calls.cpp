/*
 * Binds the store operations behind forwarding, search and pins to one store, each as a coroutine
 * that first checks that the store still exists. A missing store becomes an ApiException with code
 * 0, so whoever awaits the task handles it like a failed request.
 */
#include "lookup_calls.h"

#include "api/api_exception.h"

namespace orvell {

namespace {

[[noreturn]] void noStore()
{
    throw ApiException(0, QStringLiteral("Нет соединения с сервером"));
}

// The coroutines are free functions with parameters by value, because those are kept in the
// coroutine's frame. The captures of a lambda coroutine would live only as long as the lambda
// itself.
QCoro::Task<void> forwardVia(QPointer<AppState> state, qint64 messageId, qint64 channelId,
                             QString comment)
{
    if (!state)
        noStore();
    co_await state->forwardMessage(messageId, channelId, std::move(comment));
}

QCoro::Task<SearchPage> searchVia(QPointer<AppState> state, qint64 guildId, QString query,
                                  int offset)
{
    if (!state)
        noStore();
    co_return co_await state->search(guildId, std::move(query), offset);
}

QCoro::Task<QList<Message>> pinsVia(QPointer<AppState> state, qint64 channelId)
{
    if (!state)
        noStore();
    co_return co_await state->pins(channelId);
}

QCoro::Task<void> setPinnedVia(QPointer<AppState> state, qint64 messageId, bool pinned)
{
    if (!state)
        noStore();
    co_await state->setPinned(messageId, pinned);
}

} // namespace

LookupCalls LookupCalls::of(AppState *state)
{
    const QPointer<AppState> store(state);
    return {
        [store](qint64 messageId, qint64 channelId, QString comment) {
            return forwardVia(store, messageId, channelId, std::move(comment));
        },
        [store](qint64 guildId, QString query, int offset) {
            return searchVia(store, guildId, std::move(query), offset);
        },
        [store](qint64 channelId) { return pinsVia(store, channelId); },
        [store](qint64 messageId, bool pinned) { return setPinnedVia(store, messageId, pinned); }};
}

} // namespace orvell
