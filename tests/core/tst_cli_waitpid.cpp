// Runs as a process of its own: it forbids waiting on pidfds for the rest of its life, as older
// kernels and some sandboxes do, and checks that runs still report their status and reap.
#include "core/CLI.h"
#include "support/AwaitTask.h"

#include <QTest>

#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
// Compared against `seccomp_data.arch` so that syscall numbers and arguments are read only under
// this ABI's numbering; calls made under any other ABI skip the check and are allowed.
constexpr unsigned int thisArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned int thisArch = AUDIT_ARCH_AARCH64;
#else
// Zero marks an architecture without a known audit value: `refuseWaitingOnPidfds` then returns
// false and the whole test is skipped.
constexpr unsigned int thisArch = 0;
#endif

// Compared with the first `waitid` argument inside the filter, and cast to `idtype_t` to make the
// same call directly in `initTestCase`.
constexpr unsigned int pidfdIdType = 3; // P_PIDFD

// waitid(P_PIDFD, ...) fails with EINVAL, as before Linux 5.4; everything else is allowed.
bool refuseWaitingOnPidfds() {
    if (thisArch == 0)
        return false;
    // Jump offsets count from the next instruction. The filter loads arch and allows any call on a
    // mismatch, loads the syscall number and jumps 3 to the final allow when it is not `waitid`,
    // loads `args[0]`, and falls through to return EINVAL only when it equals the pidfd id type,
    // otherwise jumping 1 to allow.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, thisArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_waitid, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, pidfdIdType, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The nine-instruction count is narrowed to `unsigned short`, the type of `sock_fprog`'s
    // length field.
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without no-new-privs an unprivileged process may not install a filter. The `&&` skips the
    // seccomp call if that step fails, and once installed the filter cannot be removed and is
    // inherited by every child the test forks.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool hasChildren() {
    siginfo_t info{};
    // `WNOHANG` returns 0 while any child exists, running or exited, and fails with ECHILD once
    // there are none. `WNOWAIT` keeps an exited child waitable, so this check reaps nothing
    // itself.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

} // namespace

class TestCLIWaitpid final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (!refuseWaitingOnPidfds())
            QSKIP("this system cannot install a seccomp filter");
        siginfo_t info{};
        // Proves the filter is active before any run: this direct pidfd wait must fail, and errno
        // must be the EINVAL the filter returns.
        QCOMPARE(::waitid(idtype_t(pidfdIdType), 0, &info, WEXITED | WNOHANG), -1);
        QCOMPARE(errno, EINVAL);
    }

    void statusWithoutPidfdWaits_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("success") << QStringLiteral("printf ok") << 0 << QByteArray("ok");
        QTest::newRow("exit 3") << QStringLiteral("exit 3") << 3 << QByteArray();
        // 137 is 128 plus SIGKILL's number 9, the code expected for a run killed by a signal. The
        // "x" written before the kill must still be captured.
        QTest::newRow("killed by SIGKILL")
            << QStringLiteral("printf x; kill -KILL $$") << 137 << QByteArray("x");
    }
    void statusWithoutPidfdWaits() {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        // Every pidfd wait now fails with EINVAL, so the run has to reach its exit status and
        // output by another wait.
        const CLIResult result = test::awaitTask(
            CLI::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, {}));
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.stdoutBytes, out);
        // Reaped: no zombie is left.
        QVERIFY(!hasChildren());
    }
};

QTEST_GUILESS_MAIN(TestCLIWaitpid)
#include "tst_cli_waitpid.moc"
