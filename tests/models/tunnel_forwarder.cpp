// Stands in for the Session Manager plug-in of a port forward in tests: announces a session as
// the real one does, listens on the local port named in the --parameters JSON it is given, and
// relays every connection to 127.0.0.1:$FAKE_REMOTE_PORT, which plays the remote port. Writes
// its process id to $FAKE_FORWARDER_PID so a test can kill it.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

int localPort(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--parameters") != 0)
            continue;
        const std::string json = argv[i + 1];
        const std::string key = "\"localPortNumber\":[\"";
        const std::size_t at = json.find(key);
        if (at != std::string::npos)
            return std::atoi(json.c_str() + at + key.size());
    }
    return 0;
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const int port = localPort(argc, argv);
    const char* remote = std::getenv("FAKE_REMOTE_PORT");
    if (port <= 0 || !remote)
        return 2;
    if (const char* pidFile = std::getenv("FAKE_FORWARDER_PID"))
        std::ofstream(pidFile) << getpid() << '\n';
    const char* id = std::getenv("FAKE_SSM_SESSION_ID");
    std::printf("\nStarting session with SessionId: %s\n", id ? id : "tunnel-0a1b2c3d");
    std::fflush(stdout);

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        std::fprintf(stderr, "listen tcp 127.0.0.1:%d: bind: address already in use\n", port);
        return 1;
    }
    std::printf("Port %d opened for sessionId %s.\nWaiting for connections...\n", port,
                id ? id : "tunnel-0a1b2c3d");
    std::fflush(stdout);

    // Pairs of relayed descriptors: index 2k and 2k+1 talk to each other.
    std::vector<int> ends;
    for (;;) {
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        for (const int fd : ends)
            watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0)
            return 1;
        if (watched[0].revents & POLLIN) {
            const int client = ::accept(listener, nullptr, nullptr);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in target = loopback(std::atoi(remote));
            if (client >= 0 && server >= 0 &&
                ::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
                ends.push_back(client);
                ends.push_back(server);
            } else {
                ::close(client);
                ::close(server);
            }
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const std::size_t index = i - 1;
            const int peer = ends[index ^ 1];
            char buffer[4096];
            const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
            if (got <= 0 || ::write(peer, buffer, static_cast<std::size_t>(got)) != got) {
                // One side gone: close the pair and forget it.
                ::close(watched[i].fd);
                ::close(peer);
                ends[index] = ends[index ^ 1] = -1;
            }
        }
        std::erase(ends, -1);
    }
}
