#include "detach.h"

#include <QLoggingCategory>
#include <exception>

namespace orvell {

Q_LOGGING_CATEGORY(lcTasks, "orvell.tasks")

namespace {

QCoro::Task<void> runDetached(QCoro::Task<void> task, const char *what)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        qCWarning(lcTasks) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcTasks) << what << "failed";
    }
}

} // namespace

void detach(QCoro::Task<void> task, const char *what)
{
    // The returned task is dropped; QCoro lets the coroutine finish on its own.
    runDetached(std::move(task), what);
}

QCoro::Task<void> discard(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

} // namespace orvell
