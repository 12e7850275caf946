#pragma once
// Placeholders of translated texts ("{v}", "{e}", "{app}") are filled in after translating, so a
// translation may move them.
#include <string>
#include <string_view>

namespace kestrin::ui {

// The text with every `key` replaced by `value`.
inline std::string fill(std::string_view text, std::string_view key, std::string_view value) {
    std::string out(text);
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
        out.replace(at, key.size(), value);
    return out;
}

}  // namespace kestrin::ui
