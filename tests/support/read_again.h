#pragma once
// The stream reader's reference, shared by its tests and its fuzz target: the held bytes read again
// from their start after every piece, one value after another.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json.h"

namespace kestrin::test_support {

// What reading the held bytes again from their start gives after a piece: the values completed,
// and the held bytes trimmed as the link keeps them (an unfinished value from its first byte,
// nothing after a fault).
inline std::vector<json::Value> read_again(std::string& held) {
    using Status = json::StreamRead::Status;
    std::vector<json::Value> values;
    size_t at = 0;
    for (;;) {
        json::StreamRead r = json::read_next(std::string_view(held).substr(at));
        if (r.status == Status::Value) {
            values.push_back(std::move(r.value));
            at += r.consumed;
            continue;
        }
        if (r.status == Status::Invalid) {
            held.clear();
            return values;
        }
        break;
    }
    const size_t start = held.find_first_not_of(" \t\n\r", at);
    held.erase(0, start == std::string::npos ? held.size() : start);
    return values;
}

}  // namespace kestrin::test_support
