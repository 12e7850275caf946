#pragma once
// The running log: one line per call, stamped with the local time of day, masked (home folder
// as "~", e-mail addresses as "<email>"), written to standard error and to the log ring.
// Named `logs` in code would be odd; the namespace is kestrin::log, which does not clash with ::log.
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::log {

void info(std::string_view message);   // "{time} {message}"
void r10(std::string_view message);    // "{time} [R10]   {message}"
void gspro(std::string_view message);  // "{time} [GSPro] {message}"

// Masks a composed line, writes it to standard error and hands it to the log ring.
void emit(std::string line);

// The home folder: $HOME when set and valid UTF-8.
std::optional<std::string> home();
// The text with the home folder replaced by "~".
std::string redact_home(std::string_view text, const std::optional<std::string>& home);
// redact_home, then e-mail addresses replaced by "<email>".
std::string redact(std::string_view text, const std::optional<std::string>& home);

// "HH:MM:SS" local time of day.
std::string time_of_day();

}  // namespace kestrin::log
