#pragma once
// The German texts of the training features, for the core translation: the module entry registers
// translate_de for the language "de", so a German lookup that the core's own table does not answer
// finds them. Lookup is by the whole English text, byte for byte; placeholders stay unfilled.
#include <optional>
#include <string_view>

namespace premium {

// The German text of an English interface text of the training features; none for any other text.
std::optional<std::string_view> translate_de(std::string_view english);

}  // namespace premium
