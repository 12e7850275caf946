/*
 * Translates between protobuf bytes and message structs, and reduces a received message to the one
 * event the client acts on. One field list per message drives both directions: encoding visits the
 * list and writes each value, decoding visits it once for each key and hands the matching member
 * to the reader for its type. Nested messages recurse through the same two templates. Received
 * bytes pass through parse_smart into a Smart, from which decode_smart picks a single result by
 * fixed precedence. Requests and device-side messages go the other way, filling a Smart and
 * encoding it. Decoding stops at the first error and returns no partial message.
 */
#include "corvane/proto.h"

#include <protozero/pbf_writer.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace corvane::proto {

namespace {

using Status = std::expected<void, DecodeError>;
using event_sharing::ActivityAlertDetails;
using event_sharing::AlertDetails;
using event_sharing::AlertMessage;
using event_sharing::AlertNotification;
using event_sharing::AlertStatusMessage;
using event_sharing::AlertSupportRequest;
using event_sharing::AlertSupportResponse;
using event_sharing::EventSharingService;
using event_sharing::Sport;
using event_sharing::SubscribeRequest;
using event_sharing::SubscribeResponse;

// ---- Schema: field number, field name and member of every message, in number order -------------
// One list per message serves both the writer and the reader, so the two cannot disagree.

template <class M>
struct Schema;

// Defines Schema<Type> and opens the body of its fields function, so the braces after each use
// hold the field list. Self is deduced as const when encoding and non-const when decoding, which
// lets one list serve both. The stringised type name ends up in error paths, and the maybe_unused
// marks are for messages without fields.
#define CORVANE_MESSAGE(Type)                                  \
    template <>                                                \
    struct Schema<Type> {                                      \
        static constexpr std::string_view name = #Type;        \
        template <class Self, class Visit>                     \
        static void fields(Self& m, Visit&& f);                \
    };                                                         \
    template <class Self, class Visit>                         \
    void Schema<Type>::fields([[maybe_unused]] Self& m, [[maybe_unused]] Visit&& f)

CORVANE_MESSAGE(State) { f(1, "state", m.state); }
CORVANE_MESSAGE(Tilt) {
    f(1, "roll", m.roll);
    f(2, "pitch", m.pitch);
}
CORVANE_MESSAGE(Error) {
    f(1, "code", m.code);
    f(2, "severity", m.severity);
    f(3, "device_tilt", m.device_tilt);
}
CORVANE_MESSAGE(CalibrationStatus) {
    f(1, "status", m.status);
    f(2, "result", m.result);
}
CORVANE_MESSAGE(BallMetrics) {
    f(1, "launch_angle", m.launch_angle);
    f(2, "launch_direction", m.launch_direction);
    f(3, "ball_speed", m.ball_speed);
    f(4, "spin_axis", m.spin_axis);
    f(5, "total_spin", m.total_spin);
    f(6, "spin_calculation_type", m.spin_calculation_type);
    f(7, "golf_ball_type", m.golf_ball_type);
}
CORVANE_MESSAGE(ClubMetrics) {
    f(1, "club_head_speed", m.club_head_speed);
    f(2, "club_angle_face", m.club_angle_face);
    f(3, "club_angle_path", m.club_angle_path);
    f(4, "attack_angle", m.attack_angle);
}
CORVANE_MESSAGE(SwingMetrics) {
    f(1, "back_swing_start_time", m.back_swing_start_time);
    f(2, "down_swing_start_time", m.down_swing_start_time);
    f(3, "impact_time", m.impact_time);
    f(4, "follow_through_end_time", m.follow_through_end_time);
    f(5, "end_recording_time", m.end_recording_time);
}
CORVANE_MESSAGE(Metrics) {
    f(1, "shot_id", m.shot_id);
    f(2, "shot_type", m.shot_type);
    f(3, "ball_metrics", m.ball_metrics);
    f(4, "club_metrics", m.club_metrics);
    f(5, "swing_metrics", m.swing_metrics);
}
CORVANE_MESSAGE(AlertMessage) {
    f(1, "type", m.type);
    f(2, "interval", m.interval);
}
CORVANE_MESSAGE(SubscribeRequest) {
    f(1, "alerts", m.alerts);
    f(2, "target_distance", m.target_distance);
}
CORVANE_MESSAGE(AlertStatusMessage) {
    f(1, "subscribe_status", m.subscribe_status);
    f(2, "type", m.type);
}
CORVANE_MESSAGE(SubscribeResponse) { f(1, "alert_status", m.alert_status); }
// A message without fields still carries meaning by being present: when set, it is written as a
// field of length zero. On reading, whatever fields it contains are skipped.
CORVANE_MESSAGE(AlertSupportRequest) {}
CORVANE_MESSAGE(AlertSupportResponse) {
    f(1, "supported_alerts", m.supported_alerts);
    f(2, "version_num", m.version_num);
}
CORVANE_MESSAGE(Sport) {
    f(1, "sport_fit_type", m.sport_fit_type);
    f(2, "sport_fit_sub_type", m.sport_fit_sub_type);
}
CORVANE_MESSAGE(ActivityAlertDetails) {
    f(1, "total_distance", m.total_distance);
    f(2, "total_time", m.total_time);
    f(3, "lap_time", m.lap_time);
    f(4, "average_pace", m.average_pace);
    f(5, "sport_type", m.sport_type);
    f(6, "est_finish_time", m.est_finish_time);
    f(7, "lap_number", m.lap_number);
    f(8, "session_dist", m.session_dist);
    f(9, "session_time", m.session_time);
    f(10, "local_time", m.local_time);
    f(11, "last_sport_type", m.last_sport_type);
    f(12, "interval_dist", m.interval_dist);
    f(13, "interval_time", m.interval_time);
}
CORVANE_MESSAGE(AlertDetails) {
    f(1, "state", m.state);
    f(2, "metrics", m.metrics);
    f(3, "error", m.error);
    f(4, "tilt_calibration", m.tilt_calibration);
}
CORVANE_MESSAGE(AlertNotification) {
    f(1, "alert_type", m.alert_type);
    f(2, "activity_details", m.activity_details);
    // The number 1001 makes the key 1001 * 8 + 2 = 8010, which takes two varint bytes.
    f(1001, "details", m.details);
}
CORVANE_MESSAGE(EventSharingService) {
    f(1, "subscribe_request", m.subscribe_request);
    f(2, "subscribe_response", m.subscribe_response);
    f(3, "alert_notification", m.alert_notification);
    f(4, "support_request", m.support_request);
    f(5, "support_response", m.support_response);
}
CORVANE_MESSAGE(StatusRequest) {}
CORVANE_MESSAGE(StatusResponse) { f(1, "state", m.state); }
CORVANE_MESSAGE(WakeUpRequest) {}
CORVANE_MESSAGE(WakeUpResponse) { f(1, "status", m.status); }
CORVANE_MESSAGE(TiltRequest) {}
CORVANE_MESSAGE(TiltResponse) { f(1, "tilt", m.tilt); }
CORVANE_MESSAGE(StartTiltCalibrationRequest) {}
CORVANE_MESSAGE(StartTiltCalibrationResponse) { f(1, "status", m.status); }
CORVANE_MESSAGE(ResetTiltCalibrationRequest) { f(1, "should_reset", m.should_reset); }
CORVANE_MESSAGE(ResetTiltCalibrationResponse) { f(1, "status", m.status); }
CORVANE_MESSAGE(ShotConfigRequest) {
    f(1, "temperature", m.temperature);
    f(2, "humidity", m.humidity);
    f(3, "altitude", m.altitude);
    f(4, "air_density", m.air_density);
    f(5, "tee_range", m.tee_range);
}
CORVANE_MESSAGE(ShotConfigResponse) { f(1, "success", m.success); }
CORVANE_MESSAGE(Service) {
    f(1, "status_request", m.status_request);
    f(2, "status_response", m.status_response);
    f(3, "wake_up_request", m.wake_up_request);
    f(4, "wake_up_response", m.wake_up_response);
    f(5, "tilt_request", m.tilt_request);
    f(6, "tilt_response", m.tilt_response);
    f(7, "start_tilt_cal_request", m.start_tilt_cal_request);
    f(8, "start_tilt_cal_response", m.start_tilt_cal_response);
    f(9, "reset_tilt_cal_request", m.reset_tilt_cal_request);
    f(10, "reset_tilt_cal_response", m.reset_tilt_cal_response);
    f(11, "shot_config_request", m.shot_config_request);
    f(12, "shot_config_response", m.shot_config_response);
}
// Only these two fields are kept. Others are skipped on reading, so decoding a message and
// encoding it again drops them.
CORVANE_MESSAGE(Smart) {
    f(30, "event_sharing", m.event_sharing);
    f(38, "launch_monitor_service", m.launch_monitor_service);
}

#undef CORVANE_MESSAGE

// ---- Writing -----------------------------------------------------------------------------------
// Scalars with presence are written only when set; plain ones always; repeated scalars with a field
// header before each element.

using Writer = protozero::pbf_writer;

// Declared ahead because the put overloads for nested messages call it, while its own definition
// calls put.
template <class M>
std::string encode_message(const M& m);

void put(Writer& w, std::uint32_t n, const std::optional<std::int32_t>& v) {
    if (v) w.add_int32(n, *v);  // negative values sign-extended to 64 bits
}
void put(Writer& w, std::uint32_t n, const std::optional<std::uint32_t>& v) {
    if (v) w.add_uint32(n, *v);
}
void put(Writer& w, std::uint32_t n, const std::optional<float>& v) {
    if (v) w.add_float(n, *v);
}
void put(Writer& w, std::uint32_t n, const std::optional<bool>& v) {
    if (v) w.add_bool(n, *v);
}
void put(Writer& w, std::uint32_t n, std::int32_t v) { w.add_int32(n, v); }
void put(Writer& w, std::uint32_t n, std::uint32_t v) { w.add_uint32(n, v); }
// An empty vector writes nothing, so the receiver cannot tell it from a field that was left out.
// The reader accepts this one-per-field form as well as the packed one.
void put(Writer& w, std::uint32_t n, const std::vector<std::int32_t>& vs) {
    for (auto v : vs) w.add_int32(n, v);
}
void put(Writer& w, std::uint32_t n, const std::vector<std::uint32_t>& vs) {
    for (auto v : vs) w.add_uint32(n, v);
}
// The scalar overloads above are not templates and win for optional numbers, so this one is left
// with the message types. The nested message is encoded to its own string first because its length
// has to precede its bytes.
template <class M>
void put(Writer& w, std::uint32_t n, const std::optional<M>& m) {
    if (m) w.add_message(n, encode_message(*m));
}
template <class M>
void put(Writer& w, std::uint32_t n, const std::vector<M>& ms) {
    for (const auto& m : ms) w.add_message(n, encode_message(m));
}

// Fields come out in the order of the schema list, which is ascending by number. A message with
// nothing to write gives an empty string, and a caller that nests it still writes the key and a
// zero length.
template <class M>
std::string encode_message(const M& m) {
    std::string out;
    Writer w{out};
    Schema<M>::fields(m, [&](std::uint32_t n, std::string_view, const auto& value) { put(w, n, value); });
    return out;
}

// ---- Reading -----------------------------------------------------------------------------------

enum class WireType : std::uint8_t { Varint = 0, SixtyFourBit = 1, LengthDelimited = 2, StartGroup = 3, EndGroup = 4, ThirtyTwoBit = 5 };

std::string_view wire_name(WireType t) {
    switch (t) {
    case WireType::Varint: return "Varint";
    case WireType::SixtyFourBit: return "SixtyFourBit";
    case WireType::LengthDelimited: return "LengthDelimited";
    case WireType::StartGroup: return "StartGroup";
    case WireType::EndGroup: return "EndGroup";
    case WireType::ThirtyTwoBit: return "ThirtyTwoBit";
    }
    // Not reached for types that come from read_key, which refuses wire types above 5 before
    // casting.
    return "?";
}

// Messages (and groups) may nest this deep; beyond it the input is refused rather than followed.
constexpr int RECURSION_LIMIT = 100;

// A cursor over bytes it does not own, so the input must outlive the parse. The position p never
// passes end: each read checks what remains before it moves.
struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    int budget;  // further nesting levels allowed

