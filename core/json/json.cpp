/*
 * Turns JSON bytes into a tree of values and writes values back as JSON text. The reading
 * functions, the member-by-member puller and the stream reader each set up a Reader over the
 * bytes; it descends recursively, and a failure records one message with its position, then
 * unwinds as false returns, with unfinished containers kept on the way out. The grammars of
 * strings and numbers are plain scan functions, so they also serve callers that walk bytes without
 * a Reader. Numbers stay as text inside a value and are converted on request. The tree writer and
 * the incremental Writer append to a string through the same quoting and number code.
 */
#include "core/json/json.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

namespace kestrin::json {

namespace {

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

constexpr std::string_view EOF_VALUE = "EOF while parsing a value";
constexpr std::string_view EOF_STRING = "EOF while parsing a string";
// The container messages serve where a key, separator or closing bracket was due. When a value was
// due after a colon, the value's own message is used: `{"a"` ends with this one, `{"a":` with
// EOF_VALUE.
constexpr std::string_view EOF_OBJECT = "EOF while parsing an object";
constexpr std::string_view EOF_LIST = "EOF while parsing a list";
constexpr std::string_view EXPECTED_VALUE = "expected value";
constexpr std::string_view EXPECTED_COLON = "expected `:`";
constexpr std::string_view EXPECTED_OBJECT_SEP = "expected `,` or `}`";
constexpr std::string_view EXPECTED_LIST_SEP = "expected `,` or `]`";
constexpr std::string_view EXPECTED_OBJECT = "expected `{`";
constexpr std::string_view KEY_NOT_STRING = "key must be a string";
constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";
constexpr std::string_view TRAILING_COMMA = "trailing comma";
constexpr std::string_view INVALID_ESCAPE = "invalid escape";
constexpr std::string_view INVALID_CODE_POINT = "invalid unicode code point";
constexpr std::string_view CONTROL_CHARACTER =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view INVALID_NUMBER = "invalid number";
constexpr std::string_view RECURSION_LIMIT = "recursion limit exceeded";
constexpr std::string_view INVALID_UTF8 = "invalid UTF-8";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the UTF-8 sequence starting at s (2 to 4), 0 when it is not well-formed UTF-8
// (overlong forms, surrogates and code points above U+10FFFF included), -1 when the bytes end
// inside a sequence that was well-formed so far.
int utf8_length(const unsigned char* s, const unsigned char* end) {
    // Reads the first byte unchecked, so the caller must pass at least one byte.
    const unsigned c = s[0];
    int n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // Lead bytes 0xC0 and 0xC1 are left out because they could only spell code points below 0x80
    // in overlong form; 0x80 to 0xBF are continuation bytes and cannot start a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // After 0xE0 a second byte below 0xA0 would encode a code point under 0x800, which has a
        // shorter form. After 0xED one above 0x9F would encode a surrogate.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // The same for four bytes: 0xF0 needs at least 0x90 to reach 0x10000, and 0xF4 may go no
        // higher than 0x8F, which ends at 0x10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        // The end is tested before each byte, so a fault found earlier wins over running out: E2
        // 82 at the end gives -1, while E2 28 gives 0 even when nothing follows.
        if (s + i >= end) return -1;
        const unsigned b = s[i];
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
    }
    return n;
}

// Expects a code point up to 0x10FFFF that is no surrogate; it checks neither, escape() has done
// so. Example: 0xE9 takes the two-byte branch, 0xC0 | 3 and 0x80 | 0x29, giving C3 A9.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The number grammar. `at` is the end of the number, or where it went wrong.
struct NumberScan {
    // Eof means the text stopped where a digit was still needed, so more bytes could make it
    // valid; Invalid means no continuation can.
    enum Fault : uint8_t { None, Invalid, Eof };
    Fault fault = None;
    const char* at = nullptr;
};

// Stops at the first character that cannot belong to the number and does not judge it: "12abc"
// succeeds with `at` on the "a". The caller decides whether what follows is allowed.
NumberScan scan_number(const char* p, const char* end) {
    // Takes one or more digits. `p` is captured by reference, so on a fault it already stands at
    // the place to report.
    const auto digits = [&p, end]() {
        if (p == end) return NumberScan::Eof;
        if (!is_digit(*p)) return NumberScan::Invalid;
        while (p < end && is_digit(*p)) ++p;
        return NumberScan::None;
    };
    if (p < end && *p == '-') ++p;
    if (p == end) return {NumberScan::Eof, p};
    // A zero must be the whole integer part: "0.5" goes on to the fraction, "01" fails with `at`
    // on the 1.
    if (*p == '0') {
        ++p;
        if (p < end && is_digit(*p)) return {NumberScan::Invalid, p};  // leading zero
    } else if (auto f = digits(); f != NumberScan::None) {
        return {f, p};
    }
    // A point needs a digit after it: "1." at the end of the text is Eof, "1.x" is Invalid at the
    // x.
    if (p < end && *p == '.') {
        ++p;
        if (auto f = digits(); f != NumberScan::None) return {f, p};
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (auto f = digits(); f != NumberScan::None) return {f, p};
    }
    return {NumberScan::None, p};
}

// The grammar of a string, shared by the tree reader and the readers that walk the bytes
// themselves. `at` is past the closing quotation mark, or where the fault is: the control
// character, the character after the reverse solidus of an unknown escape, the offending hex
// digit, the reverse solidus that starts a bad surrogate escape, the first byte that is not UTF-8.
struct StringScan {
    enum Fault : uint8_t { None, Eof, Control, Escape, CodePoint, Utf8 };
    Fault fault = None;
    const char* at = nullptr;
};

// Reads exactly four hex digits and leaves `p` past them. On a fault `p` stays on the offending
// character and `cp` holds only the digits read so far, so it must not be used.
bool hex4(const char*& p, const char* end, uint32_t& cp, StringScan& fault) {
    cp = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        if (p == end) return fault = {StringScan::Eof, p}, false;
        const char c = *p;
        uint32_t d = 0;
        if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
        else return fault = {StringScan::Escape, p}, false;
        cp = cp * 16 + d;
    }
    return true;
}

