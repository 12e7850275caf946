/*
 * Checks the Protobuf messages in three layers: the bytes the writer produces, the Smart structure
 * parse_smart rebuilds from them, and the single Decoded value decode_smart reduces them to.
 * Well-formed input mostly comes from the library's own encoders, so a test covers writer and
 * reader together; malformed or unusual input is put together by hand from the small helpers
 * below. The last tests take each side's messages to the other: device answers through
 * decode_smart, client requests through parse_smart.
 */
#include "corvane/proto.h"

#include "corvane/hex_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace corvane;
using namespace corvane::proto;
using corvane::testing::concat;
using corvane::testing::hex;

namespace {

// Hand-made wire bytes, for inputs our own writer would never produce.
Bytes varint(std::uint64_t v) {
    // Seven bits go out at a time, lowest first, with the top bit set while more follow: 300
    // becomes AC 02. The loop tests at its end so that 0 still yields one byte.
    Bytes out;
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out.push_back(b);
    } while (v);
    return out;
}
// The low three bits hold the wire type: 0 varint, 1 eight bytes, 2 length-delimited, 3 and 4
// group start and end, 5 four bytes. Field 30 with type 2 is 242, written F2 01. Widening before
// the shift keeps the top bits of a large field number.
Bytes key(std::uint32_t field, std::uint8_t wire) { return varint((std::uint64_t{field} << 3) | wire); }
// The length is taken from the finished body, so nested calls always agree on their sizes and a
// test can damage the innermost bytes alone.
Bytes ld(std::uint32_t field, const Bytes& body) { return concat({key(field, 2), varint(body.size()), body}); }

// Smart{event_sharing{alert_notification{details}}} around the given AlertDetails bytes.
Bytes in_details(const Bytes& details) { return ld(30, ld(3, ld(1001, details))); }

// A failed decode is reported here but does not end the test, so a table loop goes on to its next
// case. The Ignored returned then cannot hide the failure, even where Ignored is the wanted
// result.
Decoded decoded(const Bytes& bytes) {
    auto d = decode_smart(bytes);
    EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().message());
    return d ? *d : Decoded{Decoded::Ignored{}};
}

// Both enclosing messages have to be created before the details can be set, since each level is
// optional.
Smart with_details(const event_sharing::AlertDetails& details) {
    Smart m;
    m.event_sharing.emplace().alert_notification.emplace().details = details;
    return m;
}

}  // namespace

// ---- Requests ----------------------------------------------------------------------------------

TEST(Proto, RequestsHaveTheirExactBytes) {
    // Read from the outside in: F2 01 is field 30 with 6 bytes, each 0A opens field 1, and 08 08
    // is a varint field 1 holding 8. The wake-up request ends in 1A 00, an empty message whose
    // presence is the whole request. In the last one 2D is field 5 as four bytes, and 00 00 48 42
    // is 50.0f in little-endian order.
    EXPECT_EQ(build_subscribe_request(), hex("F2 01 06 0A 04 0A 02 08 08"));
    EXPECT_EQ(build_wake_up_request(), hex("B2 02 02 1A 00"));
    EXPECT_EQ(build_shot_config_request(50.0f), hex("B2 02 07 5A 05 2D 00 00 48 42"));
}

// ---- Wire rules --------------------------------------------------------------------------------

