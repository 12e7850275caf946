#pragma once
// Unicode white space (the White_Space property: no-break and ideographic spaces, line
// separators and the ASCII blanks) on UTF-8 text. A byte that is not UTF-8 counts as text.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::text {

std::string_view trim_white_space(std::string_view s);
std::string_view trim_end_white_space(std::string_view s);
// Nothing but white space (the empty text too).
inline bool is_blank(std::string_view s) { return trim_white_space(s).empty(); }

// Well-formed UTF-8: no stray or cut sequence, no overlong form, no encoded surrogate, nothing
// above U+10FFFF. The empty text is well-formed.
bool valid_utf8(std::string_view s);

// The characters of a text, each a well-formed UTF-8 sequence; a byte that starts none (broken or
// cut off) counts as one character.
std::size_t char_count(std::string_view s);

// Upper case by Unicode's rules in no particular language ("Gap Wedge" → "GAP WEDGE", "ß" → "SS").
std::string to_upper(std::string_view s);

// The text as it fits: itself when `fits` holds for it whole, else its longest start that fits
// with "…" after it (cut between characters only, white space before "…" dropped), else none
// when not even "…" alone fits. `fits` must hold for a start whenever it holds for a longer one.
std::optional<std::string> shortened(std::string_view s, const std::function<bool(std::string_view)>& fits);

// The longest start of the text (the whole text included) that fits with "…" after it, for a text
// that goes on beyond what is shown: cut between characters only, white space before "…" dropped;
// none when not even "…" alone fits. The same rule for `fits` as above.
std::optional<std::string> with_ellipsis(std::string_view s, const std::function<bool(std::string_view)>& fits);

}  // namespace kestrin::text
