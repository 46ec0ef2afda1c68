/*
 * Turns how a child ended into the code the app reports, from either the siginfo that waitid fills
 * or a classic wait status, and rebuilds that status from a siginfo. reap tries the pidfd first
 * and falls back to waitpid by pid when waitid fails, retrying both on EINTR.
 */
#include "core/ChildExit.h"

#include <cerrno>
#include <sys/wait.h>

namespace ChildExit {

int code(const siginfo_t& info) noexcept {
    switch (info.si_code) {
    case CLD_EXITED:
        return info.si_status;
    case CLD_KILLED:
    case CLD_DUMPED:
        // A signal death reports 128 plus the signal, so SIGKILL (9) gives 137.
        return 128 + info.si_status;
    default:
        return -1;
    }
}

int codeOfStatus(int status) noexcept {
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

int waitStatus(const siginfo_t& info) noexcept {
    switch (info.si_code) {
    case CLD_EXITED:
        return (info.si_status & 0xff) << 8;
    case CLD_DUMPED:
        // The low seven bits hold the signal and 0x80 marks the core dump, so a dumped SIGSEGV
        // (11) gives 0x8b.
        return (info.si_status & 0x7f) | 0x80;
    default:
        return info.si_status & 0x7f;
    }
}

int reap(int pidfd, pid_t pid) noexcept {
    siginfo_t info{};
    int rc = 0;
    do {
        rc = ::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0)
        return code(info);
    // The child has exited, so this returns at once.
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited > 0 ? codeOfStatus(status) : -1;
}

} // namespace ChildExit
