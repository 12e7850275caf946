// The launch-monitor client over a transport whose notifications are the input: it polls through
// registration, frames, acknowledgements and events without fault, whatever the device sends.
#include <algorithm>
#include <deque>
#include <memory>

#include "core/clock/clock.h"
#include "corvane/client/client.h"
#include "fuzz/fuzz.h"

using namespace kestrin;

namespace {

// Hands out the notifications one per read; takes every write.
class ScriptedTransport final : public corvane::client::Transport {
public:
    explicit ScriptedTransport(std::deque<corvane::Bytes> notes) : notes_(std::move(notes)) {}
    std::expected<void, corvane::client::IoError> write(std::span<const uint8_t>) override { return {}; }
    std::expected<void, corvane::client::IoError> write_register(std::span<const uint8_t>) override { return {}; }
    std::expected<size_t, corvane::client::IoError> read(std::span<uint8_t> buffer) override {
        if (notes_.empty())
            return std::unexpected(corvane::client::IoError{corvane::client::IoError::Kind::WouldBlock, "none"});
        const corvane::Bytes note = std::move(notes_.front());
        notes_.pop_front();
        const size_t n = std::min(buffer.size(), note.size());
        std::copy_n(note.begin(), n, buffer.begin());
        return n;
    }
    bool done() const { return notes_.empty(); }

private:
    std::deque<corvane::Bytes> notes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Notifications: a length byte, then that many bytes (fewer at the end).
    std::deque<corvane::Bytes> notes;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        notes.emplace_back(data + at + 1, data + at + 1 + n);
        at += 1 + n;
    }
    const size_t count = notes.size();
    clock::ManualClock clock;
    auto transport = std::make_unique<ScriptedTransport>(std::move(notes));
    const ScriptedTransport& script = *transport;
    corvane::client::Client client(std::move(transport), clock);
    // Each notification gives at most a couple of events; the bound only guards against a loop.
    for (size_t polls = 0; polls < 4 * count + 8; ++polls) {
        auto polled = client.poll();
        if (!polled && std::holds_alternative<corvane::error::Error::Transport>(polled.error().kind)) break;
        if (polled && !*polled && script.done()) break;
        clock.advance(std::chrono::seconds(1));
    }
    return 0;
}