// `p` at the reverse solidus; the decoded character is appended to `out` when there is one.
bool escape(const char*& p, const char* end, std::string* out, StringScan& fault) {
    // Kept because a surrogate fault is reported at the start of the whole escape, although it may
    // show only several characters later.
    const char* start = p;
    ++p;
    if (p == end) return fault = {StringScan::Eof, p}, false;
    char c = *p++;
    char plain = 0;
    switch (c) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        // `p` has already moved past the character, hence the step back to point at it.
        default: return fault = {StringScan::Escape, p - 1}, false;
    }
    if (c != 'u') {
        if (out) *out += plain;
        return true;
    }
    uint32_t cp = 0;
    if (!hex4(p, end, cp, fault)) return false;
    // A trailing surrogate with no leading one before it.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fault = {StringScan::CodePoint, start}, false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A leading surrogate must be followed by an escaped trailing one; a lone surrogate
        // has no UTF-8 form.
        if (p == end) return fault = {StringScan::Eof, p}, false;
        if (*p != '\\') return fault = {StringScan::CodePoint, start}, false;
        if (++p == end) return fault = {StringScan::Eof, p}, false;
        if (*p != 'u') return fault = {StringScan::CodePoint, start}, false;
        ++p;
        uint32_t low = 0;
        // A bad digit in the second escape is reported at that digit; a well-formed escape outside
        // the trailing range is reported at `start`.
        if (!hex4(p, end, low, fault)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fault = {StringScan::CodePoint, start}, false;
        // Each surrogate carries ten bits. For D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 is
        // 0xF600, plus 0x10000 gives 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) append_utf8(*out, cp);
    return true;
}

