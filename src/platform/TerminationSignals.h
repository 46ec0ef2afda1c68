#pragma once

#include "core/ProcessRun.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <initializer_list>
#include <memory>
#include <vector>

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread. The handler itself only
// writes the signal's number to a pipe (all it may safely do); the event loop reads it and
// emits received(), so quitting runs as ordinary code. One instance at a time; the previous
// handlers come back when it goes.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    TerminationSignals(std::initializer_list<int> numbers, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be set up; the signals then keep their
    // previous handling.
    [[nodiscard]] bool isActive() const noexcept { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signal);

private:
    void drain();

    UniqueFd m_read;
    UniqueFd m_write;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::pair<int, struct sigaction>> m_previous;
};
