#include "core/events/events.h"

#include <mutex>
#include <vector>

namespace kestrin::events {

namespace {

// The process-wide subscriber list. One lock serialises publishing and subscribing, so every
// subscriber sees events in the same order.
struct Subscribers {
    std::mutex mu;
    std::vector<channel::Sender<Event>> senders;
};

// Never destroyed: detached worker threads publish while the process exits.
Subscribers& SUBSCRIBERS() {
    static Subscribers& s = *new Subscribers;  // lives to the very end: threads publish until they stop
    return s;
}

// False when the subscriber's receiver is gone; the undelivered copy is dropped.
bool send_to_subscriber(const channel::Sender<Event>& sender, const Event& event) { return sender.send(event); }

}  // namespace

channel::Receiver<Event> subscribe() {
    auto [tx, rx] = channel::unbounded<Event>();
    auto& subs = SUBSCRIBERS();
    std::lock_guard g(subs.mu);
    subs.senders.push_back(std::move(tx));
    return std::move(rx);
}

void publish(Event event) {
    auto& subs = SUBSCRIBERS();
    std::lock_guard g(subs.mu);
    std::erase_if(subs.senders, [&](const channel::Sender<Event>& s) { return !send_to_subscriber(s, event); });
}

}  // namespace kestrin::events
