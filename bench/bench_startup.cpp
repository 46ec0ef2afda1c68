// Launch to tray icon: Skylet against a bare QSystemTrayIcon program, started in turns in the
// same run so a slower machine moves both. The benchmark is the XEmbed tray itself, so the
// moment counted is the icon asking to be docked. Needs a real X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_startup
// The goal is a ratio (Skylet's median over the bare program's) of at most 1.5.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// Spawned programs and the bus daemon get their environment from this array, the process's own
// variables as POSIX keeps them.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// xcb hands back replies and events in memory the caller must release with free; this type
// releases them when they go out of scope.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// An XEmbed system tray that notes dock requests and docks nothing.
class Tray {
public:
    // xcb_connect opens the display named by DISPLAY and writes the default screen's number into
    // m_screen; on any failure below, the constructor returns early and m_ready stays false.
    Tray() : m_connection(xcb_connect(nullptr, &m_screen)) {
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        // The roots iterator starts at screen 0, so it is stepped forward to the screen
        // xcb_connect reported, whose number is part of the selection's name (screen 0 gives
        // _NET_SYSTEM_TRAY_S0).
        for (int i = 0; i < m_screen; ++i)
            xcb_screen_next(&screens);
        const xcb_screen_t* screen = screens.data;
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + std::to_string(m_screen));
        m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        m_window = xcb_generate_id(m_connection);
        // A 1x1 window that is never mapped; it exists only to own the selection and to be named
        // in the MANAGER message.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);
        // Setting the owner has no reply, so the owner is read back to confirm this window really
        // holds the selection before the tray counts as ready.
        const Owned<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(
                m_connection, xcb_get_selection_owner(m_connection, selection), nullptr),
            &std::free);
        if (!owner || owner->owner != m_window)
            return;
        // Tells clients already waiting for a tray that there is one.
        xcb_client_message_event_t manager{};
        // The MANAGER announcement: a timestamp, the selection atom and the owning window, sent to
        // the root with StructureNotify so any client watching the root learns of the tray.
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen->root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = m_window;
        xcb_send_event(m_connection, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
        // Nothing waits on a reply after the send, so without this flush the announcement could
        // sit in the output buffer.
        xcb_flush(m_connection);
        m_ready = true;
    }
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;
    ~Tray() { xcb_disconnect(m_connection); }

    [[nodiscard]] bool ready() const noexcept { return m_ready; }

    // The time the next dock request came, none when none came before the deadline.
    std::optional<Clock::time_point> waitForDock(Clock::time_point deadline) {
        // Drains every queued event first, then sleeps on the connection's socket until data
        // arrives or the deadline passes, and loops.
        while (true) {
            while (const Owned<xcb_generic_event_t> event{xcb_poll_for_event(m_connection),
                                                          &std::free}) {
                // The high bit marks events that came through SendEvent, as dock requests do, so
                // it is masked off before the type is compared.
                if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                    continue;
                const auto* message =
                    reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                // In the tray protocol, opcode 0 in the second word is the dock request; other
                // opcodes such as message traffic are passed over.
                constexpr std::uint32_t requestDock = 0;
                if (message->type == m_opcode && message->data.data32[1] == requestDock)
                    return Clock::now();
            }
            // Rounded down to whole milliseconds: with 0.9 ms left the count is 0 and no dock is
            // reported.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(m_connection))
                return std::nullopt;
            // The result of poll is not needed: a timeout or a wake both lead back to draining
            // events and rechecking the deadline.
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&descriptor, 1, int(left.count()));
        }
    }

private:
    // Interns the name, creating the atom if the server has none yet; a failed request yields
    // XCB_ATOM_NONE.
    xcb_atom_t atom(const std::string& name) {
        const Owned<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                m_connection,
                xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.data()), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Declared before m_connection on purpose: members are set up in declaration order, so this
    // default of 0 is set first and the value xcb_connect writes then stands.
    int m_screen = 0;
    xcb_connection_t* m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_opcode = XCB_ATOM_NONE;
    bool m_ready = false;
};

