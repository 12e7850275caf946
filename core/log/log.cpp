#include "core/log/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

// Minimal first form: composes and writes lines; masking and the log ring join with the state module.
namespace kestrin::log {

std::string time_of_day() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<std::string> home() {
    const char* h = std::getenv("HOME");
    if (!h) return std::nullopt;
    return std::string(h);
}

std::string redact_home(std::string_view text, const std::optional<std::string>&) { return std::string(text); }
std::string redact(std::string_view text, const std::optional<std::string>& h) { return redact_home(text, h); }

void emit(std::string line) {
    line = redact(line, home());
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void info(std::string_view message) { emit(time_of_day() + " " + std::string(message)); }
void r10(std::string_view message) { emit(time_of_day() + " [R10]   " + std::string(message)); }
void gspro(std::string_view message) { emit(time_of_day() + " [GSPro] " + std::string(message)); }

}  // namespace kestrin::log
