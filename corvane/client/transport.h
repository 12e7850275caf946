#pragma once
// The byte transport the launch-monitor client drives: notifications in, writes out.
// Part of the client module; corvane/client/client.h includes it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <thread>

namespace corvane::client {

// An input/output error of a transport, with its kind and its own text.
struct IoError {
    enum class Kind : uint8_t { WouldBlock, BrokenPipe, Other };
    Kind kind = Kind::Other;
    std::string message;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Queues one data write (at most 20 bytes from the client: the handle byte and stream
    // bytes). May wait while the transport's write queue is full.
    virtual std::expected<void, IoError> write(std::span<const uint8_t> bytes) = 0;
    // One write to the register characteristic (the registration request, once per connection).
    virtual std::expected<void, IoError> write_register(std::span<const uint8_t> bytes) = 0;
    // Never waits: copies the oldest waiting notification into `buffer` (a longer one is cut to
    // the buffer's size, the rest dropped) and returns its copied length. WouldBlock means
    // nothing is waiting; any other error means the connection is gone.
    virtual std::expected<size_t, IoError> read(std::span<uint8_t> buffer) = 0;
    // The pause between reads that found nothing: returns once a notification is waiting (or the
    // connection has ended), at the latest after `limit`. A transport that cannot tell just waits
    // out the limit.
    virtual void wait_readable(std::chrono::nanoseconds limit) { std::this_thread::sleep_for(limit); }
};

}  // namespace corvane::client