    bool done() const { return p == end; }
    std::size_t remaining() const { return static_cast<std::size_t>(end - p); }
};

struct Key {
    std::uint32_t field;
    WireType type;
};

// The path starts empty; each enclosing merge adds its own step while the error travels outwards.
std::unexpected<DecodeError> fail(std::string reason) { return std::unexpected(DecodeError{std::move(reason), {}}); }

// Collects seven bits per byte, lowest group first, until a byte has its top bit clear. For
// example AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300. Input that ends early, or a number that
// does not finish within ten bytes, is an error; bytes read up to then stay consumed, which does
// no harm because the whole parse stops.
std::expected<std::uint64_t, DecodeError> read_varint(Reader& r) {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        if (r.done()) break;
        const std::uint8_t b = *r.p++;
        // Nine bytes supply 63 bits, so the tenth may add only bit 63: its value must be 0 or 1. A
        // continuation bit there also makes it larger than 1, so it is refused by the same test.
        if (i == 9 && b > 1) break;  // would overflow 64 bits
        value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return value;
    }
    return fail("invalid varint");
}

// Splits a key into the field number (upper bits) and wire type (lowest three). The bytes B2 02
// are 306, so field 306 >> 3 = 38 with type 306 & 7 = 2, length-delimited. Limiting the key to 32
// bits keeps the field number below 2^29, and a type of 6 or 7 is refused so that the cast yields
// a declared enumerator.
std::expected<Key, DecodeError> read_key(Reader& r) {
    auto v = read_varint(r);
    if (!v) return std::unexpected(v.error());
    if (*v > std::numeric_limits<std::uint32_t>::max()) return fail(fmt::format("invalid key value: {}", *v));
    const auto wire = static_cast<std::uint8_t>(*v & 7);
    if (wire > 5) return fail(fmt::format("invalid wire type value: {}", wire));
    const auto field = static_cast<std::uint32_t>(*v >> 3);
    if (field == 0) return fail("invalid tag value: 0");
    return Key{field, static_cast<WireType>(wire)};
}

