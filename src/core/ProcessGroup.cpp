#include "core/ProcessGroup.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

void ProcessGroup::signal(pid_t leader, int pidfd, int signal) noexcept {
    if (leader <= 0)
        return;
    ::kill(-leader, signal);
    // Asked after the group was signalled, so a child moving at that moment gets it either way.
    if (::getpgid(leader) == leader)
        return;
    if (pidfd < 0 || ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) != 0)
        ::kill(leader, signal);
}
