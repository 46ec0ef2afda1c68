#pragma once

#include "models/AppState.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>

// Runs the event loop until done() holds, re-checking whenever signal fires.
template <class Signal, class Done>
void waitFor(AppState& state, Signal signal, Done done) {
    if (done())
        return;
    QEventLoop loop;
    QObject::connect(&state, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(std::chrono::minutes(2), &loop,
                       [] { qFatal("the fake tool never answered"); });
    loop.exec();
}