Status expect_wire(WireType got, WireType want) {
    if (got == want) return {};
    return fail(fmt::format("invalid wire type: {} (expected {})", wire_name(got), wire_name(want)));
}

Status advance(Reader& r, std::uint64_t n) {
    // Compared as a count before the pointer moves; adding a huge n to the pointer first could
    // wrap or point outside the buffer.
    if (n > r.remaining()) return fail("buffer underflow");
    r.p += n;
    return {};
}

// A nested reader over the next length-delimited bytes.
std::expected<Reader, DecodeError> enter(Reader& r) {
    // The inner reader gets its own copy of the budget, less one, so siblings do not use up each
    // other's levels and nothing needs restoring here. With a limit of 100, the hundredth nested
    // level is read and the next one fails.
    if (r.budget == 0) return fail("recursion limit reached");
    auto len = read_varint(r);
    if (!len) return std::unexpected(len.error());
    if (*len > r.remaining()) return fail("buffer underflow");
    Reader inner{r.p, r.p + *len, r.budget - 1};
    // The outer reader steps over the whole nested part before anyone reads it. However the inner
    // reader proceeds, the outer one continues at the next field, and the inner one cannot read
    // beyond its announced length.
    r.p += *len;
    return inner;
}

// Passes over the value of a field the schema does not list, so messages with additional fields
// still decode. The key has already been consumed. Values are not interpreted, but their framing
// is checked, and a broken one fails the whole parse.
Status skip_field(Reader& r, Key key) {
    switch (key.type) {
    case WireType::Varint: {
        auto v = read_varint(r);
        if (!v) return std::unexpected(v.error());
        return {};
    }
    case WireType::SixtyFourBit: return advance(r, 8);
    case WireType::ThirtyTwoBit: return advance(r, 4);
    case WireType::LengthDelimited: {
        auto len = read_varint(r);
        if (!len) return std::unexpected(len.error());
        return advance(r, *len);
    }
    // A group has no length, so its end is found only by walking its fields until an end key with
    // the same field number. Groups inside it recurse through skip_field. If the input ends first,
    // read_key reports an invalid varint.
    case WireType::StartGroup: {
        if (r.budget == 0) return fail("recursion limit reached");
        --r.budget;
        for (;;) {
            auto inner = read_key(r);
            if (!inner) return std::unexpected(inner.error());
            if (inner->type == WireType::EndGroup) {
                if (inner->field != key.field) return fail("unexpected end group tag");
                break;
            }
            if (auto s = skip_field(r, *inner); !s) return s;
        }
        // The group was read with the caller's own reader, so the level taken above is given back;
        // otherwise a row of sibling groups would run into the recursion limit. Error exits leave
        // it reduced, which does not matter since parsing ends there.
        ++r.budget;
        return {};
    }
    case WireType::EndGroup: return fail("unexpected end group tag");
    }
    return {};
}