TEST(Proto, PresenceSurvivesARoundTrip) {
    // Fills nearly every message with a mix of zeros, negatives, unset values and empty
    // submessages. A writer that dropped an optional 0, or a reader that turned a missing value
    // into 0, would make the final comparison fail.
    Smart m;
    auto& es = m.event_sharing.emplace();
    es.subscribe_request.emplace().alerts = {{8, 0}, {-3, std::nullopt}};
    es.subscribe_request->target_distance = 0;
    es.subscribe_response.emplace().alert_status = {{0, std::nullopt}, {1, event_sharing::AlertMessage{8, 5}}};
    auto& n = es.alert_notification.emplace();
    n.alert_type = {8, -1, 0};
    auto& act = n.activity_details.emplace();
    act.total_distance = 0;
    act.sport_type = event_sharing::Sport{0, 0};
    act.last_sport_type = event_sharing::Sport{3, 7};
    // Above the int32 maximum of 2147483647, so a signed conversion on the way would show.
    act.interval_time = 4000000000u;
    auto& d = n.details.emplace();
    // The message is present while its only value is not; the two must stay apart from a missing
    // State.
    d.state = State{std::nullopt};
    auto& metrics = d.metrics.emplace();
    metrics.shot_id = 0;
    metrics.shot_type = -7;
    metrics.ball_metrics = BallMetrics{0.0f, -1.5f, 60.25f, std::nullopt, 2500.0f, 0, std::nullopt};
    metrics.club_metrics = ClubMetrics{};
    metrics.swing_metrics = SwingMetrics{1, 2, 3, 4, std::nullopt};
    d.error = Error{-2, 0, Tilt{std::nullopt, -0.0f}};
    d.tilt_calibration = CalibrationStatus{0, std::nullopt};
    es.support_request.emplace();
    es.support_response.emplace() = {{1, -2}, {0, 7}};
    auto& s = m.launch_monitor_service.emplace();
    s.status_request.emplace();
    s.status_response.emplace().state = State{5};
    s.wake_up_request.emplace();
    s.wake_up_response.emplace().status = 0;
    s.tilt_request.emplace();
    s.tilt_response.emplace().tilt = Tilt{1.0f, 2.0f};
    s.start_tilt_cal_request.emplace();
    s.start_tilt_cal_response.emplace();
    s.reset_tilt_cal_request.emplace().should_reset = false;
    s.reset_tilt_cal_response.emplace().status = 3;
    s.shot_config_request.emplace() = {15.0f, 0.0f, 100.0f, 1.2f, 3.0f};
    s.shot_config_response.emplace().success = false;

    // Compares structures and not bytes, so a field lost by either the writer or the reader is
    // caught.
    const auto back = parse_smart(encode_smart(m));
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, m);
    EXPECT_EQ(parse_smart(encode_smart(Smart{})).value(), Smart{});
}

TEST(Proto, ScalarEncodings) {
    Smart m;
    // The lengths count the sign extension: 0B is the 08 key plus ten value bytes, and 0D adds the
    // two bytes 22 0B in front of them.
    m.launch_monitor_service.emplace().wake_up_response.emplace().status = -1;
    // A negative int32 is sign-extended to ten bytes.
    EXPECT_EQ(encode_smart(m), hex("B2 02 0D 22 0B 08 FF FF FF FF FF FF FF FF FF 01"));

    // Plain fields are written even when 0; optional ones only when set.
    EXPECT_EQ(encode_subscribe_response(0), hex("F2 01 0A 12 08 0A 06 08 00 12 02 08 08"));
    // Its status stays at the default 0 and is still written as 08 00, while the unset alert
    // message leaves no bytes.
    event_sharing::AlertStatusMessage empty_status;
    Smart plain;
    plain.event_sharing.emplace().subscribe_response.emplace().alert_status = {empty_status};
    EXPECT_EQ(encode_smart(plain), hex("F2 01 06 12 04 0A 02 08 00"));
}

TEST(Proto, ReadsRepeatedScalarsPackedOrNot) {
    // Field 1 comes first as one packed block and then as a single value, and both must land in
    // the same list in wire order. The five-byte varint 0xFFFFFFFF reads as -1 in an int32 list.
    const Bytes bytes = ld(30, ld(5, concat({ld(1, concat({varint(1), varint(0xFFFFFFFF), varint(8)})),  // packed
                                            key(1, 0), varint(9), key(2, 0), varint(4)})));
    const auto m = parse_smart(bytes);
    ASSERT_TRUE(m.has_value()) << m.error().message();
    EXPECT_EQ(m->event_sharing->support_response->supported_alerts, (std::vector<std::int32_t>{1, -1, 8, 9}));
    EXPECT_EQ(m->event_sharing->support_response->version_num, (std::vector<std::uint32_t>{4}));
}