// A desktop user's surroundings without their files: a home, settings and aws profiles of the
// benchmark's own, and a session bus as every desktop has.
class Session {
public:
    Session() {
        const QByteArray home = QFile::encodeName(m_home.path());
        QFile config(m_home.filePath(QStringLiteral("aws-config")));
        if (config.open(QIODevice::WriteOnly))
            config.write("[default]\nregion = eu-west-1\n");
        // Each override replaces any inherited variable of the same name, so the programs read
        // settings, caches and aws profiles only from the temporary home.
        m_overrides = {"HOME=" + home,
                       "XDG_CONFIG_HOME=" + home + "/.config",
                       "XDG_DATA_HOME=" + home + "/.local/share",
                       "XDG_CACHE_HOME=" + home + "/.cache",
                       "AWS_CONFIG_FILE=" + home + "/aws-config",
                       "AWS_SHARED_CREDENTIALS_FILE=" + home + "/aws-credentials"};
        // A bus is started only when none is inherited, and its address then joins the overrides.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            startBus();
        // Keeps each inherited variable whose "NAME=" prefix no override starts with;
        // "HOME=/home/x" yields "HOME=" and is dropped. An entry without '=' yields an empty
        // prefix, which every override starts with, so it is dropped too.
        for (char** variable = environ; *variable; ++variable) {
            const QByteArray entry(*variable);
            const QByteArray name = entry.left(entry.indexOf('=') + 1);
            if (std::ranges::none_of(m_overrides, [&name](const QByteArray& override) {
                    return override.startsWith(name);
                }))
                m_environment.push_back(entry);
        }
        m_environment.insert(m_environment.end(), m_overrides.begin(), m_overrides.end());
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (m_bus > 0) {
            ::kill(m_bus, SIGTERM);
            ::waitpid(m_bus, nullptr, 0);
        }
    }

    // Launch to dock request, or none when the icon did not come within ten seconds.
    std::optional<double> startToIcon(const char* program, Tray& tray) {
        // The pointers refer into m_environment and stay valid because nothing changes it while
        // the child is spawned.
        std::vector<char*> environment;
        for (QByteArray& entry : m_environment)
            environment.push_back(entry.data());
        environment.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program), nullptr};
        // The clock starts before posix_spawn, so the cost of spawning is counted in the start
        // time.
        const Clock::time_point start = Clock::now();
        pid_t pid = 0;
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environment.data()) != 0 ||
            pid <= 0)
            return std::nullopt;
        // The program is stopped and reaped whether or not it docked, so no instance outlives its
        // measurement.
        const auto docked = tray.waitForDock(start + std::chrono::seconds(10));
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        if (!docked)
            return std::nullopt;
        return std::chrono::duration<double>(*docked - start).count();
    }

private:
    // dbus-daemon runs as a direct child (--nofork) so the destructor can stop it, and prints its
    // address on descriptor 1, which is the pipe's write end.
    void startBus() {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        char program[] = "dbus-daemon";
        char session[] = "--session";
        char nofork[] = "--nofork";
        char print[] = "--print-address=1";
        char* argv[] = {program, session, nofork, print, nullptr};
        const int spawned = ::posix_spawnp(&m_bus, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        // The parent's copy of the write end is closed first; otherwise a daemon that dies without
        // printing would leave read blocked forever instead of returning end of file.
        QByteArray address;
        char byte = 0;
        // Bytes are read one at a time up to the first newline, so only the address line is taken.
        while (spawned == 0 && ::read(pipe[0], &byte, 1) == 1 && byte != '\n')
            address += byte;
        ::close(pipe[0]);
        if (!address.isEmpty())
            m_overrides.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    }

    QTemporaryDir m_home;
    // Zero means no daemon was started, and the destructor then leaves the bus alone.
    pid_t m_bus = 0;
    std::vector<QByteArray> m_overrides;
    std::vector<QByteArray> m_environment;
};

// The upper middle element: {1, 2, 3, 4} gives 3, and nine samples give the fifth; an empty list
// gives 0.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

void startToIcon(benchmark::State& state) {
    Tray tray;
    if (!tray.ready()) {
        state.SkipWithError("no X server, or another tray owns the selection");
        return;
    }
    Session session;
    // Fonts, icons and libraries come from the page cache in every measured start.
    session.startToIcon(BARE_TRAY, tray);
    // Both warm-up starts are discarded.
    session.startToIcon(SKYLET_EXECUTABLE, tray);
    std::vector<double> bare;
    std::vector<double> skylet;
    for (auto _ : state) {
        // Each iteration starts the bare program and then Skylet back to back, so both see the
        // same machine state.
        const auto plain = session.startToIcon(BARE_TRAY, tray);
        const auto ours = session.startToIcon(SKYLET_EXECUTABLE, tray);
        if (!plain || !ours) {
            state.SkipWithError("an icon did not come within ten seconds");
            return;
        }
        bare.push_back(*plain);
        skylet.push_back(*ours);
        // Only Skylet's time is the benchmark's reported time; the bare program's shows up only in
        // the counters.
        state.SetIterationTime(*ours);
    }
    state.counters["bare_ms"] = median(bare) * 1000;
    state.counters["skylet_ms"] = median(skylet) * 1000;
    // For example, medians of 0.30 s and 0.25 s give a ratio of 1.2.
    state.counters["ratio"] = median(skylet) / median(bare);
}
BENCHMARK(startToIcon)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
