#pragma once
// A simulator on loopback for runs of the real program: it names the player's club "DR" on every
// connection and acknowledges every shot with code 200, until it goes.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "support/loopback.h"

namespace kestrin::test_support {

class NamingSimulator {
public:
    NamingSimulator() : thread_([this](std::stop_token stop) { serve(stop); }) {}
    // "127.0.0.1:port", for the settings' gspro_addr.
    std::string address() const { return listener_.address(); }

private:
    LoopbackListener listener_;
    std::jthread thread_;

    static bool readable(int fd, const std::stop_token& stop) {
        pollfd p{fd, POLLIN, 0};
        while (!stop.stop_requested())
            if (::poll(&p, 1, 100) > 0) return true;
        return false;
    }
    static void send_all(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }
    void serve(const std::stop_token& stop) {
        while (readable(listener_.fd(), stop)) {
            const int fd = ::accept(listener_.fd(), nullptr, nullptr);
            if (fd < 0) continue;
            send_all(fd, R"({"Code":201,"Message":"Player","Player":{"Handed":"RH","Club":"DR"}})");
            char buf[4096];
            while (readable(fd, stop)) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                if (std::string_view(buf, static_cast<size_t>(n)).find("BallData") != std::string_view::npos)
                    send_all(fd, R"({"Code":200,"Message":"Shot received successfully"})");
            }
            ::close(fd);
        }
    }
};

}  // namespace kestrin::test_support