TEST(Proto, SkipsUnknownFieldsOfEveryWireType) {
    // One unknown field of each wire type. Group 93 holds a varint and an empty group 94, so
    // skipping it means following the nesting to its own end tag and not stopping at the first
    // one.
    const Bytes unknown = concat({key(90, 0), varint(300), key(91, 1), hex("01 02 03 04 05 06 07 08"), ld(92, hex("AA BB")),
                                  key(93, 3), key(1, 0), varint(1), key(94, 3), key(94, 4), key(93, 4),
                                  key(95, 5), hex("01 02 03 04")});
    // The unknown fields stand before the known field in the two outer messages and after it in
    // the innermost. Skipping one byte too many or too few at any level would spoil what follows.
    const Bytes bytes = concat({unknown, ld(38, concat({unknown, ld(4, concat({key(1, 0), varint(1), unknown}))}))});
    const auto d = decode_smart(bytes);
    ASSERT_TRUE(d.has_value()) << d.error().message();
    EXPECT_EQ(*d, Decoded{Decoded::WakeUpResponse{1}});
}

TEST(Proto, MessageFieldsThatRepeatAreMerged) {
    // Field 2 of the details, the metrics, comes twice: the first part carries shot id 7, the
    // second only shot type 1. If the later one replaced the earlier, the id would be lost and
    // read as 0.
    const Bytes bytes = in_details(concat({ld(2, concat({key(1, 0), varint(7)})), ld(2, concat({key(2, 0), varint(1)}))}));
    const auto d = decode_smart(bytes);
    ASSERT_TRUE(d.has_value());
    const auto* shot = std::get_if<Decoded::Shot>(&d->kind);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->values.shot_id, 7u);
    EXPECT_TRUE(shot->values.shot_type_flag);
}

TEST(Proto, DecodeErrorsNameTheFieldPath) {
    const std::string prefix = "failed to decode Protobuf message: ";
    Bytes deep;  // groups nested past the limit inside an unknown field
    // Each pass wraps the bytes so far in one more group, which leaves 101 start tags followed by
    // 101 end tags, one level more than the reader accepts.
    for (int i = 0; i < 101; ++i) deep = concat({key(99, 3), deep, key(99, 4)});
    struct Case { const char* what; Bytes bytes; std::string text; };
    // The path runs from the innermost field outwards, each enclosing message adding its own part.
    // An error in a key itself, or in an unknown field, has no field to name, so only the
    // enclosing messages appear, if there are any. Some inputs by number: the varint of eleven
    // bytes passes the ten that 64 bits need, the nested length promises 5 bytes where 2 follow,
    // and 1 << 35 does not fit a 32-bit key.
    const Case cases[] = {
        {"ball speed as a varint", in_details(ld(2, ld(3, concat({key(3, 0), varint(5)})))),
         "BallMetrics.ball_speed: Metrics.ball_metrics: AlertDetails.metrics: AlertNotification.details: "
         "EventSharingService.alert_notification: Smart.event_sharing: invalid wire type: Varint (expected ThirtyTwoBit)"},
        {"service as a varint", concat({key(38, 0), varint(1)}),
         "Smart.launch_monitor_service: invalid wire type: Varint (expected LengthDelimited)"},
        {"float cut short", ld(38, ld(11, concat({key(5, 5), hex("00 00 48")}))),
         "ShotConfigRequest.tee_range: Service.shot_config_request: Smart.launch_monitor_service: buffer underflow"},
        {"nested length past the end", concat({key(38, 2), varint(5), hex("1A 00")}),
         "Smart.launch_monitor_service: buffer underflow"},
        {"unterminated varint", ld(38, ld(4, concat({key(1, 0), hex("FF FF")}))),
         "WakeUpResponse.status: Service.wake_up_response: Smart.launch_monitor_service: invalid varint"},
        {"varint of eleven bytes", concat({key(90, 0), hex("FF FF FF FF FF FF FF FF FF FF 01")}), "invalid varint"},
        {"tag zero", hex("00"), "invalid tag value: 0"},
        {"wire type 6", concat({key(5, 6)}), "invalid wire type value: 6"},
        {"key past 32 bits", varint(std::uint64_t{1} << 35), "invalid key value: 34359738368"},
        {"unmatched end group", concat({key(7, 4)}), "unexpected end group tag"},
        {"unknown field cut short", concat({key(90, 1), hex("01 02")}), "buffer underflow"},
        {"groups nested too deep", deep, "recursion limit reached"},
        {"key error inside a message", ld(38, hex("80")), "Smart.launch_monitor_service: invalid varint"},
    };
    for (const auto& c : cases) {
        const auto d = decode_smart(c.bytes);
        // Has to stop the test, because error() is read next and exists only when decoding failed.
        ASSERT_FALSE(d.has_value()) << c.what;
        EXPECT_EQ(d.error().message(), prefix + c.text) << c.what;
    }
}

