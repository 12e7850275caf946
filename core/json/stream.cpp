// Values off a byte stream that arrives in pieces. A scanner follows the grammar byte by byte and
// keeps its place between pieces, so a value that arrives slowly is never read again from its
// start; the bytes of a value are parsed once, when the scanner has seen it end. The scanner
// accepts and refuses exactly what the reader does, the nesting limit and UTF-8 included, so a
// fault is seen as soon as its byte arrives.
#include <cstdint>

#include "core/json/json.h"

namespace kestrin::json {

namespace {

bool is_ws(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void StreamReader::clear() {
    held_ = std::string();  // an unfinished value may have been large: give its memory back
    start_ = 0;
    scan_ = 0;
    state_ = State::Top;
    stack_.clear();
}

std::string_view StreamReader::pending() const { return std::string_view(held_).substr(start_); }

StreamReader::Drained StreamReader::feed(std::string_view bytes) {
    Drained out;
    held_.append(bytes);
    while (scan_ < held_.size()) {
        switch (step(static_cast<unsigned char>(held_[scan_]))) {
            case Step::Next: ++scan_; break;
            case Step::Again: break;  // the byte ended a number: it is looked at once more
            case Step::Skip:
                ++scan_;
                start_ = scan_;
                break;
            case Step::Done: ++scan_; [[fallthrough]];
            case Step::DoneBefore: {
                const std::string_view text = std::string_view(held_).substr(start_, scan_ - start_);
                auto value = parse(text);
                if (!value) {
                    // The scanner and the reader disagree: trust the reader.
                    out.error = std::move(value.error());
                    clear();
                    return out;
                }
                out.values.push_back(std::move(*value));
                start_ = scan_;
                state_ = State::Top;
                break;
            }
            case Step::Fault: {
                StreamRead r = read_next(pending());
                out.error = r.status == StreamRead::Status::Invalid ? std::move(r.error) : Error{"invalid JSON", {}};
                clear();
                return out;
            }
        }
    }
    // Bytes before the unfinished value are no longer needed.
    held_.erase(0, start_);
    scan_ -= start_;
    start_ = 0;
    return out;
}

// One byte in the current state. Containers are on the stack ('{' or '['); a value that ends with
// the stack empty is a whole top-level value.
StreamReader::Step StreamReader::step(unsigned char c) {
    switch (state_) {
        case State::Top:
            if (is_ws(c)) return Step::Skip;
            return begin_value(c);

        case State::Value:  // after ':'
            if (is_ws(c)) return Step::Next;
            return begin_value(c);

        case State::ArrayFirst:
            if (is_ws(c)) return Step::Next;
            if (c == ']') return close();
            return begin_value(c);

        case State::ArrayNext:  // after ',' in an array: a value, never ']'
            if (is_ws(c)) return Step::Next;
            if (c == ']') return Step::Fault;
            return begin_value(c);

        case State::ObjectFirst:
            if (is_ws(c)) return Step::Next;
            if (c == '}') return close();
            if (c != '"') return Step::Fault;
            return begin_string(true);

        case State::ObjectNext:  // after ',' in an object: a key, never '}'
            if (is_ws(c)) return Step::Next;
            if (c != '"') return Step::Fault;
            return begin_string(true);

        case State::Colon:
            if (is_ws(c)) return Step::Next;
            if (c != ':') return Step::Fault;
            state_ = State::Value;
            return Step::Next;

        case State::AfterValue:
            if (is_ws(c)) return Step::Next;
            if (c == ',') {
                state_ = stack_.back() == '[' ? State::ArrayNext : State::ObjectNext;
                return Step::Next;
            }
            if (c == (stack_.back() == '[' ? ']' : '}')) return close();
            return Step::Fault;

        case State::String:
            if (c == '"') {
                if (key_) {
                    state_ = State::Colon;
                    return Step::Next;
                }
                return end_value(Step::Done);
            }
            if (c == '\\') {
                state_ = State::Escape;
                return Step::Next;
            }
            if (c < 0x20) return Step::Fault;
            if (c < 0x80) return Step::Next;
            return begin_utf8(c);

        case State::Utf8: {
            const bool first = utf8_left_ == utf8_len_ - 1;
            const unsigned lo = first ? utf8_lo_ : 0x80, hi = first ? utf8_hi_ : 0xBF;
            if (c < lo || c > hi) return Step::Fault;
            if (--utf8_left_ == 0) state_ = State::String;
            return Step::Next;
        }

        case State::Escape:
            switch (c) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    state_ = State::String;
                    return Step::Next;
                case 'u':
                    state_ = State::Hex;
                    hex_left_ = 4;
                    unit_ = 0;
                    return Step::Next;
                default: return Step::Fault;
            }

        case State::Hex: {
            const int d = hex_value(c);
            if (d < 0) return Step::Fault;
            unit_ = unit_ * 16 + static_cast<uint32_t>(d);
            if (--hex_left_ > 0) return Step::Next;
            if (low_) {
                low_ = false;
                if (unit_ < 0xDC00 || unit_ > 0xDFFF) return Step::Fault;
                state_ = State::String;
                return Step::Next;
            }
            if (unit_ >= 0xDC00 && unit_ <= 0xDFFF) return Step::Fault;
            // A leading surrogate must be followed by an escaped trailing one.
            state_ = unit_ >= 0xD800 && unit_ <= 0xDBFF ? State::LowBackslash : State::String;
            return Step::Next;
        }

        case State::LowBackslash:
            if (c != '\\') return Step::Fault;
            state_ = State::LowU;
            return Step::Next;

        case State::LowU:
            if (c != 'u') return Step::Fault;
            state_ = State::Hex;
            hex_left_ = 4;
            unit_ = 0;
            low_ = true;
            return Step::Next;

        case State::Literal:
            if (c != static_cast<unsigned char>(literal_[literal_at_])) return Step::Fault;
            if (literal_[++literal_at_] != '\0') return Step::Next;
            return end_value(Step::Done);

        // Numbers: the grammar of the reader. A byte that cannot go on a number ends it where a
        // number may end, and is then looked at again as what follows the number.
        case State::Minus:
            if (c == '0') {
                state_ = State::Zero;
                return Step::Next;
            }
            if (is_digit(c)) {
                state_ = State::Int;
                return Step::Next;
            }
            return Step::Fault;
        case State::Zero:
            if (is_digit(c)) return Step::Fault;  // a leading zero
            return after_integer(c);
        case State::Int:
            if (is_digit(c)) return Step::Next;
            return after_integer(c);
        case State::FracFirst:
            if (!is_digit(c)) return Step::Fault;
            state_ = State::Frac;
            return Step::Next;
        case State::Frac:
            if (is_digit(c)) return Step::Next;
            if (c == 'e' || c == 'E') {
                state_ = State::ExpFirst;
                return Step::Next;
            }
            return end_value(Step::DoneBefore);
        case State::ExpFirst:
            if (c == '+' || c == '-') {
                state_ = State::ExpSign;
                return Step::Next;
            }
            [[fallthrough]];
        case State::ExpSign:
            if (!is_digit(c)) return Step::Fault;
            state_ = State::Exp;
            return Step::Next;
        case State::Exp:
            if (is_digit(c)) return Step::Next;
            return end_value(Step::DoneBefore);
    }
    return Step::Fault;
}

StreamReader::Step StreamReader::after_integer(unsigned char c) {
    if (c == '.') {
        state_ = State::FracFirst;
        return Step::Next;
    }
    if (c == 'e' || c == 'E') {
        state_ = State::ExpFirst;
        return Step::Next;
    }
    return end_value(Step::DoneBefore);
}

StreamReader::Step StreamReader::begin_value(unsigned char c) {
    switch (c) {
        case '{':
        case '[':
            if (stack_.size() >= static_cast<size_t>(MAX_DEPTH)) return Step::Fault;
            stack_.push_back(static_cast<char>(c));
            state_ = c == '{' ? State::ObjectFirst : State::ArrayFirst;
            return Step::Next;
        case '"': return begin_string(false);
        case 't': literal_ = "true"; break;
        case 'f': literal_ = "false"; break;
        case 'n': literal_ = "null"; break;
        case '-': state_ = State::Minus; return Step::Next;
        case '0': state_ = State::Zero; return Step::Next;
        default:
            if (!is_digit(c)) return Step::Fault;
            state_ = State::Int;
            return Step::Next;
    }
    state_ = State::Literal;
    literal_at_ = 1;
    return Step::Next;
}

StreamReader::Step StreamReader::begin_string(bool key) {
    key_ = key;
    state_ = State::String;
    return Step::Next;
}

// The first byte of a multi-byte UTF-8 sequence: overlong forms, surrogates and code points above
// U+10FFFF are refused by the range of the second byte.
StreamReader::Step StreamReader::begin_utf8(unsigned char c) {
    utf8_lo_ = 0x80;
    utf8_hi_ = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        utf8_len_ = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        utf8_len_ = 3;
        if (c == 0xE0) utf8_lo_ = 0xA0;
        if (c == 0xED) utf8_hi_ = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        utf8_len_ = 4;
        if (c == 0xF0) utf8_lo_ = 0x90;
        if (c == 0xF4) utf8_hi_ = 0x8F;
    } else {
        return Step::Fault;
    }
    utf8_left_ = utf8_len_ - 1;
    state_ = State::Utf8;
    return Step::Next;
}

// A value ended: a whole one when no container is open, else the container goes on.
StreamReader::Step StreamReader::end_value(Step how) {
    if (stack_.empty()) return how;
    state_ = State::AfterValue;
    return how == Step::Done ? Step::Next : Step::Again;
}

StreamReader::Step StreamReader::close() {
    stack_.pop_back();
    return end_value(Step::Done);
}

}  // namespace kestrin::json
