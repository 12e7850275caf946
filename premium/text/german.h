#pragma once
// The German texts of the training features (bag tile, training page, gapping-session overlay,
// gapping card), registered by the module entry as a provider for "de": the core asks its own
// German catalogue first and this table after it.
#include <optional>
#include <span>
#include <string_view>

#include "core/i18n/i18n.h"

namespace premium {

// The German text of an English text of the table, byte for byte (case, spaces, "…" and "·"
// must match; nothing is trimmed and no placeholder is filled); none for any other text.
std::optional<std::string_view> translate_de(std::string_view english);

// The whole table, in the core's catalogue order.
std::span<const kestrin::i18n::Entry> german_texts();

}  // namespace premium