// Declared ahead because the readers of message fields call merge, and merge calls them.
template <class M>
Status merge(Reader& r, M& m);

std::expected<std::uint64_t, DecodeError> varint_field(Reader& r, WireType t) {
    if (auto s = expect_wire(t, WireType::Varint); !s) return std::unexpected(s.error());
    return read_varint(r);
}

Status read_value(Reader& r, WireType t, std::optional<std::int32_t>& out) {
    auto v = varint_field(r, t);
    if (!v) return std::unexpected(v.error());
    // Keeps the low 32 bits. A negative number arrives sign-extended to 64 bits: -1 is ten bytes
    // long, its low half is 0xFFFFFFFF, and the cast turns that back into -1.
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
    return {};
}
Status read_value(Reader& r, WireType t, std::optional<std::uint32_t>& out) {
    auto v = varint_field(r, t);
    if (!v) return std::unexpected(v.error());
    out = static_cast<std::uint32_t>(*v);
    return {};
}
Status read_value(Reader& r, WireType t, std::optional<bool>& out) {
    auto v = varint_field(r, t);
    if (!v) return std::unexpected(v.error());
    // Tests the full 64-bit value, so a number such as 2^32, whose low half is zero, still counts
    // as true.
    out = *v != 0;
    return {};
}
Status read_value(Reader& r, WireType t, std::optional<float>& out) {
    if (auto s = expect_wire(t, WireType::ThirtyTwoBit); !s) return s;
    if (r.remaining() < 4) return fail("buffer underflow");
    // Assembled byte by byte from little-endian order, so the result depends neither on the host's
    // byte order nor on the alignment of p.
    const std::uint32_t bits = static_cast<std::uint32_t>(r.p[0]) | (static_cast<std::uint32_t>(r.p[1]) << 8) |
                               (static_cast<std::uint32_t>(r.p[2]) << 16) | (static_cast<std::uint32_t>(r.p[3]) << 24);
    r.p += 4;
    out = std::bit_cast<float>(bits);
    return {};
}
// Reads through the optional overload, which has set v whenever it succeeds, so the dereference is
// valid. If the field never occurs, the member keeps its initial value and its absence cannot be
// seen.
Status read_value(Reader& r, WireType t, std::int32_t& out) {
    std::optional<std::int32_t> v;
    if (auto s = read_value(r, t, v); !s) return s;
    out = *v;
    return {};
}
Status read_value(Reader& r, WireType t, std::uint32_t& out) {
    std::optional<std::uint32_t> v;
    if (auto s = read_value(r, t, v); !s) return s;
    out = *v;
    return {};
}

