/*
 * Runs a D-Bus connection on one thread and lets other threads make blocking calls through it. The
 * thread dispatches what has arrived, then sleeps in poll on the bus's descriptor and on an
 * eventfd that wake() writes to. A call sends its message asynchronously, wakes the thread and
 * sleeps until the reply handler, run by that thread, fills in a shared answer. A failing bus ends
 * the loop and sets lost_, which turns later calls away at once.
 */
#include "corvane/ble/bluez/dbus.h"

#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace corvane::ble::dbus {

std::string error_text(const sdbus::Error& e) {
    if (e.getMessage().empty()) return e.getName();
    return fmt::format("{}: {}", e.getName(), e.getMessage());
}

std::expected<std::unique_ptr<Connection>, std::string> Connection::open(const std::optional<std::string>& address) {
    std::unique_ptr<sdbus::IConnection> bus;
    try {
        bus = address ? sdbus::createSessionBusConnectionWithAddress(*address) : sdbus::createSystemBusConnection();
    } catch (const sdbus::Error& e) {
        return std::unexpected(error_text(e));
    }
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    return std::unique_ptr<Connection>(new Connection(std::move(bus), fd));
}

Connection::Connection(std::unique_ptr<sdbus::IConnection> bus, int wake_fd) : bus_(std::move(bus)), wake_fd_(wake_fd) {}

Connection::~Connection() {
    // The thread uses both the bus and the eventfd, so it is joined before either is released.
    stop();
    bus_.reset();
    ::close(wake_fd_);
}

void Connection::stop() {
    if (!thread_.joinable()) return;
    // Requested before the wake: the other way round, the thread could wake, see no request and
    // sleep again.
    thread_.request_stop();
    wake();
    thread_.join();
}

void Connection::start(std::function<void(const std::string&)> lost) {
    on_lost_ = std::move(lost);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void Connection::wake() {
    const uint64_t one = 1;
    // A full counter already wakes the thread; nothing else can go wrong with an eventfd.
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void Connection::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "dbus");
    auto gone = [&](const std::string& why) {
        // Set first, so that the callback already sees lost() as true.
        lost_ = true;
        if (on_lost_) on_lost_(why);
    };
    while (!stop.stop_requested()) {
        sdbus::IConnection::PollData poll_data;
        try {
            // Drained before sleeping, since messages the library has already read from the socket
            // would not make poll return.
            while (bus_->processPendingRequest())
                if (stop.stop_requested()) return;
            poll_data = bus_->getEventLoopPollData();
        } catch (const sdbus::Error& e) {
            return gone(error_text(e));
        }
        pollfd fds[2] = {{poll_data.fd, static_cast<short>(poll_data.events), 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(fds, 2, poll_data.getPollTimeout()) < 0 && errno != EINTR)
            return gone(fmt::format("poll: {}", std::strerror(errno)));
        // Reading resets the counter, so several wakes count as one; left unread, it would make
        // every later poll return at once.
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
        }
    }
}

std::expected<void, std::string> Connection::call(const Method& method, const Args& args, const Reply& reply,
                                                  std::chrono::milliseconds limit) {
    if (lost_) return std::unexpected(std::string("the D-Bus connection is lost"));
    struct Answer {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        std::optional<std::string> error;
    };
    // Owned by caller and handler together, so it lasts until both are done with it.
    auto answer = std::make_shared<Answer>();
    try {
        auto proxy = sdbus::createProxy(*bus_, method.destination, method.path);
        auto message = proxy->createMethodCall(method.interface, method.name);
        if (args) args(message);
        auto pending = proxy->callMethod(
            message,
            [answer, reply](sdbus::MethodReply& r, const sdbus::Error* error) {
                std::optional<std::string> failed;
                if (error) {
                    failed = error_text(*error);
                } else if (reply) {
                    try {
                        reply(r);
                    } catch (const sdbus::Error& e) {
                        failed = fmt::format("unexpected answer ({})", error_text(e));
                    }
                }
                {
                    std::lock_guard g(answer->mu);
                    answer->error = std::move(failed);
                    answer->done = true;
                }
                answer->cv.notify_all();
            },
            std::chrono::duration_cast<std::chrono::microseconds>(limit).count());
        // The thread may be in a poll whose timeout was worked out before this call existed.
        wake();
        std::unique_lock g(answer->mu);
        // With a limit of 10 000 ms this waits up to 11 000 ms, so the D-Bus time-out normally
        // comes first, as an error reply. The wait also ends here if the thread stopped after the
        // call was sent.
        if (!answer->cv.wait_for(g, limit + std::chrono::seconds(1), [&] { return answer->done; })) {
            // The handler takes this lock while inside the library, so it is released before
            // calling in.
            g.unlock();
            pending.cancel();  // the proxy goes too, so the handler can no longer run
            return std::unexpected(fmt::format("no answer to {} within {} ms", method.name, limit.count()));
        }
    } catch (const sdbus::Error& e) {
        return std::unexpected(error_text(e));
    }
    if (answer->error) return std::unexpected(*answer->error);
    return {};
}

}  // namespace corvane::ble::dbus
