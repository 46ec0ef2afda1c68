#pragma once

#include <sys/types.h>

namespace ProcessGroup {

// Signals a child started as the leader of its own process group: the whole group, so what it
// started goes with it, and the child itself only if it has moved to another group. Never both,
// as a second signal would run a shell's trap twice. The child must not have been reaped yet;
// pidfd, when not -1, is used for the direct signal.
void signal(pid_t leader, int pidfd, int signal) noexcept;

} // namespace ProcessGroup
