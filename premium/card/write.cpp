// Writing a card file: the program's one safe replacement, with the card's own part files.
#include "core/files/files.h"
#include "premium/card/draw.h"

namespace premium::card::draw {

std::expected<void, std::string> write(const std::filesystem::path& target, std::string_view bytes) {
    // A part file of its own, created exclusively and never through a link, so two exports to
    // one target never share one and nothing planted under its name is written through.
    return kestrin::files::replace(target, bytes, std::nullopt, {.extension = ".part", .short_stem = "card"});
}

}  // namespace premium::card::draw
