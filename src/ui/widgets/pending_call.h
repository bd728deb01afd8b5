#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

namespace orvell {

// A store call a screen waits on. finished() comes once, never before the caller could
// connect to it (always from the event loop), and the call then deletes itself. Screens turn
// it into a promise with Widgets.wait().
class PendingCall : public QObject {
    Q_OBJECT

public:
    // Runs `task` on behalf of `owner` (the call ends with it, unannounced).
    static PendingCall *start(QObject *owner, QCoro::Task<void> task);
    // Also hands on a value made from the task's result.
    template <typename T, typename Convert>
    static PendingCall *start(QObject *owner, QCoro::Task<T> task, Convert convert)
    {
        return start(owner, [](QCoro::Task<T> running, Convert into) -> QCoro::Task<QVariant> {
            co_return into(co_await std::move(running));
        }(std::move(task), std::move(convert)));
    }
    static PendingCall *start(QObject *owner, QCoro::Task<QVariant> task);
    // A call refused before it began (no store, bad arguments).
    static PendingCall *failed(QObject *owner, const QString &error);

signals:
    void finished(bool ok, const QString &error, const QVariant &value);

private:
    explicit PendingCall(QObject *owner);
    void finish(bool ok, const QString &error, const QVariant &value);
    static QCoro::Task<void> run(QPointer<PendingCall> call, QCoro::Task<QVariant> task);
};

} // namespace orvell
