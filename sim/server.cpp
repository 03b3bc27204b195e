/*
 * Serves callers either through one poll loop over sockets or through blocking reads and writes on
 * descriptors 0 and 1. In the loop, bytes go from the socket into a connection's received, through
 * its Caller one at a time, and the Caller's output goes to unsent and out again. The helpers
 * report an ended connection by the closing flag or a false result, and run_server alone closes
 * the connections it holds. The standard input path needs no such queues, as it writes the
 * Caller's output before it reads more.
 */
#include "sim/server.h"

#include "sim/caller.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

constexpr std::size_t read_block_bytes = 4096;
constexpr std::size_t output_bound_bytes = 64 * 1024;
constexpr std::size_t max_callers = 64;

// Has no destructor that closes fd, so the descriptor must be closed before the entry is dropped.
// An fd of -1 marks an entry for removal.
struct Connection {
    int fd = -1;
    std::unique_ptr<Caller> caller;
    std::string unsent;   // bytes for the caller not yet taken by the socket
    std::string received; // bytes read but not yet fed to the caller
    bool closing = false;
};

// Feeds what was received while the unsent backlog is small.
void feed(Connection& connection) {
    std::size_t used = 0;
    // The bound is tested before each byte, so the backlog can pass it by what one byte brings
    // out: with 60000 bytes unsent and 5535 pending, one more is fed; with 5536 pending, none is.
    // Bytes not fed stay in received.
    while (used < connection.received.size() && !connection.caller->hung_up() &&
           connection.unsent.size() + connection.caller->pending_output() < output_bound_bytes) {
        connection.caller->receive(static_cast<unsigned char>(connection.received[used++]));
    }
    connection.received.erase(0, used);
    connection.unsent += connection.caller->take_output();
    if (connection.caller->hung_up()) {
        // The connection lives on until unsent is empty, so the last words can still go out; input
        // after the goodbye is dropped.
        connection.closing = true;
        connection.received.clear();
    }
}

// Sends what the socket takes now; false when the caller has gone.
bool flush(Connection& connection) {
    while (!connection.unsent.empty()) {
        const ssize_t sent = ::send(connection.fd, connection.unsent.data(),
                                    connection.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full socket buffer is no failure: the rest stays in unsent, and run_server asks poll
        // for POLLOUT.
        if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        connection.unsent.erase(0, static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads one block; false when the caller has hung up or the line failed.
bool read_some(Connection& connection) {
    char buffer[read_block_bytes];
    const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    connection.received.append(buffer, static_cast<std::size_t>(got));
    return true;
}

int open_listener(const SimOptions& options, std::string& shown_address, int& port) {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, options.bind_address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(options.port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, options.bind_address.c_str(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(options.port));
        length = sizeof *v6;
    } else {
        std::fprintf(stderr, "zentarium-sim: --bind needs a numeric address, not %s\n",
                     options.bind_address.c_str());
        return -1;
    }
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        std::perror("zentarium-sim: socket");
        return -1;
    }
    // Lets the board start again on a port where old connections still linger in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0) {
        std::fprintf(stderr, "zentarium-sim: cannot listen on %s:%d: %s\n",
                     options.bind_address.c_str(), options.port, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // With port 0 the system picks a free one, so the number to show is read back from the socket.
    port = ntohs(family == AF_INET ? v4->sin_port : v6->sin6_port);
    shown_address = family == AF_INET ? options.bind_address : "[" + options.bind_address + "]";
    return fd;
}

void accept_callers(int listener, std::vector<Connection>& connections, const Universe& universe,
                    std::uint64_t seed) {
    // Takes waiting callers until accept4 fails, which on this non-blocking listener is also how
    // an empty queue shows.
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (connections.size() >= max_callers) {
            static constexpr char busy[] = "All lines are busy. Please call again later.\r\n";
            (void)!::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        Connection connection;
        connection.fd = fd;
        connection.caller = std::make_unique<Caller>(universe, seed, true);
        // A Caller may have output before it gets any input; queued here, it makes the next poll
        // ask for POLLOUT.
        connection.unsent = connection.caller->take_output();
        connections.push_back(std::move(connection));
    }
}

} // namespace

int run_server(const SimOptions& options, const Universe& universe) {
    std::string shown_address;
    int port = 0;
    const int listener = open_listener(options, shown_address, port);
    if (listener < 0) return 1;
    std::printf("listening on %s:%d\n", shown_address.c_str(), port);
    std::fflush(stdout);

    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    for (;;) {
        // The listener is entry 0 and connection i is entry i + 1, so connections must keep its
        // order and size until the revents have been read.
        fds.assign(1, pollfd{listener, POLLIN, 0});
        for (const Connection& connection : connections) {
            short events = 0;
            if (!connection.closing && connection.received.empty()) events |= POLLIN;
            if (!connection.unsent.empty()) events |= POLLOUT;
            fds.push_back(pollfd{connection.fd, events, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            std::perror("zentarium-sim: poll");
            return 1;
        }
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            const short revents = fds[i + 1].revents;
            bool alive = (revents & (POLLERR | POLLNVAL)) == 0;
            // A hang-up goes through read_some as well, so bytes that came before it can still be
            // taken.
            if (alive && (revents & (POLLIN | POLLHUP))) alive = read_some(connection);
            if (alive) {
                feed(connection);
                alive = flush(connection);
            }
            if (alive && connection.closing && connection.unsent.empty()) alive = false;
            if (!alive) ::close(connection.fd), connection.fd = -1;
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
        // New callers come in only now, since fds holds no entry for them in this round.
        if (fds[0].revents & POLLIN) accept_callers(listener, connections, universe, options.seed);
    }
}

namespace {

// Puts a terminal on standard input into raw mode for the call and back afterwards.
class RawTerminal {
  public:
    // Does nothing when standard input is not a terminal. Raw mode also turns off the terminal's
    // echo and its signal keys, so Ctrl-C arrives as a byte. active_ is set only when the change
    // succeeded, and only then does the destructor restore saved_.
    RawTerminal() {
        if (::isatty(0) == 0 || ::tcgetattr(0, &saved_) != 0) return;
        termios raw = saved_;
        ::cfmakeraw(&raw); // the board sends its own CR LF
        active_ = ::tcsetattr(0, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (active_) ::tcsetattr(0, TCSANOW, &saved_);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes what the caller has to send and drops it; false once standard output is gone.
bool write_output(Caller& caller) {
    const bool written = write_all(1, caller.output());
    caller.clear_output();
    return written;
}

} // namespace

int run_stdio(const SimOptions& options, const Universe& universe) {
    struct stat info {};
    const bool telnet = ::fstat(0, &info) == 0 && S_ISSOCK(info.st_mode);
    // Lives until the function returns, so each return below puts the terminal back.
    RawTerminal raw;
    Caller caller(universe, options.seed, telnet);
    if (!write_output(caller)) return 1;
    char buffer[read_block_bytes];
    while (!caller.hung_up()) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of input and a failed read both end the call with status 0; status 1 is kept for
        // output that fails.
        if (got <= 0) return 0;
        for (ssize_t i = 0; i < got && !caller.hung_up(); ++i) {
            caller.receive(static_cast<unsigned char>(buffer[i]));
            // The output is written as it grows, so the backlog stays small.
            if (caller.pending_output() >= output_bound_bytes && !write_output(caller)) return 1;
        }
        // Runs after a hang-up too, so the goodbye is written before the loop ends.
        if (!write_output(caller)) return 1;
    }
    return 0;
}

} // namespace sim
