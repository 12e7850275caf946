/*
 * Turns a message into a stamped log line, masks it and delivers it. info, r10 and gspro format
 * the line and pass it to emit, which runs redact over it, writes it to standard error and then
 * gives the same masked text to the state's ring, so neither receives the unmasked line. Masking
 * replaces the home folder by a byte search and then e-mail addresses by decoded characters; both
 * copy untouched text in runs, tracked by `copied`.
 */
#include "core/log/log.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/state/state.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "core/timetext/timetext.h"

namespace kestrin::log {

namespace {

// ---- Characters ----

// One decoded character and where it starts; a byte that is not valid UTF-8 is a character of
// its own with code point -1 (never a letter or digit).
struct Char {
    UChar32 cp;
    size_t pos;
};

std::vector<Char> decode(std::string_view text) {
    std::vector<Char> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto len = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < len) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, len, c);
        out.push_back({c, static_cast<size_t>(start)});
    }
    return out;
}

// Letters and digits: ASCII, the Unicode property Alphabetic, or a numeric category (Nd, Nl, No).
bool is_letter_or_digit(UChar32 c) {
    if (c < 0) return false;
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_local_char(UChar32 c) {
    return is_letter_or_digit(c) || c == '%' || c == '+' || c == '-' || c == '.' || c == '_';
}
bool is_domain_char(UChar32 c) { return is_letter_or_digit(c) || c == '-' || c == '.'; }

// At least one dot, and no empty part between, before or after the dots.
bool is_dotted_domain(std::string_view domain) {
    if (domain.find('.') == std::string_view::npos) return false;
    size_t start = 0;
    while (true) {
        const size_t dot = domain.find('.', start);
        const size_t end = dot == std::string_view::npos ? domain.size() : dot;
        // "b.org" passes; "b..org", ".org" and "b." each have a part where end equals start.
        if (end == start) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

std::string mask_emails(std::string_view text) {
    if (text.find('@') == std::string_view::npos) return std::string(text);
    const std::vector<Char> chars = decode(text);
    const auto byte_at = [&](size_t index) { return index < chars.size() ? chars[index].pos : text.size(); };

    std::string out;
    out.reserve(text.size());
    size_t copied = 0;    // bytes of `text` already handled
    size_t boundary = 0;  // first character not part of an address already masked
    size_t i = 0;
    while (i < chars.size()) {
        if (chars[i].cp != '@') {
            ++i;
            continue;
        }
        // Grows left from the "@" but not past `boundary`: otherwise byte_at(local) could fall
        // below `copied` and the length computed from the two would wrap round.
        size_t local = i;
        while (local > boundary && is_local_char(chars[local - 1].cp)) --local;
        size_t end = i + 1;
        while (end < chars.size() && is_domain_char(chars[end].cp)) ++end;
        while (end > i + 1 && (chars[end - 1].cp == '-' || chars[end - 1].cp == '.')) --end;

        const std::string_view domain = text.substr(byte_at(i + 1), byte_at(end) - byte_at(i + 1));
        // "@b.org" has no local part and "a@host" has no dot, so both stay as they are.
        if (local < i && is_dotted_domain(domain)) {
            out.append(text.substr(copied, byte_at(local) - copied));
            out.append(text::MASK_EMAIL);
            copied = byte_at(end);
            boundary = end;
            i = end;
        } else {
            ++i;
        }
    }
    out.append(text.substr(copied));
    return out;
}

// ---- Lines ----

// Writes the whole line in one call so it never interleaves with another thread's line.
void write_stderr(const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        // write may take only part of the line, and the loop then sends the rest; a signal before
        // any byte went out just repeats the call.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

std::string time_of_day() { return timetext::time_of_day(std::time(nullptr)); }

std::optional<std::string> home() {
    const char* h = std::getenv("HOME");
    if (!h) return std::nullopt;
    std::string value(h);
    if (!text::valid_utf8(value)) return std::nullopt;
    return value;
}

std::string redact_home(std::string_view text, const std::optional<std::string>& home) {
    if (!home) return std::string(text);
    std::string_view h = *home;
    while (!h.empty() && h.back() == '/') h.remove_suffix(1);
    // An empty pattern matches at every position, and the search below would never move on.
    if (h.empty()) return std::string(text);

    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t at = text.find(h); at != std::string_view::npos; at = text.find(h, at + h.size())) {
        const size_t after = at + h.size();
        bool longer_name = false;
        if (after < text.size()) {
            const auto* s = reinterpret_cast<const uint8_t*>(text.data());
            // Decodes the whole next character, so an accented letter counts as part of a longer
            // name. With home "/home/u", "/home/u/x" becomes "~/x" and "/home/u2" stays.
            auto i = static_cast<int32_t>(after);
            UChar32 c;
            U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
            longer_name = is_letter_or_digit(c) || c == '-' || c == '.' || c == '_';
        }
        // `copied` stays put, so the skipped match goes out with the next run of text.
        if (longer_name) continue;
        out.append(text.substr(copied, at - copied));
        out.append(text::MASK_HOME);
        copied = after;
    }
    out.append(text.substr(copied));
    return out;
}

std::string redact(std::string_view text, const std::optional<std::string>& home) {
    // The home folder goes first: if its path holds an address, mask_emails would change it and
    // the home would no longer be found.
    return mask_emails(redact_home(text, home));
}

void emit(std::string line) {
    std::string masked = redact(line, home());
    line.clear();
    // The line feed goes into the buffer so that it leaves in the same write as the text; the ring
    // gets the line without it.
    masked.push_back('\n');
    write_stderr(masked);
    masked.pop_back();
    state::push_log(std::move(masked));
}

// Control characters in the message are kept, so callers such as notify pass their text through
// log::escape_controls first.
void info(std::string_view message) { emit(fmt::format("{} {}", time_of_day(), message)); }
void r10(std::string_view message) { emit(fmt::format("{} {}{}", time_of_day(), text::TAG_R10, message)); }
void gspro(std::string_view message) { emit(fmt::format("{} {}{}", time_of_day(), text::TAG_GSPRO, message)); }

}  // namespace kestrin::log
