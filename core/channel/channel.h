#pragma once
// An unbounded first-in-first-out channel with many senders and one receiver.
// A send fails once the receiver is gone; a receive reports when every sender is gone and the
// queue is empty. The event bus and the link channel are built on it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "core/clock/clock.h"

namespace kestrin::channel {

namespace detail {
template <class T>
struct Shared {
    std::mutex mu;
    std::condition_variable ready;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

enum class RecvStatus : uint8_t { Value, Empty, Disconnected, Timeout };

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::Shared<T>> s) : s_(std::move(s)) { attach(); }
    Sender(const Sender& o) : s_(o.s_) { attach(); }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { detach(); }

    // False (and the value is dropped) when the receiver is gone.
    bool send(T value) const {
        if (!s_) return false;
        {
            std::lock_guard g(s_->mu);
            if (!s_->receiver_alive) return false;
            s_->queue.push_back(std::move(value));
        }
        s_->ready.notify_one();
        return true;
    }
    bool receiver_alive() const {
        if (!s_) return false;
        std::lock_guard g(s_->mu);
        return s_->receiver_alive;
    }
    explicit operator bool() const { return s_ != nullptr; }

private:
    void attach() {
        if (!s_) return;
        std::lock_guard g(s_->mu);
        ++s_->senders;
    }
    void detach() {
        if (!s_) return;
        {
            std::lock_guard g(s_->mu);
            --s_->senders;
        }
        s_->ready.notify_all();
        s_.reset();
    }
    std::shared_ptr<detail::Shared<T>> s_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::Shared<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        close();
        s_ = std::move(o.s_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Next value without waiting.
    std::optional<T> try_recv(RecvStatus* status = nullptr) {
        std::lock_guard g(s_->mu);
        return pop(status);
    }
    // Waits for a value; nullopt once every sender is gone and the queue is empty, or at once when
    // `stop` is requested (status Timeout then).
    std::optional<T> recv(const std::stop_token& stop = {}, RecvStatus* status = nullptr) {
        const auto wake = wake_on(stop);
        std::unique_lock g(s_->mu);
        s_->ready.wait(g, [&] { return !s_->queue.empty() || s_->senders == 0 || stop.stop_requested(); });
        if (s_->queue.empty() && s_->senders > 0) {
            if (status) *status = RecvStatus::Timeout;
            return std::nullopt;
        }
        return pop(status);
    }
    // Waits until a value arrives or `deadline` passes on `clk`; a requested `stop` counts as
    // passed.
    std::optional<T> recv_until(const clock::Clock& clk, clock::Instant deadline, RecvStatus* status = nullptr,
                                const std::stop_token& stop = {}) {
        const auto wake = wake_on(stop);
        std::unique_lock g(s_->mu);
        while (s_->queue.empty() && s_->senders > 0) {
            if (clk.now() >= deadline || stop.stop_requested()) {
                if (status) *status = RecvStatus::Timeout;
                return std::nullopt;
            }
            clk.wait_until(g, s_->ready, deadline);
        }
        return pop(status);
    }
    size_t size() const {
        std::lock_guard g(s_->mu);
        return s_->queue.size();
    }
    explicit operator bool() const { return s_ != nullptr; }

private:
    // Wakes a waiting receiver when `stop` is requested. Made before the lock is taken and
    // destroyed after it is released: the wake takes the lock, so it cannot slip in between the
    // receiver's test of the stop and its wait.
    std::optional<std::stop_callback<std::function<void()>>> wake_on(const std::stop_token& stop) {
        if (!stop.stop_possible()) return std::nullopt;
        return std::optional<std::stop_callback<std::function<void()>>>(
            std::in_place, stop, std::function<void()>([s = s_] {
                { std::lock_guard g(s->mu); }
                s->ready.notify_all();
            }));
    }

    std::optional<T> pop(RecvStatus* status) {
        if (s_->queue.empty()) {
            if (status) *status = s_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty;
            return std::nullopt;
        }
        T v = std::move(s_->queue.front());
        s_->queue.pop_front();
        if (status) *status = RecvStatus::Value;
        return v;
    }
    void close() {
        if (!s_) return;
        std::lock_guard g(s_->mu);
        s_->receiver_alive = false;
        s_->queue.clear();
    }
    std::shared_ptr<detail::Shared<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
    auto s = std::make_shared<detail::Shared<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace kestrin::channel
