#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace orvell::test {

namespace detail {

template <typename T>
struct AwaitState {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    QPointer<QEventLoop> loop;
};

// A coroutine of its own with its own share of the state: when a wait gives up, the task goes on
// (it ends later, say when its client goes) and then writes into the state, never into the stack
// frame of a wait that has already returned.
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value = true;
        } else {
            state->value = co_await task;
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

} // namespace detail

// Runs a task to its end in a nested event loop and hands back its value or rethrows its
// exception. (QCoro's own waitFor loses exceptions and then never returns.)
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 20'000)
{
    auto state = std::make_shared<detail::AwaitState<T>>();
    auto running = detail::runInto<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw std::runtime_error("task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The exception of type E the task ended with, or none when it succeeded.
template <typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T> task, int timeoutMs = 20'000)
{
    try {
        await(std::move(task), timeoutMs);
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace orvell::test
