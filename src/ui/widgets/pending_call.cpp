/*
 * Runs a coroutine for a screen and reports its end through one signal. Each start() leads to
 * run(), which turns a result or an exception into the arguments of finish(); failed() goes there
 * directly.
 */
#include "pending_call.h"

#include "api/api_exception.h"
#include "detach.h"

#include <QJSEngine>
#include <QTimer>
#include <exception>

namespace orvell {

PendingCall::PendingCall(QObject *owner)
    : QObject(owner)
{
    // The call ends itself; the script's collector must not end it first.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

PendingCall *PendingCall::start(QObject *owner, QCoro::Task<void> task)
{
    // The task is a parameter, not a capture: parameters live in the coroutine's frame, while
    // captures would die with this temporary lambda at the first suspension.
    return start(owner, [](QCoro::Task<void> running) -> QCoro::Task<QVariant> {
        co_await std::move(running);
        co_return QVariant();
    }(std::move(task)));
}

PendingCall *PendingCall::start(QObject *owner, QCoro::Task<QVariant> task)
{
    auto *call = new PendingCall(owner);
    detach(run(call, std::move(task)), "screen call");
    return call;
}

PendingCall *PendingCall::failed(QObject *owner, const QString &error)
{
    auto *call = new PendingCall(owner);
    call->finish(false, error, {});
    return call;
}

QCoro::Task<void> PendingCall::run(QPointer<PendingCall> call, QCoro::Task<QVariant> task)
{
    bool ok = false;
    QString error;
    QVariant value;
    try {
        value = co_await std::move(task);
        ok = true;
    } catch (const ApiException &failure) {
        error = failure.message();
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    // The owner may have been destroyed during the wait and the call with it; the result is then
    // dropped.
    if (call)
        call->finish(ok, error, value);
}

void PendingCall::finish(bool ok, const QString &error, const QVariant &value)
{
    // A task may end before start() has even returned its call.
    QTimer::singleShot(0, this, [this, ok, error, value] {
        emit finished(ok, error, value);
        // Deferred, so that slots still handling finished() have a live sender.
        deleteLater();
    });
}

} // namespace orvell