TEST(Proto, GroupsNestedUpToTheLimitAreSkipped) {
    // The accepted side of the boundary: 100 levels pass, while 101 in the test above fail.
    Bytes deep;
    for (int i = 0; i < 100; ++i) deep = concat({key(99, 3), deep, key(99, 4)});
    EXPECT_TRUE(decode_smart(deep).has_value());
}

// ---- decode_smart ------------------------------------------------------------------------------

TEST(DecodeSmart, ReducesEachEnvelope) {
    using event_sharing::AlertDetails;
    using event_sharing::AlertStatusMessage;
    const Metrics empty_metrics;
    const Error err{2, 1, std::nullopt};
    // What err reduces to: no tilt, the code 2 as received, then the checked code 2 and the second
    // value 1.
    const DeviceErrorInfo err_info{std::nullopt, 2, 2, 1};

    auto subscribe = [](std::vector<AlertStatusMessage> statuses) {
        Smart m;
        m.event_sharing.emplace().subscribe_response.emplace().alert_status = std::move(statuses);
        return m;
    };
    // The service is created before fill runs, so a fill that does nothing still sends an empty
    // service, which reads as OtherService and not as Ignored.
    auto service = [](auto fill) {
        Smart m;
        fill(m.launch_monitor_service.emplace());
        return m;
    };
    // Carries a state alert and a wake-up answer at once; the event-sharing side must win.
    Smart both_services = with_details(AlertDetails{State{2}, std::nullopt, std::nullopt, std::nullopt});
    both_services.launch_monitor_service.emplace().wake_up_response.emplace().status = 1;
    Smart notification_without_details;
    notification_without_details.event_sharing.emplace().alert_notification.emplace().alert_type = {8};
    Smart empty_event_sharing;
    empty_event_sharing.event_sharing.emplace();

    struct Case { const char* what; Smart message; Decoded want; };
    // The cases fix an order of precedence as well as the mapping. Metrics win over a state, and a
    // wake-up answer over a shot config answer. A state and an error are joined only if the state
    // is a known one: 5 with an error gives both, 7 with the same error gives the error alone, and
    // 7 or -1 alone gives nothing. For a subscribe answer the first status decides, so 0 then 1
    // succeeds, 1 then 0 fails, and an empty list fails too.
    const Case cases[] = {
        {"nothing", Smart{}, {Decoded::Ignored{}}},
        {"subscribe answer without statuses", subscribe({}), {Decoded::SubscribeResponse{false}}},
        {"subscribe answer 0 then 1", subscribe({{0, {}}, {1, {}}}), {Decoded::SubscribeResponse{true}}},
        {"subscribe answer 1 first", subscribe({{1, {}}, {0, {}}}), {Decoded::SubscribeResponse{false}}},
        {"event sharing without notification", empty_event_sharing, {Decoded::Ignored{}}},
        {"notification without details", notification_without_details, {Decoded::Ignored{}}},
        {"empty details", with_details({}), {Decoded::Ignored{}}},
        {"metrics and state", with_details({State{2}, Metrics{}, std::nullopt, std::nullopt}),
         {Decoded::Shot{ShotValues{}}}},
        {"empty metrics", with_details({std::nullopt, empty_metrics, std::nullopt, std::nullopt}),
         {Decoded::Shot{ShotValues{}}}},
        {"state", with_details({State{2}, std::nullopt, std::nullopt, std::nullopt}), {Decoded::State{2}}},
        {"state 0", with_details({State{0}, std::nullopt, std::nullopt, std::nullopt}), {Decoded::State{0}}},
        {"state and error", with_details({State{5}, std::nullopt, err, std::nullopt}),
         {Decoded::StateAndError{5, err_info}}},
        {"state 7 and error", with_details({State{7}, std::nullopt, err, std::nullopt}), {Decoded::Error{err_info}}},
        {"state 7 alone", with_details({State{7}, std::nullopt, std::nullopt, std::nullopt}), {Decoded::Ignored{}}},
        {"state -1 alone", with_details({State{-1}, std::nullopt, std::nullopt, std::nullopt}), {Decoded::Ignored{}}},
        {"empty state and error", with_details({State{}, std::nullopt, err, std::nullopt}), {Decoded::Error{err_info}}},
        {"error", with_details({std::nullopt, std::nullopt, err, std::nullopt}), {Decoded::Error{err_info}}},
        {"tilt calibration", with_details({std::nullopt, std::nullopt, std::nullopt, CalibrationStatus{3, std::nullopt}}),
         {Decoded::TiltCalibration{3, 0}}},
        {"both services", both_services, {Decoded::State{2}}},
        {"wake-up answer", service([](Service& s) { s.wake_up_response.emplace().status = 1; }),
         {Decoded::WakeUpResponse{1}}},
        {"empty wake-up answer", service([](Service& s) { s.wake_up_response.emplace(); }), {Decoded::WakeUpResponse{0}}},
        {"wake-up and shot config answers", service([](Service& s) {
             s.wake_up_response.emplace().status = 4;
             s.shot_config_response.emplace().success = true;
         }),
         {Decoded::WakeUpResponse{4}}},
        {"shot config answer", service([](Service& s) { s.shot_config_response.emplace().success = true; }),
         {Decoded::ShotConfigResponse{true}}},
        {"empty shot config answer", service([](Service& s) { s.shot_config_response.emplace(); }),
         {Decoded::ShotConfigResponse{false}}},
        {"status answer", service([](Service& s) { s.status_response.emplace().state = State{2}; }),
         {Decoded::OtherService{}}},
        {"empty service", service([](Service&) {}), {Decoded::OtherService{}}},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(encode_smart(c.message)), c.want) << c.what;
    // No bytes at all is a valid message with nothing set, not an error.
    EXPECT_EQ(decoded({}), Decoded{Decoded::Ignored{}});
}

