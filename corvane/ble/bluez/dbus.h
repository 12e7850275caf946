#pragma once
// A D-Bus connection served by a thread of its own, and method calls that always come back.
// The BlueZ central talks to bluetoothd through it; the tests' stand-in BlueZ serves its objects
// through it. Unlike the library's own event loop, a bus that goes away ends the thread quietly
// and is reported, instead of ending the process.
//
// Lock rule: sdbus-c++ runs every handler under its own lock, so a handler may take a lock of
// ours, but no code may call into sdbus-c++ (call, emit) while holding a lock that a handler takes.
#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace corvane::ble::dbus {

// "org.bluez.Error.Failed: le-connection-abort-by-local"
std::string error_text(const sdbus::Error& e);

class Connection {
public:
    // Connects to the bus at `address`, or to the system bus without one. The thread does not run
    // yet: add matches and request names first (they wait for the bus), then `start`.
    static std::expected<std::unique_ptr<Connection>, std::string> open(const std::optional<std::string>& address);
    // Stops and joins the thread, then closes the connection.
    ~Connection();
    // Stops and joins the thread; handlers no longer run afterwards, so what they use (match
    // slots, objects) can go before the connection does.
    void stop();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sdbus::IConnection& bus() { return *bus_; }

    // Starts the thread that reads and dispatches the bus's messages. `lost` is called once, on
    // that thread, if the bus goes away; the thread then ends.
    void start(std::function<void(const std::string& why)> lost);
    // Has the thread look at the connection again: after a message was queued or a time limit
    // began on another thread. `call` does it itself; code that emits signals calls it after.
    void wake();
    bool lost() const { return lost_.load(); }

    struct Method {
        std::string destination, path, interface, name;
    };
    using Args = std::function<void(sdbus::MethodCall&)>;
    using Reply = std::function<void(sdbus::MethodReply&)>;

    // Calls a method and waits for its answer: at most `limit` (the call's D-Bus time limit) and
    // a short margin in case the thread is stuck. `args` writes the arguments; `reply` reads the
    // answer on the connection's thread and may throw sdbus::Error for an answer of the wrong
    // form. An error reply, a time-out, a lost bus or an unreadable answer give the error's text.
    // Never call it from the connection's own thread.
    std::expected<void, std::string> call(const Method& method, const Args& args, const Reply& reply,
                                          std::chrono::milliseconds limit);

private:
    Connection(std::unique_ptr<sdbus::IConnection> bus, int wake_fd);
    void run(std::stop_token stop);

    std::unique_ptr<sdbus::IConnection> bus_;
    int wake_fd_ = -1;
    std::atomic<bool> lost_{false};
    std::function<void(const std::string&)> on_lost_;
    std::jthread thread_;
};

}  // namespace corvane::ble::dbus
