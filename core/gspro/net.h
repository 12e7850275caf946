#pragma once
// The simulator link's own POSIX socket helpers (not part of the module's interface).
#include <sys/socket.h>

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::gspro::net {

struct Address {
    sockaddr_storage storage{};
    socklen_t len = 0;
    std::string text;  // "127.0.0.1:921", "[::1]:921"
};

// "host:port" (an IPv6 host in brackets) resolved into socket addresses, in the resolver's order.
std::expected<std::vector<Address>, std::string> resolve(std::string_view address);

// A connected TCP socket, or the system's description of the failure; gives up after `timeout`.
std::expected<int, std::string> connect(const Address& address, std::chrono::milliseconds timeout);

void set_nodelay(int fd);
void set_nonblocking(int fd, bool on);

// Writes every byte, blocking or not: whenever the socket takes no more it waits up to `timeout`
// for room, as a send timeout would, and fails with the same error ("Resource temporarily
// unavailable") when none comes. Interrupted writes are retried. The socket's mode stays as it
// is, so a write that fits is one system call on a shot's way.
std::expected<void, std::string> write_all(int fd, std::string_view bytes, std::chrono::milliseconds timeout);

enum class ReadOutcome { Data, WouldBlock, Closed, Error };
// One non-blocking read of up to 4096 bytes appended to `out`; interrupted reads are retried.
ReadOutcome read_some(int fd, std::string& out, std::string& error);

// The system's description of an error number.
std::string describe(int err);

}  // namespace kestrin::gspro::net