TEST(DecodeSmart, ReducesDeviceErrors) {
    struct Case { Error error; DeviceErrorInfo want; };
    // The code is kept as received and also in a checked form, where an unknown value becomes 0:
    // code 9 with second value 3 gives 9, 0, 0. Missing numbers count as 0, and a tilt that is
    // present with missing angles still yields a tilt, filled with 0.0f.
    const Case cases[] = {
        {Error{}, {std::nullopt, 0, 0, 0}},
        {Error{3, 2, std::nullopt}, {std::nullopt, 3, 3, 2}},
        {Error{9, 3, std::nullopt}, {std::nullopt, 9, 0, 0}},
        {Error{-1, -1, std::nullopt}, {std::nullopt, -1, 0, 0}},
        {Error{1, 1, Tilt{4.5f, std::nullopt}}, {DeviceErrorInfo::Tilt{4.5f, 0.0f}, 1, 1, 1}},
        {Error{std::nullopt, std::nullopt, Tilt{}}, {DeviceErrorInfo::Tilt{0.0f, 0.0f}, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device_error_info(c.error), c.want);
        // The same reduction must come out when the error travels through the encoder and
        // decode_smart.
        EXPECT_EQ(decoded(encode_error_alert(c.error)), Decoded{Decoded::Error{c.want}});
    }
}

TEST(DecodeSmart, BuildsShotValues) {
    Metrics m;
    m.shot_id = 42;
    m.shot_type = 1;
    m.ball_metrics = BallMetrics{12.5f, -2.0f, 70.0f, 10.0f, 3000.0f, 7, 3};
    m.club_metrics = ClubMetrics{40.0f, std::nullopt, 1.5f, -3.0f};
    // The fifth value has no place in ShotValues::Swing, and the missing second one is read as 0.
    m.swing_metrics = SwingMetrics{100, std::nullopt, 900, 1400, 2000};
    const auto d = decoded(encode_shot_alert(m));
    const auto* shot = std::get_if<Decoded::Shot>(&d.kind);
    ASSERT_NE(shot, nullptr);
    const ShotValues& v = shot->values;
    EXPECT_EQ(v.shot_id, 42u);
    EXPECT_TRUE(v.shot_type_flag);
    // Stops here if a part is absent, as the lines below dereference all three.
    ASSERT_TRUE(v.club && v.swing && v.ball);
    EXPECT_EQ(*v.club, (ShotValues::Club{40.0f, 0.0f, 1.5f, -3.0f}));
    EXPECT_EQ(*v.swing, (ShotValues::Swing{100, 0, 900, 1400}));
    EXPECT_EQ(v.ball->launch_angle, 12.5f);
    EXPECT_EQ(v.ball->launch_direction, -2.0f);
    EXPECT_EQ(v.ball->ball_speed, 70.0f);
    EXPECT_EQ(v.ball->spin_axis, 10.0f);
    EXPECT_EQ(v.ball->total_spin, 3000.0f);
    // The metrics carried 7 here, which is reduced to 2.
    EXPECT_EQ(v.ball->spin_calculation_type, 2);
}

TEST(DecodeSmart, SplitsSpinAndReducesFlags) {
    // Rounds to one decimal so the float results can be compared exactly with the literals in the
    // table.
    auto round1 = [](float x) { return std::round(x * 10.0) / 10.0; };
    struct Spin { std::optional<float> axis; double back, side; };
    // Total spin is split by the axis angle in degrees: 3000 at 10 gives 3000 * cos = 2954.4 back
    // and 3000 * sin = 520.9 side. A negative axis flips only the side spin, and a missing one
    // counts as 0, leaving all of it as back spin.
    for (const Spin& c : {Spin{10.0f, 2954.4, 520.9}, Spin{std::nullopt, 3000.0, 0.0}, Spin{-10.0f, 2954.4, -520.9}}) {
        const auto v = shot_values(Metrics{1, std::nullopt, BallMetrics{std::nullopt, std::nullopt, std::nullopt, c.axis, 3000.0f}});
        ASSERT_TRUE(v.ball.has_value());
        EXPECT_EQ(round1(v.ball->back_spin), c.back);
        EXPECT_EQ(round1(v.ball->side_spin), c.side);
    }

    struct Calc { std::optional<std::int32_t> in; std::uint8_t out; };
    // A missing value becomes 0, and values above 3 or below 0 become 2.
    for (const Calc& c : {Calc{std::nullopt, 0}, Calc{0, 0}, Calc{3, 3}, Calc{4, 2}, Calc{7, 2}, Calc{-1, 2}}) {
        BallMetrics b;
        b.spin_calculation_type = c.in;
        EXPECT_EQ(shot_values(Metrics{std::nullopt, std::nullopt, b}).ball->spin_calculation_type, c.out);
    }

    struct Type { std::optional<std::int32_t> in; bool flag; };
    // Only 1 sets the flag; another number or no number clears it.
    for (const Type& c : {Type{1, true}, Type{0, false}, Type{2, false}, Type{std::nullopt, false}})
        EXPECT_EQ(shot_values(Metrics{std::nullopt, c.in}).shot_type_flag, c.flag);

    // Missing parts stay missing and are not filled with zeros, unlike single missing numbers such
    // as the shot id.
    const auto bare = shot_values(Metrics{});
    EXPECT_FALSE(bare.ball || bare.club || bare.swing);
    EXPECT_EQ(bare.shot_id, 0u);
}

// ---- Device-side builders ----------------------------------------------------------------------

TEST(DeviceMessages, ReadBackAsTheClientSeesThem) {
    // The argument is the status on the wire, where 0 means success, so the decoded flag is the
    // other way round.
    EXPECT_EQ(decoded(encode_subscribe_response(0)), Decoded{Decoded::SubscribeResponse{true}});
    EXPECT_EQ(decoded(encode_subscribe_response(1)), Decoded{Decoded::SubscribeResponse{false}});
    EXPECT_EQ(decoded(encode_wake_up_response(1)), Decoded{Decoded::WakeUpResponse{1}});
    EXPECT_EQ(decoded(encode_shot_config_response(true)), Decoded{Decoded::ShotConfigResponse{true}});
    EXPECT_EQ(decoded(encode_state_alert(3)), Decoded{Decoded::State{3}});
    EXPECT_EQ(decoded(encode_state_alert(5, Error{1, 2, std::nullopt})),
              (Decoded{Decoded::StateAndError{5, DeviceErrorInfo{std::nullopt, 1, 1, 2}}}));

    const auto alert = parse_smart(encode_state_alert(2));
    ASSERT_TRUE(alert.has_value());
    // The same 8 that the client's subscribe request asks for; decode_smart does not report it, so
    // the parsed structure is checked.
    EXPECT_EQ(alert->event_sharing->alert_notification->alert_type, std::vector<std::int32_t>{8});
}

TEST(DeviceMessages, ClientRequestsParseOnTheDeviceSide) {
    const auto subscribe = parse_smart(build_subscribe_request());
    ASSERT_TRUE(subscribe.has_value());
    // Both levels must be there before the checks below reach through them.
    ASSERT_TRUE(subscribe->event_sharing && subscribe->event_sharing->subscribe_request);
    EXPECT_EQ(subscribe->event_sharing->subscribe_request->alerts,
              (std::vector<event_sharing::AlertMessage>{{8, std::nullopt}}));
    // An unset distance must stay off the wire; a 0 would arrive as a set value.
    EXPECT_FALSE(subscribe->event_sharing->subscribe_request->target_distance.has_value());

    const auto wake = parse_smart(build_wake_up_request());
    ASSERT_TRUE(wake.has_value() && wake->launch_monitor_service);
    EXPECT_TRUE(wake->launch_monitor_service->wake_up_request.has_value());

    const auto config = parse_smart(build_shot_config_request(45.5f));
    ASSERT_TRUE(config.has_value() && config->launch_monitor_service);
    // Only the fifth value is sent. The other four must arrive unset, not as 0, and 45.5f is exact
    // in binary, so plain equality holds.
    EXPECT_EQ(config->launch_monitor_service->shot_config_request, (ShotConfigRequest{{}, {}, {}, {}, 45.5f}));
}
