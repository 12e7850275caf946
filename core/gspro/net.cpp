/*
 * Turns "host:port" text into socket addresses, opens TCP connections with a bounded wait, and
 * moves bytes over them. resolve yields entries that connect takes one at a time, and the
 * descriptor connect returns belongs to the caller. It is still in non-blocking mode: write_all
 * copes with either mode, while read_some behaves as the mode dictates. System errors are turned
 * into text through describe.
 */
#include "core/gspro/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace kestrin::gspro::net {

std::string describe(int err) {
    char buf[256];
    // GNU strerror_r returns the text (which may or may not be in buf).
    return std::string(strerror_r(err, buf, sizeof buf));
}

namespace {

// Any family other than AF_INET6 is read as IPv4, so the caller must filter families first, as
// resolve does.
std::string format_address(const sockaddr* sa) {
    char host[INET6_ADDRSTRLEN] = {};
    if (sa->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        return fmt::format("[{}]:{}", host, ntohs(in6->sin6_port));
    }
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in4->sin_addr, host, sizeof host);
    return fmt::format("{}:{}", host, ntohs(in4->sin_port));
}

}  // namespace

std::expected<std::vector<Address>, std::string> resolve(std::string_view address) {
    const size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return std::unexpected(std::string("invalid socket address"));
    std::string host(address.substr(0, colon));
    const std::string port(address.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // The digit and length checks must run before stoul, which throws on text without a number.
    // Five digits give at most 99999, which cannot overflow, and the last test then rejects 65536
    // and above.
    if (host.empty() || port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 ||
        std::stoul(port) > 65535)
        return std::unexpected(std::string("invalid socket address"));

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // EAI_SYSTEM means the real cause is in errno; the other codes have their own texts in
    // gai_strerror.
    if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0)
        return std::unexpected(rc == EAI_SYSTEM ? describe(errno) : std::string(gai_strerror(rc)));

    std::vector<Address> out;
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
        Address a;
        // Only the two IP families get here, and sockaddr_storage has room for both. The copy is
        // needed because the list is freed below.
        std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
        a.len = ai->ai_addrlen;
        a.text = format_address(ai->ai_addr);
        out.push_back(std::move(a));
    }
    freeaddrinfo(found);
    if (out.empty()) return std::unexpected(std::string("no address found"));
    return out;
}

std::expected<int, std::string> connect(const Address& address, std::chrono::milliseconds timeout) {
    // Non-blocking from the start, so ::connect returns at once and the poll below can limit the
    // wait.
    const int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(describe(errno));
    // The error number is passed in by value before close runs, so close cannot overwrite the
    // errno being reported.
    const auto fail = [fd](int err) {
        ::close(fd);
        return std::unexpected(describe(err));
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.len) != 0) {
        if (errno != EINPROGRESS) return fail(errno);
        pollfd p{fd, POLLOUT, 0};
        int rc;
        do rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
        while (rc < 0 && errno == EINTR);
        if (rc < 0) return fail(errno);
        if (rc == 0) return fail(ETIMEDOUT);
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only says that the attempt has ended; a refused connection wakes poll too.
        // SO_ERROR holds the outcome, with 0 meaning connected.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return fail(errno);
        if (err != 0) return fail(err);
    }
    return fd;
}

void set_nodelay(int fd) {
    const int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void set_nonblocking(int fd, bool on) {
    // F_SETFL replaces the whole flag set, so the current flags are read first and only O_NONBLOCK
    // changes.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return;
    (void)::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
    while (!bytes.empty()) {
        // MSG_DONTWAIT keeps this call from blocking whatever the socket's mode, and MSG_NOSIGNAL
        // makes a closed peer an EPIPE error instead of a SIGPIPE, which by default ends the
        // process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // A send may take only part: of 100 bytes with 60 taken, the next round offers the
            // other 40. If a later round fails, those 60 are already sent and the caller is not
            // told.
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(describe(errno));
        // The socket takes nothing more for now: wait for room as long as a send timeout would.
        pollfd p{fd, POLLOUT, 0};
        int rc;
        do rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
        while (rc < 0 && errno == EINTR);
        if (rc < 0) return std::unexpected(describe(errno));
        if (rc == 0) return std::unexpected(describe(EAGAIN));  // what a blocking send reports at its timeout
    }
    return {};
}

ReadOutcome read_some(int fd, std::string& out, std::string& error) {
    char piece[4096];
    for (;;) {
        // No flags are passed, so on a blocking socket this waits for data; WouldBlock is the
        // usual answer when a non-blocking one is empty.
        const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
        if (n > 0) {
            out.append(piece, static_cast<size_t>(n));
            return ReadOutcome::Data;
        }
        if (n == 0) return ReadOutcome::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadOutcome::WouldBlock;
        error = describe(errno);
        return ReadOutcome::Error;
    }
}

}  // namespace kestrin::gspro::net
