#pragma once
// The running log: one line per call, stamped with the local time of day, masked (home folder
// as "~", e-mail addresses as "<email>"), written to standard error and to the log ring of the
// global state. Messages are finished English texts, used unchanged; a warning is a message that
// begins with text::WARN. Nothing here fails; callable from any thread.
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::log {

void info(std::string_view message);   // "HH:MM:SS {message}"
void r10(std::string_view message);    // "HH:MM:SS [R10]   {message}"
void gspro(std::string_view message);  // "HH:MM:SS [GSPro] {message}"

// Masks a composed line, writes it with a line feed to standard error in one write (a failed
// write is ignored) and hands the masked line to the log ring.
void emit(std::string line);

// The home folder: $HOME, read afresh; none when unset or not valid UTF-8.
std::optional<std::string> home();
// The text with every occurrence of the home folder (trailing "/" removed) replaced by "~",
// unless a letter, digit, "-", "." or "_" follows it (then it names a longer sibling such as
// "/Users/meg"). No home, or a home that is empty or only "/", leaves the text unchanged.
std::string redact_home(std::string_view text, const std::optional<std::string>& home);
// redact_home, then e-mail addresses replaced by "<email>". Letters and digits include every
// Unicode letter and number, so addresses with accented letters are masked whole.
std::string redact(std::string_view text, const std::optional<std::string>& home);

// "HH:MM:SS" local time of day, now.
std::string time_of_day();

}  // namespace kestrin::log

namespace kestrin::log {

// A text from outside (a peer, a feed, a device) made safe for one log line: line feed, carriage
// return and tab become "\n", "\r", "\t"; other control characters (U+0000 to U+001F, U+007F to
// U+009F) become "\u{XX}"; everything else, invalid UTF-8 included, is kept.
std::string escape_controls(std::string_view text);

}  // namespace kestrin::log