// Repeated scalars arrive one per field or packed into one length-delimited field.
template <class T>
    requires std::same_as<T, std::int32_t> || std::same_as<T, std::uint32_t>
Status read_value(Reader& r, WireType t, std::vector<T>& out) {
    if (t == WireType::LengthDelimited) {
        auto len = read_varint(r);
        if (!len) return std::unexpected(len.error());
        if (*len > r.remaining()) return fail("buffer underflow");
        // Limits the elements to the announced length, so a varint cut off at the end of the block
        // is an error instead of running on into the next field. Packed numbers are no nesting
        // level, so the budget is passed on unchanged.
        Reader packed{r.p, r.p + *len, r.budget};
        r.p += *len;
        while (!packed.done()) {
            std::optional<T> v;
            if (auto s = read_value(packed, WireType::Varint, v); !s) return s;
            // Appends to what is already there, so packed and single occurrences of the same field
            // can be mixed and keep their order of arrival. A packed block of length zero adds
            // nothing.
            out.push_back(*v);
        }
        return {};
    }
    std::optional<T> v;
    if (auto s = read_value(r, t, v); !s) return s;
    out.push_back(*v);
    return {};
}

// A message field that occurs again is merged into the first, as protocol buffers do.
template <class M>
Status read_value(Reader& r, WireType t, std::optional<M>& out) {
    if (auto s = expect_wire(t, WireType::LengthDelimited); !s) return s;
    auto inner = enter(r);
    if (!inner) return std::unexpected(inner.error());
    // Creates the message only on its first occurrence. A second one overwrites the single values
    // it carries and leaves the rest: roll in the first and pitch in the second give a message
    // with both.
    if (!out) out.emplace();
    return merge(*inner, *out);
}

