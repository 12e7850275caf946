#pragma once
// Strict JSON (RFC 8259) for every JSON text of the program.
//
// What the readers of this program need and no packaged library gives together:
// - objects keep their members in document order, duplicates included, so each reader
//   decides whether a repeated key is an error;
// - numbers keep the text they were written with: an integer ("120") and a real ("120.0")
//   stay apart, and range checks (u32, u64, i64) are the caller's choice;
// - values and errors carry their line and column (1-based; the column counts characters);
// - a nesting limit on every read, so no outside input can overflow the stack;
// - pulling the members of a top-level object one at a time, and cutting concatenated
//   values off the front of a byte stream ("incomplete" is told apart from a syntax error);
// - reading as far as a fault while keeping the values completed before it, so a reader can act
//   on them in document order before it reports the fault;
// - writers for the compact, pretty (two-blank indent) and key-sorted forms; reals are written
//   in the shortest form that reads back ("120.0", "0.1", "1e20"), f32 values in the shortest
//   form that reads back as the same f32.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::json {

// Deepest nesting of arrays and objects any read accepts: a container 128 deep, the outermost
// counting as the first, is refused.
inline constexpr int MAX_DEPTH = 127;

struct Position {
    uint32_t line = 1;
    uint32_t column = 1;
    bool operator==(const Position&) const = default;
};

struct Error {
    std::string message;  // what went wrong, without the position ("trailing characters")
    Position pos;
    // "{message} at line {line} column {column}"
    std::string text() const;
};

enum class Type : uint8_t { Null, Bool, Number, String, Array, Object };

struct Member;

class Value {
public:
    Value() = default;  // null
    static Value boolean(bool b);
    static Value string(std::string s);
    // Numbers keep their text. These write the shortest form that reads back;
    // a non-finite real becomes null.
    static Value number(double v);
    static Value number_f32(float v);
    static Value number(int64_t v);
    static Value number(uint64_t v);
    static Value number(int v);
    static Value number(unsigned v);
    static Value number_text(std::string text);  // text must be a valid JSON number
    // Empty ones apart: a default argument would need Member complete here.
    static Value array();
    static Value array(std::vector<Value> items);
    static Value object();
    static Value object(std::vector<Member> members);

    Type type() const { return type_; }
    bool is_null() const { return type_ == Type::Null; }
    bool is_bool() const { return type_ == Type::Bool; }
    bool is_number() const { return type_ == Type::Number; }
    bool is_string() const { return type_ == Type::String; }
    bool is_array() const { return type_ == Type::Array; }
    bool is_object() const { return type_ == Type::Object; }
    // Where the value began in the text it was read from (1:1 for built values).
    Position pos() const { return pos_; }
    void set_pos(Position p) { pos_ = p; }

    bool as_bool() const { return bool_; }
    // Numbers: integer means written without fraction or exponent.
    bool is_integer() const;
    std::string_view number_text() const { return text_; }
    double as_f64() const;                 // any number; out-of-range reals give ±inf
    std::optional<int64_t> as_i64() const;  // integers in range only
    std::optional<uint64_t> as_u64() const;
    std::optional<uint32_t> as_u32() const;
    std::optional<uint8_t> as_u8() const;

    const std::string& str() const { return text_; }

    const std::vector<Value>& items() const { return items_; }
    std::vector<Value>& items() { return items_; }
    void push(Value v);

    const std::vector<Member>& members() const { return members_; }
    std::vector<Member>& members() { return members_; }
    // First member with that key, or nullptr.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // First member whose key already occurred earlier in the object, or nullptr.
    const Member* first_duplicate() const;
    // Appends a member (no check for an existing key).
    void add(std::string key, Value v);

    // A short description for error texts: "string \"abc\"", "integer `5`", "floating point `1.5`",
    // "boolean `true`", "null", "sequence", "map".
    std::string describe() const;

    bool operator==(const Value& other) const;  // structural; numbers compare by text

private:
    Type type_ = Type::Null;
    bool bool_ = false;
    Position pos_{};
    std::string text_;  // string content, or the number's text
    std::vector<Value> items_;
    std::vector<Member> members_;
};

struct Member {
    std::string key;
    Value value;
    Position key_pos{};
    bool operator==(const Member& other) const { return key == other.key && value == other.value; }
};

// Defined here, where a Value can be destroyed: its members need Member complete.
inline Value Value::number(int v) { return number(static_cast<int64_t>(v)); }
inline Value Value::number(unsigned v) { return number(static_cast<uint64_t>(v)); }

// Reads exactly one value; only JSON white space may stand around it.
std::expected<Value, Error> parse(std::string_view text);

// What a read completed before it stopped. On a fault, `value` holds every value completed
// before it, in place, and the arrays and objects still open there, each with what it had
// completed: the outermost value itself, then in each open container its last element or member
// (a member only when its value is an open container). A scalar cut short is left out; with no
// container opened, `value` is null and `open` is 0.
struct Prefix {
    Value value;
    int open = 0;                // how many containers were left open
    std::optional<Error> error;  // none when the text held exactly one value
};
// Reads like parse, keeping what was completed before a fault (the same fault parse reports).
Prefix parse_prefix(std::string_view text);
// The containers a read left open, outermost first: `v` itself, then each one's last element or
// member value, `open` of them in all.
std::vector<const Value*> open_containers(const Value& v, int open);

// Pulls the members of a top-level object one by one, so that a caller can act on each member
// before a fault further on is seen.
class ObjectPuller {
public:
    explicit ObjectPuller(std::string_view text);
    // The next member, or nullopt after the closing brace (then only white space may follow;
    // a fault there is returned by this call). The first call checks the opening brace.
    std::expected<std::optional<Member>, Error> next();

