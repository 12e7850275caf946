// The simulator link's socket writes against a real peer on loopback: whole messages through a
// socket that takes them in pieces, the send time limit, and a peer that has gone.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "core/gspro/net.h"
#include "support/loopback.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

// A connected pair: the link's end (non-blocking with no delay, as the link keeps it) and the peer's,
// both with small fixed socket buffers (no automatic growth), so that what a socket holds does not
// depend on the machine's settings.
struct Pair {
    static constexpr int BUFFER = 64 * 1024;
    test_support::LoopbackListener listener;
    int link = -1;
    int peer = -1;

    Pair() {
        // The accepted socket takes the listener's receive buffer.
        (void)::setsockopt(listener.fd(), SOL_SOCKET, SO_RCVBUF, &BUFFER, sizeof BUFFER);
        auto address = gspro::net::resolve(listener.address());
        EXPECT_TRUE(address.has_value());
        auto fd = gspro::net::connect(address->front(), 2s);
        EXPECT_TRUE(fd.has_value());
        link = *fd;
        (void)::setsockopt(link, SOL_SOCKET, SO_SNDBUF, &BUFFER, sizeof BUFFER);
        gspro::net::set_nodelay(link);
        gspro::net::set_nonblocking(link, true);
        peer = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_GE(peer, 0);
    }
    ~Pair() {
        if (link >= 0) ::close(link);
        if (peer >= 0) ::close(peer);
    }
    bool link_nonblocking() const { return (::fcntl(link, F_GETFL) & O_NONBLOCK) != 0; }
};

// Many times what the socket buffers of both ends hold, so the write has to wait for room.
std::string big_message() {
    std::string block;
    for (int i = 0; i < 4093; ++i) block.push_back(static_cast<char>('a' + i % 26));  // a prime length
    std::string m;
    while (m.size() < (4u << 20)) m += block;
    return m;
}

TEST(GsproNet, WritesAMessageLargerThanTheSocketTakesWholeWhileThePeerReads) {
    Pair pair;
    const std::string message = big_message();
    std::string received;
    std::thread reader([&] {
        char buf[65536];
        while (received.size() < message.size()) {
            const ssize_t n = ::read(pair.peer, buf, sizeof buf);
            if (n <= 0) return;
            received.append(buf, static_cast<size_t>(n));
        }
    });
    const auto written = gspro::net::write_all(pair.link, message, 10s);
    reader.join();
    EXPECT_TRUE(written.has_value()) << written.error();
    EXPECT_TRUE(received == message);
    EXPECT_TRUE(pair.link_nonblocking());
}

TEST(GsproNet, AWriteTheSocketCannotTakeFailsAtTheLimitAsASendTimeoutDoes) {
    Pair pair;  // the peer never reads
    const auto written = gspro::net::write_all(pair.link, big_message(), 50ms);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), gspro::net::describe(EAGAIN));
    EXPECT_TRUE(pair.link_nonblocking());
}

TEST(GsproNet, AWriteToAPeerThatHasGoneFailsWithoutEndingTheProgram) {
    Pair pair;
    ::close(pair.peer);
    pair.peer = -1;
    // The first write is still taken; on loopback the peer's reset comes back within it, so the
    // next one fails (with an error, not SIGPIPE).
    std::expected<void, std::string> written;
    for (int i = 0; i < 3 && written; ++i) written = gspro::net::write_all(pair.link, "{\"ShotNumber\":1}", 2s);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error() == gspro::net::describe(EPIPE) || written.error() == gspro::net::describe(ECONNRESET))
        << written.error();
}

}  // namespace