template <class M>
Status read_value(Reader& r, WireType t, std::vector<M>& out) {
    if (auto s = expect_wire(t, WireType::LengthDelimited); !s) return s;
    auto inner = enter(r);
    if (!inner) return std::unexpected(inner.error());
    // Unlike a single message field, each occurrence becomes a new element and is never merged
    // into an earlier one.
    return merge(*inner, out.emplace_back());
}

// Reads fields until the reader is used up, matching each key against the schema of M. Fields may
// come in any order, and a repeated single number keeps its last value. A listed field with an
// unsuitable wire type is an error, not something to skip.
template <class M>
Status merge(Reader& r, M& m) {
    while (!r.done()) {
        auto key = read_key(r);
        if (!key) return std::unexpected(key.error());
        bool known = false;
        Status status;
        Schema<M>::fields(m, [&](std::uint32_t n, std::string_view name, auto& value) {
            if (known || n != key->field) return;
            known = true;
            status = read_value(r, key->type, value);
            // Added while the error unwinds, so the path runs from the innermost field outwards: a
            // damaged roll gives (Tilt, roll) first, then (Error, device_tilt), and so on up to
            // Smart. Errors in a key or in a skipped field add no step at their own level.
            if (!status) status.error().path.emplace_back(Schema<M>::name, name);
        });
        if (!known) status = skip_field(r, *key);
        if (!status) return status;
    }
    return {};
}

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- Reductions --------------------------------------------------------------------------------

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// A missing value becomes 0, while a value outside 0 to 3 becomes 2: 3 stays 3, but 7 and -1 both
// give 2.
std::uint8_t spin_calculation_type(const std::optional<std::int32_t>& v) {
    if (!v) return 0;
    return *v >= 0 && *v <= 3 ? static_cast<std::uint8_t>(*v) : 2;
}

}  // namespace

// ---- Public ------------------------------------------------------------------------------------

Bytes encode_smart(const Smart& message) { return to_bytes(encode_message(message)); }

std::expected<Smart, DecodeError> parse_smart(ByteView bytes) {
    Smart smart;
    // The recursion limit bounds the call depth that received bytes can cause, since nested
    // messages and groups are followed by recursion. Empty input is valid and gives a Smart with
    // nothing set.
    Reader r{bytes.data(), bytes.data() + bytes.size(), RECURSION_LIMIT};
    if (auto s = merge(r, smart); !s) return std::unexpected(s.error());
    return smart;
}

