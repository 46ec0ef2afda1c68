#pragma once

#include <csignal>
#include <sys/types.h>

// How a child process ended, as the code the app reports: its exit status, 128 plus the signal
// that ended it, or -1 when that cannot be known.
namespace ChildExit {

[[nodiscard]] int code(const siginfo_t& info) noexcept;
[[nodiscard]] int codeOfStatus(int status) noexcept;
// The classic wait status of what waitid reported, for callers that use WIFEXITED and friends.
[[nodiscard]] int waitStatus(const siginfo_t& info) noexcept;

// Reaps a child that has exited, through its pidfd, or by its pid where the kernel cannot wait
// on pidfds (before 5.4, some sandboxes); either way no zombie remains.
[[nodiscard]] int reap(int pidfd, pid_t pid) noexcept;

} // namespace ChildExit
