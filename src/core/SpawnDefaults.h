#pragma once

#include <csignal>
#include <spawn.h>

// A child starts with nothing blocked and every signal at its default, whatever the app has
// blocked or ignored: a tool that inherits an ignored SIGINT or SIGPIPE misbehaves.
inline void startWithDefaultSignals(posix_spawnattr_t& attributes) noexcept {
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}