// Club, swing and ball groups are filled only if the message holds them, so an absent group stays
// distinguishable. Inside a present group, missing numbers become 0 and can no longer be told from
// a measured 0. The end_recording_time of the swing is not carried over.
ShotValues shot_values(const Metrics& m) {
    ShotValues v;
    if (m.club_metrics) {
        const auto& c = *m.club_metrics;
        v.club = ShotValues::Club{c.club_head_speed.value_or(0), c.club_angle_face.value_or(0),
                                  c.club_angle_path.value_or(0), c.attack_angle.value_or(0)};
    }
    if (m.swing_metrics) {
        const auto& s = *m.swing_metrics;
        v.swing = ShotValues::Swing{s.back_swing_start_time.value_or(0), s.down_swing_start_time.value_or(0),
                                    s.impact_time.value_or(0), s.follow_through_end_time.value_or(0)};
    }
    if (m.ball_metrics) {
        const auto& b = *m.ball_metrics;
        const float axis = b.spin_axis.value_or(0);
        const float total = b.total_spin.value_or(0);
        // The axis is in degrees, while cos and sin take radians. They split the total spin into
        // two components: a total of 3000 with an axis of 30 gives about 2598 and 1500. An axis of
        // 0 puts everything into the first, and a negative axis makes the second negative.
        const float r = axis * DEGREES_TO_RADIANS;
        v.ball = ShotValues::Ball{b.launch_angle.value_or(0),
                                  b.launch_direction.value_or(0),
                                  b.ball_speed.value_or(0),
                                  axis,
                                  total,
                                  total * std::cos(r),
                                  total * std::sin(r),
                                  spin_calculation_type(b.spin_calculation_type)};
    }
    v.shot_id = m.shot_id.value_or(0);
    v.shot_type_flag = m.shot_type == 1;
    return v;
}

// Narrows the numbers to known ranges and keeps the received code in raw_code. A code of 7 gives
// raw_code 7 and code 0, so code 0 alone does not show whether 0 was sent, nothing was sent, or
// the value was out of range. A severity other than 1 or 2 becomes 0.
DeviceErrorInfo device_error_info(const Error& e) {
    DeviceErrorInfo info;
    if (e.device_tilt) info.tilt = DeviceErrorInfo::Tilt{e.device_tilt->roll.value_or(0), e.device_tilt->pitch.value_or(0)};
    info.raw_code = e.code.value_or(0);
    info.code = info.raw_code >= 0 && info.raw_code <= 3 ? static_cast<std::uint8_t>(info.raw_code) : 0;
    const std::int32_t severity = e.severity.value_or(0);
    info.severity = severity == 1 || severity == 2 ? static_cast<std::uint8_t>(severity) : 0;
    return info;
}

// Returns exactly one result, so the order of the tests decides what is reported when several
// parts are present. Event sharing comes before the launch monitor service, which is not looked at
// once event_sharing is set, even if that part ends up ignored. Only malformed bytes give an
// error; a well-formed message without usable content gives Ignored.
std::expected<Decoded, DecodeError> decode_smart(ByteView bytes) {
    auto smart = parse_smart(bytes);
    if (!smart) return std::unexpected(smart.error());

    if (smart->event_sharing) {
        const auto& es = *smart->event_sharing;
        if (es.subscribe_response) {
            const auto& statuses = es.subscribe_response->alert_status;
            // Only the first status counts, and an empty list is taken as not accepted. The
            // emptiness test must stay in front, because front() on an empty vector is undefined.
            const bool accepted = !statuses.empty() && statuses.front().subscribe_status != event_sharing::SUBSCRIBE_REFUSED;
            return Decoded{Decoded::SubscribeResponse{accepted}};
        }
        if (!es.alert_notification || !es.alert_notification->details) return Decoded{Decoded::Ignored{}};
        const auto& d = *es.alert_notification->details;
        // Metrics win over everything else in the same alert: a state or error sent along with a
        // shot is not reported.
        if (d.metrics) return Decoded{Decoded::Shot{shot_values(*d.metrics)}};
        // A state outside 0 to 5 is treated as if it were absent. An alert with state 9 and an
        // error is therefore reported as Error, and with state 9 alone as Ignored. The range test
        // also makes the cast to eight bits lossless.
        if (d.state && d.state->state && *d.state->state >= 0 && *d.state->state <= 5) {
            const auto s = static_cast<std::uint8_t>(*d.state->state);
            if (d.error) return Decoded{Decoded::StateAndError{s, device_error_info(*d.error)}};
            return Decoded{Decoded::State{s}};
        }
        if (d.error) return Decoded{Decoded::Error{device_error_info(*d.error)}};
        if (d.tilt_calibration)
            return Decoded{Decoded::TiltCalibration{d.tilt_calibration->status.value_or(0), d.tilt_calibration->result.value_or(0)}};
        return Decoded{Decoded::Ignored{}};
    }
    if (smart->launch_monitor_service) {
        const auto& s = *smart->launch_monitor_service;
        if (s.wake_up_response) return Decoded{Decoded::WakeUpResponse{s.wake_up_response->status.value_or(0)}};
        if (s.shot_config_response) return Decoded{Decoded::ShotConfigResponse{s.shot_config_response->success.value_or(false)}};
        return Decoded{Decoded::OtherService{}};
    }
    return Decoded{Decoded::Ignored{}};
}

