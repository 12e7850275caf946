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

// Text from outside the program (a file line, a database or library message) made safe to put in
// a log line: control characters (C0, DEL, C1) become "\n", "\r", "\t" or "\u{XX}", so a line
// can neither be split nor carry terminal escapes. Everything else is kept byte for byte.
std::string escape_controls(std::string_view text);

// "HH:MM:SS" local time of day, now.
std::string time_of_day();

}  // namespace kestrin::log