    // A member whose value holds a fault: as far as it was read, `open` containers left open
    // in its value (as in Prefix).
    struct PartialMember {
        Member member;
        int open = 0;
    };
    // After a next() that failed inside the value of a member, when that value is an array or an
    // object: the member with what its value had completed. None after any other call.
    const std::optional<PartialMember>& partial() const { return partial_; }

private:
    std::optional<PartialMember> partial_;
    std::string_view text_;
    size_t at_ = 0;
    Position pos_{};
    int state_ = 0;
};

// Cuts one value off the front of a byte stream that carries values one after another.
struct StreamRead {
    enum class Status : uint8_t { Value, Incomplete, Invalid };
    Status status = Status::Incomplete;
    Value value;           // with Status::Value
    size_t consumed = 0;   // bytes of the value and the white space before it
    Error error;           // with Status::Invalid
};
// White space before the value is skipped. Incomplete when the bytes end inside a value (or hold
// only white space): more bytes may complete it. Invalid when no continuation could make it valid.
StreamRead read_next(std::string_view bytes);

// The same over a stream that arrives in pieces (a socket), resuming where the last piece ended:
// every byte is scanned once and every value parsed once, so the cost stays linear in the bytes
// received however finely they are cut. What it returns equals what read_next would cut off the
// bytes held so far.
class StreamReader {
public:
    struct Drained {
        std::vector<Value> values;   // the values completed by this piece, in order
        std::optional<Error> error;  // a syntax error (the nesting limit included): every byte held was dropped
    };
    // Takes the next piece. Values completed before a fault are returned with it.
    Drained feed(std::string_view bytes);
    // The bytes held of a value not complete yet (white space before it is not held).
    std::string_view pending() const;
    void clear();

private:
    enum class Step : uint8_t { Next, Again, Skip, Done, DoneBefore, Fault };
    enum class State : uint8_t {
        Top, Value, ArrayFirst, ArrayNext, ObjectFirst, ObjectNext, Colon, AfterValue,
        String, Utf8, Escape, Hex, LowBackslash, LowU, Literal,
        Minus, Zero, Int, FracFirst, Frac, ExpFirst, ExpSign, Exp,
    };
    Step step(unsigned char c);
    Step begin_value(unsigned char c);
    Step begin_string(bool key);
    Step begin_utf8(unsigned char c);
    Step after_integer(unsigned char c);
    Step end_value(Step how);
    Step close();

    std::string held_;  // from the start of the unfinished value
    size_t start_ = 0;  // where that value starts in held_
    size_t scan_ = 0;   // the next byte to scan
    State state_ = State::Top;
    std::string stack_;  // open containers, '{' or '['
    bool key_ = false;   // the string is an object key
    bool low_ = false;   // the \u escape is a trailing surrogate
    int hex_left_ = 0;
    uint32_t unit_ = 0;
    int utf8_len_ = 0, utf8_left_ = 0;
    unsigned utf8_lo_ = 0x80, utf8_hi_ = 0xBF;
    const char* literal_ = "";
    size_t literal_at_ = 0;
};

// Pieces of the reader for code that decodes a known form straight from the bytes, without
// building a tree. They follow the grammar parse() follows, to the byte.
//
// The string whose opening quotation mark is at `p`: where it ends (just past its closing mark),
// or nullptr when no valid string starts there (bad escape, lone surrogate, control character,
// bytes that are not UTF-8, or the bytes end). The decoded text is appended to `decoded` when
// given (also when the string turns out invalid).
const char* string_end(const char* p, const char* end, std::string* decoded = nullptr);
// The number starting at `p`: where it ends, or nullptr when no valid number starts there (a
// leading zero followed by a digit included).
const char* number_end(const char* p, const char* end);
// The value of a valid number's text as Value::as_f64 gives it: the nearest double; beyond the
// range of double, infinity or zero with the number's sign.
double number_f64(std::string_view text);

// Shortest text that reads back to the same value, always with a fraction or an exponent
// ("120.0", "-0.5", "1e20", "1.5e-7"); "null" for NaN and infinities.
std::string format_f64(double v);
// The same for f32: shortest text that reads back to the same f32 ("0.1", "2.5", "120.0").
std::string format_f32(float v);

// Compact: no white space at all. Sorted: compact with every object's keys in ascending
// byte order. Pretty: two blanks per level, "key": value, "[]" and "{}" for empty ones,
// no line feed at the end.
enum class Style : uint8_t { Compact, Sorted, Pretty };
std::string write(const Value& v, Style style = Style::Compact);
// A JSON string literal with its quotes: quotation mark, reverse solidus and control
// characters escaped, everything else as UTF-8.
std::string quote(std::string_view s);
void append_quoted(std::string& out, std::string_view s);

// Streaming compact writer for byte-exact wire and file forms.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view k);
    Writer& null();
    Writer& boolean(bool b);
    Writer& string(std::string_view s);
    Writer& number(int64_t v);
    Writer& number(uint64_t v);
    Writer& number(int v) { return number(static_cast<int64_t>(v)); }
    Writer& number(unsigned v) { return number(static_cast<uint64_t>(v)); }
    Writer& number_f64(double v);  // format_f64
    Writer& number_f32(float v);   // format_f32
    Writer& value(const Value& v);  // compact form of a whole value
    std::string& out() { return out_; }

private:
    void separate();
    std::string& out_;
    std::vector<bool> first_;  // per open container: no element written yet
    bool after_key_ = false;
};

}  // namespace kestrin::json