// The string whose body starts at `p` (just past the opening quotation mark); its decoded text
// is appended to `out` when given.
StringScan scan_string_body(const char* p, const char* end, std::string* out) {
    // Text is appended to `out`, never cleared first, and on a fault `out` keeps what was decoded
    // before it.
    const char* start = p;
    // Most strings hold no escapes and no non-ASCII: take them in one piece.
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            if (out) out->append(start, p);
            return {StringScan::None, p + 1};
        }
        // Leaves the character unread: the general loop below looks at it again and decides
        // whether it is an escape, a fault or the start of a UTF-8 sequence.
        if (c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p;
    }
    // Hands over the plain prefix found so far, so the loop below only adds what comes after it.
    if (out) out->append(start, p);
    StringScan fault;
    for (;;) {
        if (p == end) return {StringScan::Eof, p};
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') return {StringScan::None, p + 1};
        if (c == '\\') {
            if (!escape(p, end, out, fault)) return fault;
        } else if (c < 0x20) {
            return {StringScan::Control, p};
        } else if (c < 0x80) {
            const char* run = p;
            // Plain ASCII is gathered into one append. The loop moves at least one step, because
            // the branches above have excluded each character that would stop it at once.
            while (p < end && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80 &&
                   *p != '"' && *p != '\\')
                ++p;
            if (out) out->append(run, p);
        } else {
            const int n = utf8_length(reinterpret_cast<const unsigned char*>(p),
                                      reinterpret_cast<const unsigned char*>(end));
            // A sequence cut off by the end counts as missing bytes, not as bad UTF-8, so a stream
            // reader can wait for the rest of the character.
            if (n < 0) return {StringScan::Eof, end};
            if (n == 0) return {StringScan::Utf8, p};
            if (out) out->append(p, static_cast<size_t>(n));
            p += n;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reader: a recursive-descent parser over a byte range. Functions return false after recording
// the first error; `eof` tells that the bytes ended where more were needed.
// ---------------------------------------------------------------------------------------------

class Reader {
public:
    // Reading may begin in the middle of a line. `pos` is then the position of the byte at `at`,
    // and column counting starts from there: with column 12 given, the first byte is column 12
    // although line_start_ points to it.
    Reader(std::string_view text, size_t at, Position pos)
        : p(text.data() + at),
          end(text.data() + text.size()),
          line_(pos.line),
          line_start_(p),
          line_start_col_(pos.column),
          col_at_(p),
          col_(pos.column) {}

    const char* p;
    const char* end;
    Error error;
    bool eof = false;
    // After a failure: how many arrays and objects were open where reading stopped. Each of them
    // holds what it had completed, and the inner ones hang as the last element or member of the
    // outer ones.
    int open = 0;

    // Line and column of a byte on the current line. Columns are counted lazily and cached,
    // so positions of successive values cost linear time over the line.
    Position position(const char* at) {
        // The cache only runs forward, so an earlier byte is counted again from the line start.
        // `at` must lie on the current line; bytes of a line already left can no longer be placed.
        if (at < col_at_) {
            col_at_ = line_start_;
            col_ = line_start_col_;
        }
        // Continuation bytes do not count, so columns are code points. From column 1, the place
        // after `"é"` is column 4, although four bytes were passed.
        for (; col_at_ < at; ++col_at_) col_ += (static_cast<unsigned char>(*col_at_) & 0xC0) != 0x80;
        return {line_, col_};
    }

    // The only place where the line number grows. That is enough, because a raw line feed inside a
    // string is a fault and no other token can contain one.
    void skip_ws() {
        while (p < end) {
            const char c = *p;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++p;
            } else if (c == '\n') {
                ++p;
                ++line_;
                // The column cache moves along with the line start; otherwise position() would
                // count bytes of the line before into the new column.
                line_start_ = col_at_ = p;
                line_start_col_ = col_ = 1;
            } else {
                break;
            }
        }
    }

    // Returns false so that a caller can report and leave in one statement.
    bool fail(std::string_view message, const char* at) {
        error.message.assign(message);
        error.pos = position(at);
        return false;
    }
    // Sets `eof`, by which read_next() tells an unfinished value from a wrong one. The position is
    // the end of the bytes, which is on the current line because callers have scanned up to it.
    bool fail_eof(std::string_view message) {
        eof = true;
        return fail(message, end);
    }

    // A value starting at p (white space already skipped); `depth` counts the enclosing
    // arrays and objects.
    bool value(Value& out, int depth) {
        if (p == end) return fail_eof(EOF_VALUE);
        // Taken before reading: a container may span lines.
        const Position at = position(p);
        bool ok = false;
        switch (*p) {
            case '{': ok = object(out, depth); break;
            case '[': ok = array(out, depth); break;
            case '"': {
                std::string s;
                ok = string(s);
                // On failure `out` stays as the caller made it; half a string is never delivered
                // as a value.
                if (ok) out = Value::string(std::move(s));
                break;
            }
            case 't': ok = literal("true", Value::boolean(true), out); break;
            case 'f': ok = literal("false", Value::boolean(false), out); break;
            case 'n': ok = literal("null", Value(), out); break;
            default:
                if (*p == '-' || is_digit(*p)) {
                    ok = number(out);
                } else {
                    // Returns before the position is stored, since no value began here.
                    return fail(EXPECTED_VALUE, p);
                }
        }
        // A container left open keeps its position too.
        out.set_pos(at);
        return ok;
    }

    // An object member starting at p (white space skipped, not at the end); its value sits
    // inside `depth` containers.
    bool member(Member& out, int depth) {
        if (*p != '"') return fail(KEY_NOT_STRING, p);
        out.key_pos = position(p);
        // The key is read straight into `out`, so a member that fails later in its value already
        // has its key. object() and ObjectPuller rely on this when they keep a partial member.
        if (!string(out.key)) return false;
        skip_ws();
        if (p == end) return fail_eof(EOF_OBJECT);
        if (*p != ':') return fail(EXPECTED_COLON, p);
        ++p;
        skip_ws();
        return value(out.value, depth);
    }

    // After a member: `,` and the next member, or the closing brace. Returns false on error;
    // `closed` tells which one was found.
    bool after_member(bool& closed) {
        // `closed` is written only on success. When it is false, `p` stands on the first character
        // of the next member, ready for member().
        skip_ws();
        if (p == end) return fail_eof(EOF_OBJECT);
        if (*p == '}') {
            ++p;
            closed = true;
            return true;
        }
        if (*p != ',') return fail(EXPECTED_OBJECT_SEP, p);
        ++p;
        skip_ws();
        if (p == end) return fail_eof(EOF_OBJECT);
        // Checked here and not left to member(), which would call the brace a key that is not a
        // string.
        if (*p == '}') return fail(TRAILING_COMMA, p);
        closed = false;
        return true;
    }

private:
    // Fails inside a container that was opened: it keeps what it completed.
    bool left_open(Value& out, Value partial) {
        // Runs once per open container while a failure unwinds, innermost first. For `[1,{"a":[2,`
        // the inner list is stored as [2] with `open` 1, the object as {"a":[2]} with 2, and the
        // outer list as [1,{"a":[2]}] with 3.
        out = std::move(partial);
        ++open;
        return false;
    }

    bool object(Value& out, int depth) {
        // The outermost container has depth 0, so MAX_DEPTH levels are accepted. The refused
        // container was not entered: this is a plain failure that leaves it out of `open`, while
        // those around it still count themselves.
        if (depth >= MAX_DEPTH) return fail(RECURSION_LIMIT, p);
        ++p;
        skip_ws();
        if (p == end) {
            fail_eof(EOF_OBJECT);
            return left_open(out, Value::object());
        }
        std::vector<Member> members;
        if (*p != '}') {
            members.reserve(8);
            for (bool closed = false; !closed;) {
                // Built in a local: value-initialising a Member in place costs a memset.
                Member m{std::string(), Value(), Position{}};
                // `open` grows only when a container is left open, so a higher count after the
                // call tells that this member's value is one. A member that failed in its key,
                // colon or a scalar value is dropped.
                const int inner = open;
                if (!member(m, depth + 1)) {
                    // A member whose value is an open container stays, as far as it got.
                    if (open > inner) members.push_back(std::move(m));
                    return left_open(out, Value::object(std::move(members)));
                }
                members.push_back(std::move(m));
                // The member is already stored, so a wrong separator after it does not lose it.
                if (!after_member(closed)) return left_open(out, Value::object(std::move(members)));
            }
        } else {
            ++p;
        }
        out = Value::object(std::move(members));
        return true;
    }

    bool array(Value& out, int depth) {
        if (depth >= MAX_DEPTH) return fail(RECURSION_LIMIT, p);
        ++p;
        skip_ws();
        if (p == end) {
            fail_eof(EOF_LIST);
            return left_open(out, Value::array());
        }
        std::vector<Value> items;
        // Handled before the loop, which demands a value first. A closing bracket seen inside the
        // loop therefore follows either an item or a comma, and the two cases get different
        // results.
        if (*p == ']') {
            ++p;
            out = Value::array();
            return true;
        }
        items.reserve(4);
        // Takes the result of a fail(): the list keeps what it completed.
        const auto stop = [&](bool) { return left_open(out, Value::array(std::move(items))); };
        for (;;) {
            Value item;
            const int inner = open;
            // As in object(): a failed item is kept only when it is itself an open container.
            if (!value(item, depth + 1)) {
                if (open > inner) items.push_back(std::move(item));
                return stop(false);
            }
            items.push_back(std::move(item));
            skip_ws();
            // The argument is evaluated first, so the error is recorded before the items are moved
            // into `out`.
            if (p == end) return stop(fail_eof(EOF_LIST));
            if (*p == ']') {
                ++p;
                break;
            }
            if (*p != ',') return stop(fail(EXPECTED_LIST_SEP, p));
            ++p;
            skip_ws();
            if (p == end) return stop(fail_eof(EOF_LIST));
            if (*p == ']') return stop(fail(TRAILING_COMMA, p));
        }
        out = Value::array(std::move(items));
        return true;
    }

    bool literal(std::string_view word, Value v, Value& out) {
        // Compares only as much as is there. "tru" at the end matches so far and is reported as
        // missing bytes; "trux" is wrong, and the error points to the start of the word, not to
        // the x.
        const size_t n = std::min(word.size(), static_cast<size_t>(end - p));
        if (std::memcmp(p, word.data(), n) != 0) return fail(EXPECTED_VALUE, p);
        if (n < word.size()) return fail_eof(EOF_VALUE);
        // What follows the word is not examined: in "truex" the x is left for the caller, which
        // meets it where a separator or the end is due.
        p += word.size();
        out = std::move(v);
        return true;
    }

    bool number(Value& out) {
        const NumberScan scan = scan_number(p, end);
        if (scan.fault == NumberScan::Eof) return fail_eof(EOF_VALUE);
        if (scan.fault == NumberScan::Invalid) return fail(INVALID_NUMBER, scan.at);
        // Keeps the spelling exactly, so digits beyond the precision of a double survive reading
        // and writing, and "1" stays distinct from "1.0".
        out = Value::number_text(std::string(p, scan.at));
        p = scan.at;
        return true;
    }

    bool string(std::string& out) {
        // `p` is at the opening quotation mark and moves only on success; error positions come
        // from the scan.
        const StringScan s = scan_string_body(p + 1, end, &out);
        switch (s.fault) {
            case StringScan::None: p = s.at; return true;
            case StringScan::Eof: return fail_eof(EOF_STRING);
            case StringScan::Control: return fail(CONTROL_CHARACTER, s.at);
            case StringScan::Escape: return fail(INVALID_ESCAPE, s.at);
            case StringScan::CodePoint: return fail(INVALID_CODE_POINT, s.at);
            case StringScan::Utf8: return fail(INVALID_UTF8, s.at);
        }
        return false;
    }

    // Position state. `col_` is the column of the byte at `col_at_`, which never lies before
    // `line_start_`; `line_start_col_` is the column to restart from when the cache has to go
    // back.
    uint32_t line_;
    const char* line_start_;
    uint32_t line_start_col_;
    const char* col_at_;
    uint32_t col_;
};

// ---------------------------------------------------------------------------------------------
// Number text
// ---------------------------------------------------------------------------------------------

[[maybe_unused]] bool valid_number_text(std::string_view text) {
    // The scan must also reach the end, since it accepts a valid number with other text behind it.
    const NumberScan scan = scan_number(text.data(), text.data() + text.size());
    return scan.fault == NumberScan::None && scan.at == text.data() + text.size();
}

// Appends the shortest round-trip digits of a finite value (from to_chars in scientific form)
// laid out as a plain decimal for decimal exponents -5..15 and in exponent form otherwise.
void layout_scientific(std::string& out, std::string_view sci) {
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    // The scientific form always carries an exponent, so the "e" is found. The digits before it,
    // without the point, are at most 17 for a double and fit the buffer.
    const size_t e = sci.find('e');
    char digits[32];
    size_t n = 0;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits[n++] = sci[i];
    const char* exp_begin = sci.data() + e + 1;
    // from_chars accepts a minus sign but no plus sign, so the plus has to be skipped by hand.
    if (*exp_begin == '+') ++exp_begin;
    int exp = 0;
    std::from_chars(exp_begin, sci.data() + sci.size(), exp);

    const int count = static_cast<int>(n);
    if (exp >= -5 && exp <= 15) {
        const int point = exp + 1;  // digits before the decimal point
        // The value is below 1. 1.2e-03 has exponent -3 and point -2: "0.", two zeros, then "12"
        // gives 0.0012.
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-point), '0');
            out.append(digits, n);
        } else if (point >= count) {
            // All digits lie before the point. 1.5e+03 has point 4 and two digits, so two zeros
            // are added: 1500.0. The ".0" marks the number as a real, so is_integer() says no when
            // it is read back.
            out.append(digits, n);
            out.append(static_cast<size_t>(point - count), '0');
            out += ".0";
        } else {
            // The point falls among the digits: 1.25e+01 has point 2 and becomes 12.5.
            out.append(digits, static_cast<size_t>(point));
            out += '.';
            out.append(digits + point, n - static_cast<size_t>(point));
        }
    } else {
        // The exponent is written again without plus sign or padding: 1.5e+16 becomes 1.5e16 and
        // 1e-07 becomes 1e-7.
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits + 1, n - 1);
        }
        out += 'e';
        char buf[8];
        const auto r = std::to_chars(buf, buf + sizeof buf, exp);
        out.append(buf, r.ptr);
    }
}

