#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <stop_token>

// Waits on the monotonic clock; a stop request ends the wait early with CancelledError.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration, std::stop_token stop);
