#pragma once

#include <QCoroTask>

namespace orvell {

// Starts a task nobody awaits (a click, a timer, an event). Whatever it throws ends in one log
// line naming `what`; nothing escapes into the event loop.
void detach(QCoro::Task<void> task, const char *what);

// Runs an action whose success only its own steps need.
QCoro::Task<void> discard(QCoro::Task<bool> task);

} // namespace orvell