void append_f64(std::string& out, double v) {
    // JSON has no spelling for infinity or NaN, so they are written as null.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    layout_scientific(out, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// Kept apart from the double version because the shortest digits depend on the type: 0.1f gives
// 0.1 here, but would give 0.10000000149011612 after widening to double.
void append_f32(std::string& out, float v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    layout_scientific(out, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

template <typename T>
void append_integer(std::string& out, T v) {
    // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run out of
    // room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// from_chars reports a real beyond the range of double without a value; this gives the
// infinity or zero strtod would.
double out_of_range_real(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // Decimal exponent of the first non-zero digit, relative to the decimal point.
    const size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view x = text.substr(e + 1);
        bool neg_exp = false;
        if (!x.empty() && (x.front() == '+' || x.front() == '-')) {
            neg_exp = x.front() == '-';
            x.remove_prefix(1);
        }
        if (std::from_chars(x.data(), x.data() + x.size(), exponent).ec != std::errc())
            exponent = 1'000'000'000;  // beyond any double either way
        if (neg_exp) exponent = -exponent;
    }
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    // Skips leading zeros and the point in one search. A mantissa of zeros only finds nothing and
    // ends as zero, whatever its exponent.
    const size_t first = mantissa.find_first_not_of("0.");
    long long magnitude = 0;
    if (first != std::string_view::npos) {
        // Gives n such that the mantissa is 0.d… times ten to the n, with d not zero. "123.4" has
        // point 3 and first 0, giving 3; "0.001" has point 1 and first 4, giving -2.
        magnitude = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
    }
    // The sign of the sum is enough, because the caller comes here only for values already known
    // to be out of range: 123.4e400 gives 403 and infinity, 0.001e-400 gives -402 and zero.
    const bool huge = first != std::string_view::npos && magnitude + exponent > 0;
    const double v = huge ? HUGE_VAL : 0.0;
    // The sign is kept for zero too, so a tiny negative number becomes -0.0.
    return negative ? -v : v;
}

// ---------------------------------------------------------------------------------------------
// Writing values
// ---------------------------------------------------------------------------------------------

void newline(std::string& out, int indent) {
    out += '\n';
    out.append(static_cast<size_t>(indent) * 2, ' ');
}

// `indent` is the level of the line on which the value starts: children go one deeper and the
// closing bracket returns to it. It has an effect only in the Pretty style. The style is passed
// down, so sorting applies at every level.
void write_value(std::string& out, const Value& v, Style style, int indent) {
    switch (v.type()) {
        case Type::Null: out += "null"; return;
        case Type::Bool: out += v.as_bool() ? "true" : "false"; return;
        case Type::Number: out += v.number_text(); return;
        case Type::String: append_quoted(out, v.str()); return;
        case Type::Array: {
            const auto& items = v.items();
            if (items.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& item : items) {
                if (!first) out += ',';
                first = false;
                if (style == Style::Pretty) newline(out, indent + 1);
                write_value(out, item, style, indent + 1);
            }
            if (style == Style::Pretty) newline(out, indent);
            out += ']';
            return;
        }
        case Type::Object: {
            const auto& members = v.members();
            if (members.empty()) {
                out += "{}";
                return;
            }
            // Sorts pointers, because the value is const and copying whole members would copy
            // their subtrees.
            std::vector<const Member*> order;
            order.reserve(members.size());
            for (const auto& m : members) order.push_back(&m);
            if (style == Style::Sorted) {
                // Stable, so members with equal keys keep their order among themselves and the
                // output stays the same from run to run.
                std::stable_sort(order.begin(), order.end(),
                                 [](const Member* a, const Member* b) { return a->key < b->key; });
            }
            out += '{';
            bool first = true;
            for (const Member* m : order) {
                if (!first) out += ',';
                first = false;
                if (style == Style::Pretty) newline(out, indent + 1);
                append_quoted(out, m->key);
                out += style == Style::Pretty ? ": " : ":";
                write_value(out, m->value, style, indent + 1);
            }
            if (style == Style::Pretty) newline(out, indent);
            out += '}';
            return;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Error
// ---------------------------------------------------------------------------------------------

std::string Error::text() const { return fmt::format("{} at line {} column {}", message, pos.line, pos.column); }

// ---------------------------------------------------------------------------------------------
// Value
// ---------------------------------------------------------------------------------------------

Value Value::boolean(bool b) {
    Value v;
    v.type_ = Type::Bool;
    v.bool_ = b;
    return v;
}

// Takes the plain text without quotation marks or escapes; those are added when the value is
// written.
Value Value::string(std::string s) {
    Value v;
    v.type_ = Type::String;
    v.text_ = std::move(s);
    return v;
}

Value Value::number(double d) {
    // A number that is not finite becomes a null value here, so a caller may get back something
    // that is no number.
    if (!std::isfinite(d)) return Value();
    std::string text;
    append_f64(text, d);
    return number_text(std::move(text));
}

Value Value::number_f32(float f) {
    if (!std::isfinite(f)) return Value();
    std::string text;
    append_f32(text, f);
    return number_text(std::move(text));
}

Value Value::number(int64_t i) {
    std::string text;
    append_integer(text, i);
    return number_text(std::move(text));
}

Value Value::number(uint64_t u) {
    std::string text;
    append_integer(text, u);
    return number_text(std::move(text));
}

Value Value::number_text(std::string text) {
    // The text must be one complete JSON number with nothing around it, because it is later
    // written out unchanged. The check is an assert and disappears when NDEBUG is defined.
    assert(valid_number_text(text));
    Value v;
    v.type_ = Type::Number;
    v.text_ = std::move(text);
    return v;
}

Value Value::array() { return array(std::vector<Value>{}); }
Value Value::object() { return object(std::vector<Member>{}); }

Value Value::array(std::vector<Value> items) {
    Value v;
    v.type_ = Type::Array;
    v.items_ = std::move(items);
    return v;
}

// Members are taken in the given order, and equal keys are neither merged nor refused.
Value Value::object(std::vector<Member> members) {
    Value v;
    v.type_ = Type::Object;
    v.members_ = std::move(members);
    return v;
}

// Goes by spelling, not by worth: "1.0" and "1e3" are not integers, "-0" is.
bool Value::is_integer() const {
    return type_ == Type::Number && text_.find_first_of(".eE") == std::string::npos;
}

double Value::as_f64() const {
    // Anything but a number gives 0.0, so a caller that must tell this from a real zero has to
    // check the type first.
    if (type_ != Type::Number) return 0.0;
    return number_f64(text_);
}

std::optional<int64_t> Value::as_i64() const {
    if (!is_integer()) return std::nullopt;
    int64_t i = 0;
    const auto r = std::from_chars(text_.data(), text_.data() + text_.size(), i);
    // An integer outside the range of int64_t gives nothing instead of a clipped value.
    if (r.ec != std::errc() || r.ptr != text_.data() + text_.size()) return std::nullopt;
    return i;
}

std::optional<uint64_t> Value::as_u64() const {
    if (!is_integer()) return std::nullopt;
    if (text_.front() == '-') {
        // Minus zero is the one negative spelling with an unsigned value. It needs its own case,
        // since from_chars reads no minus sign into an unsigned type.
        if (text_ == "-0") return 0;
        return std::nullopt;
    }
    uint64_t u = 0;
    const auto r = std::from_chars(text_.data(), text_.data() + text_.size(), u);
    if (r.ec != std::errc() || r.ptr != text_.data() + text_.size()) return std::nullopt;
    return u;
}

std::optional<uint32_t> Value::as_u32() const {
    const auto u = as_u64();
    if (!u || *u > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*u);
}

std::optional<uint8_t> Value::as_u8() const {
    const auto u = as_u64();
    // Tested before narrowing: 300 gives nothing, where a bare cast would give 44.
    if (!u || *u > UINT8_MAX) return std::nullopt;
    return static_cast<uint8_t>(*u);
}

// Leaves the type as it is, so the value has to be an array already for the item to be written or
// compared.
void Value::push(Value v) { items_.push_back(std::move(v)); }

// A linear search in which the first of several equal keys wins. A value without members gives
// null. The pointer refers into the member list, and a later add() may invalidate it.
const Value* Value::find(std::string_view key) const {
    for (const auto& m : members_)
        if (m.key == key) return &m.value;
    return nullptr;
}

Value* Value::find(std::string_view key) {
    for (auto& m : members_)
        if (m.key == key) return &m.value;
    return nullptr;
}

// Returns the later occurrence, the one that repeats a key: for keys a, b, a it is the third
// member. The set holds views of the keys, so nothing is copied while the members stand still.
const Member* Value::first_duplicate() const {
    std::unordered_set<std::string_view> seen;
    seen.reserve(members_.size());
    for (const auto& m : members_)
        if (!seen.insert(m.key).second) return &m;
    return nullptr;
}

// Appends without looking for the key. When it exists already, find() goes on returning the older
// member.
void Value::add(std::string key, Value v) { members_.push_back(Member{std::move(key), std::move(v)}); }

std::string Value::describe() const {
    switch (type_) {
        case Type::Null: return "null";
        case Type::Bool: return bool_ ? "boolean `true`" : "boolean `false`";
        case Type::Number:
            return is_integer() ? fmt::format("integer `{}`", text_) : fmt::format("floating point `{}`", text_);
        case Type::String: return "string " + quote(text_);
        case Type::Array: return "sequence";
        case Type::Object: return "map";
    }
    return "null";
}

bool Value::operator==(const Value& other) const {
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::Null: return true;
        case Type::Bool: return bool_ == other.bool_;
        case Type::Number:
        // Numbers are equal only when spelled alike: 1, 1.0 and 1e0 all differ.
        case Type::String: return text_ == other.text_;
        case Type::Array: return items_ == other.items_;
        // Compared in order, so two objects with the same members in a different order are not
        // equal.
        case Type::Object: return members_ == other.members_;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

const char* string_end(const char* p, const char* end, std::string* decoded) {
    // `p` must be at the opening quotation mark; the result is just past the closing one. On null,
    // `decoded` may still have received the text before the fault.
    if (p == end || *p != '"') return nullptr;
    const StringScan s = scan_string_body(p + 1, end, decoded);
    return s.fault == StringScan::None ? s.at : nullptr;
}

const char* number_end(const char* p, const char* end) {
    // Says where the number ends, not whether it may end there: for "12abc" the result points to
    // the "a".
    const NumberScan s = scan_number(p, end);
    return s.fault == NumberScan::None ? s.at : nullptr;
}

double number_f64(std::string_view text) {
    double d = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // Only this error is sent on. Text that is no number at all leaves `d` untouched and gives
    // 0.0.
    if (r.ec == std::errc::result_out_of_range) return out_of_range_real(text);
    return d;
}

std::expected<Value, Error> parse(std::string_view text) {
    Reader r(text, 0, {});
    r.skip_ws();
    Value v;
    if (!r.value(v, 0)) return std::unexpected(std::move(r.error));
    r.skip_ws();
    // Exactly one value is allowed, with white space around it: "1 2" fails at the 2.
    if (r.p != r.end) {
        r.fail(TRAILING_CHARACTERS, r.p);
        return std::unexpected(std::move(r.error));
    }
    return v;
}

Prefix parse_prefix(std::string_view text) {
    Prefix out;
    Reader r(text, 0, {});
    r.skip_ws();
    if (!r.value(out.value, 0)) {
        out.open = r.open;
        // Without an open container there is nothing partial worth keeping. The reset also drops
        // the position that value() stored for the failed scalar.
        if (r.open == 0) out.value = Value();
        out.error = std::move(r.error);
        return out;
    }
    r.skip_ws();
    if (r.p != r.end) {
        r.fail(TRAILING_CHARACTERS, r.p);
        // Here the value is complete and stays in the result beside the error about what follows
        // it.
        out.error = std::move(r.error);
    }
    return out;
}

// Walks from the root along the last child, where Reader hangs unfinished containers. For
// `[1,{"a":[2,` with `open` 3 it yields the outer list, the object and the inner list. The
// pointers refer into `v`, which must outlive them unchanged.
std::vector<const Value*> open_containers(const Value& v, int open) {
    std::vector<const Value*> out;
    for (const Value* at = &v; at && static_cast<int>(out.size()) < open;) {
        out.push_back(at);
        if (at->is_array() && !at->items().empty()) {
            at = &at->items().back();
        } else if (at->is_object() && !at->members().empty()) {
            at = &at->members().back().value;
        } else {
            at = nullptr;
        }
    }
    return out;
}

// state_: 0 before the opening brace, 2 after a member, 3 after the closing brace.
ObjectPuller::ObjectPuller(std::string_view text) : text_(text) {}

// Each call starts a new Reader where the last one stopped. For `{"a":1,"b":2}` the first call
// returns a and stops at the comma, the second takes the comma and returns b, and the third finds
// the brace and returns nothing.
std::expected<std::optional<Member>, Error> ObjectPuller::next() {
    // A partial member belongs to one failed call only, so it is cleared before anything else
    // happens.
    partial_.reset();
    if (state_ == 3) return std::nullopt;
    Reader r(text_, at_, pos_);
    // A failed call leaves at_ and state_ where they were, so calling again repeats the error.
    const auto failed = [&r]() { return std::unexpected(std::move(r.error)); };
    bool closed = false;
    if (state_ == 0) {
        r.skip_ws();
        if (r.p == r.end) {
            r.fail_eof(EOF_VALUE);
            return failed();
        }
        if (*r.p != '{') {
            r.fail(EXPECTED_OBJECT, r.p);
            return failed();
        }
        ++r.p;
        r.skip_ws();
        if (r.p == r.end) {
            r.fail_eof(EOF_OBJECT);
            return failed();
        }
        if (*r.p == '}') {
            ++r.p;
            closed = true;
        }
    } else if (state_ == 2) {
        // Only from the second member on: the first has no comma before it, so it must not pass
        // through here.
        if (!r.after_member(closed)) return failed();
    }
    if (closed) {
        // Text after the closing brace is an error of the call that meets the brace, so a caller
        // learns of it only by pulling until nothing comes back.
        r.skip_ws();
        if (r.p != r.end) {
            r.fail(TRAILING_CHARACTERS, r.p);
            return failed();
        }
        state_ = 3;
        at_ = static_cast<size_t>(r.p - text_.data());
        // Saved together with the offset, so that positions in the next call continue from here
        // instead of starting over.
        pos_ = r.position(r.p);
        return std::nullopt;
    }
    Member m;
    r.skip_ws();
    if (r.p == r.end) {
        r.fail_eof(EOF_OBJECT);
        return failed();
    }
    // Depth 1 counts the object being pulled, which keeps the nesting limit the same as in
    // parse(). `r.open`, in contrast, counts only containers inside the member.
    if (!r.member(m, 1)) {
        if (r.open > 0) partial_ = PartialMember{std::move(m), r.open};
        return failed();
    }
    state_ = 2;
    at_ = static_cast<size_t>(r.p - text_.data());
    pos_ = r.position(r.p);
    return std::optional<Member>(std::move(m));
}

// Expects the bytes from the start of the next value. When the value is unfinished nothing is
// consumed, so the caller keeps the bytes, adds more and calls again; reading then begins anew.
StreamRead read_next(std::string_view bytes) {
    StreamRead out;
    Reader r(bytes, 0, {});
    r.skip_ws();
    if (r.p == r.end) return out;  // nothing but white space so far
    if (!r.value(out.value, 0)) {
        if (r.eof) {
            // Throws away partial containers, since the next call reads them again from the
            // beginning.
            out.value = Value();
            return out;
        }
        out.status = StreamRead::Status::Invalid;
        out.error = std::move(r.error);
        return out;
    }
    // A number that runs to the end of the bytes may go on in the next read.
    if (out.value.is_number() && r.p == r.end) {
        // "12" could still become "123". Other values carry their own end, a quotation mark, a
        // bracket or the last letter, and need no such wait.
        out.value = Value();
        return out;
    }
    out.status = StreamRead::Status::Value;
    // Includes white space before the value but none after it: for ` {"a":1}` followed by more
    // text it is 8.
    out.consumed = static_cast<size_t>(r.p - bytes.data());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

std::string format_f64(double v) {
    std::string out;
    append_f64(out, v);
    return out;
}

std::string format_f32(float v) {
    std::string out;
    append_f32(out, v);
    return out;
}

std::string write(const Value& v, Style style) {
    std::string out;
    write_value(out, v, style, 0);
    return out;
}

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    append_quoted(out, s);
    return out;
}

// Copies unescaped stretches in one piece: `run` marks the first byte not yet written. Bytes from
// 0x80 up pass through unchanged and are not checked, so the result is valid UTF-8 only if `s` is.
void append_quoted(std::string& out, std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    const char* run = s.data();
    const char* const end = s.data() + s.size();
    for (const char* p = run; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Writes what came before the special character and moves `run` past it, so that the
        // character appears only in its escaped form.
        out.append(run, p);
        run = p + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 0xF];
        }
    }
    out.append(run, end);
    out += '"';
}

// ---------------------------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------------------------

void Writer::separate() {
    // A value after a key takes no comma; the key has dealt with it. For an object with a and b,
    // key a clears the first-flag, its value clears after_key_, and key b then finds the flag
    // cleared and writes the comma.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // Outside any container there are no separators.
    if (first_.empty()) return;
    if (first_.back()) {
        first_.back() = false;
    } else {
        out_ += ',';
    }
}

Writer& Writer::begin_object() {
    // Must come before the push: the comma belongs to the enclosing container, whose flag is on
    // top only until then.
    separate();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

Writer& Writer::end_object() {
    // An end needs a matching begin, and a key must have received its value. The parent's flag was
    // already cleared at the begin, so after the pop the next element gets its comma.
    assert(!first_.empty() && !after_key_);
    out_ += '}';
    first_.pop_back();
    return *this;
}

Writer& Writer::begin_array() {
    separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

Writer& Writer::end_array() {
    assert(!first_.empty() && !after_key_);
    out_ += ']';
    first_.pop_back();
    return *this;
}

// To be followed by one value or container, which uses up after_key_. Neither this nor key order
// or repetition is checked here.
Writer& Writer::key(std::string_view k) {
    separate();
    append_quoted(out_, k);
    out_ += ':';
    after_key_ = true;
    return *this;
}

Writer& Writer::null() {
    separate();
    out_ += "null";
    return *this;
}

Writer& Writer::boolean(bool b) {
    separate();
    out_ += b ? "true" : "false";
    return *this;
}

Writer& Writer::string(std::string_view s) {
    separate();
    append_quoted(out_, s);
    return *this;
}

Writer& Writer::number(int64_t v) {
    separate();
    append_integer(out_, v);
    return *this;
}

Writer& Writer::number(uint64_t v) {
    separate();
    append_integer(out_, v);
    return *this;
}

Writer& Writer::number_f64(double v) {
    separate();
    // A value that is not finite is written as null, so a key before it still gets its value.
    append_f64(out_, v);
    return *this;
}

Writer& Writer::number_f32(float v) {
    separate();
    append_f32(out_, v);
    return *this;
}

Writer& Writer::value(const Value& v) {
    separate();
    // Written in the Compact style like the rest of this writer's output, so a ready-made tree can
    // be placed among values written one by one.
    write_value(out_, v, Style::Compact, 0);
    return *this;
}

}  // namespace kestrin::json
