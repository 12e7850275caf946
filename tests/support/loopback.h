#pragma once
// A TCP socket on 127.0.0.1 with a port the system picks, for tests that need a real peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

namespace kestrin::test_support {

class LoopbackListener {
public:
    // Listening at once, or only bound, so that connecting is refused until listen() is called.
    enum class Start { Listening, BoundOnly };

    explicit LoopbackListener(Start start = Start::Listening, int backlog = 4) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) fail("socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fail("bind");
        socklen_t len = sizeof a;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) fail("getsockname");
        port_ = ntohs(a.sin_port);
        if (start == Start::Listening) listen(backlog);
    }
    ~LoopbackListener() { ::close(fd_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    void listen(int backlog = 4) {
        if (::listen(fd_, backlog) != 0) fail("listen");
    }

    int fd() const { return fd_; }
    uint16_t port() const { return port_; }
    // "127.0.0.1:<port>"
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    [[noreturn]] void fail(const char* what) {
        const int err = errno;
        if (fd_ >= 0) ::close(fd_);
        throw std::system_error(err, std::generic_category(), what);
    }

    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace kestrin::test_support
