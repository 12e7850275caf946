#pragma once
// Reading what an event subscription has received so far, without waiting.
#include <variant>
#include <vector>

#include "core/events/events.h"

namespace kestrin::test_support {

// Every event waiting on `rx`, oldest first.
inline std::vector<events::Event> drain(channel::Receiver<events::Event>& rx) {
    std::vector<events::Event> out;
    while (auto e = rx.try_recv()) out.push_back(std::move(*e));
    return out;
}

// The waiting events of kind E, oldest first; events of other kinds are taken and dropped.
template <class E>
std::vector<E> drain_of(channel::Receiver<events::Event>& rx) {
    std::vector<E> out;
    while (auto e = rx.try_recv())
        if (auto* hit = std::get_if<E>(&*e)) out.push_back(std::move(*hit));
    return out;
}

}  // namespace kestrin::test_support