// ---- Requests ----------------------------------------------------------------------------------

Bytes build_subscribe_request() {
    Smart m;
    // The interval stays unset and is therefore not written.
    m.event_sharing.emplace().subscribe_request.emplace().alerts.push_back(
        AlertMessage{event_sharing::ALERT_TYPE_LAUNCH_MONITOR, std::nullopt});
    return encode_smart(m);
}

Bytes build_wake_up_request() {
    Smart m;
    // Setting the empty request is what produces the message. The result is B2 02 02 1A 00: key of
    // field 38, length 2, key of field 3, length 0.
    m.launch_monitor_service.emplace().wake_up_request.emplace();
    return encode_smart(m);
}

Bytes build_shot_config_request(float tee_range_m) {
    Smart m;
    // Only the tee range is set, so temperature, humidity, altitude and air density are left out
    // of the bytes. A range of 0 is still written, because presence decides and not the value.
    m.launch_monitor_service.emplace().shot_config_request.emplace().tee_range = tee_range_m;
    return encode_smart(m);
}

// ---- Device side -------------------------------------------------------------------------------

Bytes encode_alert(const AlertDetails& details) {
    Smart m;
    auto& n = m.event_sharing.emplace().alert_notification.emplace();
    n.alert_type.push_back(event_sharing::ALERT_TYPE_LAUNCH_MONITOR);
    n.details = details;
    return encode_smart(m);
}

Bytes encode_shot_alert(const Metrics& metrics) {
    AlertDetails d;
    d.metrics = metrics;
    return encode_alert(d);
}

// The state is not checked, so a number outside 0 to 5 can be encoded too, though decode_smart
// will not report it as a state. Without an error the field is omitted; with one, a valid state
// decodes to StateAndError.
Bytes encode_state_alert(std::int32_t state, const std::optional<Error>& error) {
    AlertDetails d;
    d.state = State{state};
    d.error = error;
    return encode_alert(d);
}

Bytes encode_error_alert(const Error& error) {
    AlertDetails d;
    d.error = error;
    return encode_alert(d);
}

// Sends a single status entry, the one decode_smart examines; any status except SUBSCRIBE_REFUSED
// reads back as accepted.
Bytes encode_subscribe_response(std::int32_t subscribe_status) {
    Smart m;
    m.event_sharing.emplace().subscribe_response.emplace().alert_status.push_back(
        AlertStatusMessage{subscribe_status, AlertMessage{event_sharing::ALERT_TYPE_LAUNCH_MONITOR, std::nullopt}});
    return encode_smart(m);
}

Bytes encode_wake_up_response(std::int32_t status) {
    Smart m;
    m.launch_monitor_service.emplace().wake_up_response.emplace().status = status;
    return encode_smart(m);
}

Bytes encode_shot_config_response(bool success) {
    Smart m;
    // A false is written out as well, since the member is set; the decoder would also read a
    // missing value as false.
    m.launch_monitor_service.emplace().shot_config_response.emplace().success = success;
    return encode_smart(m);
}

}  // namespace corvane::proto
