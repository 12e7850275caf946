/*
 * Checks the GFDI layer from bytes to messages: building and parsing frames, cutting them out of a
 * COBS-coded stream, and the message bodies inside. Outgoing data goes through build_frame() and
 * wrap_cobs(); incoming data goes through StreamBuffer::append() and next_frame(), which yields a
 * frame, an error or nothing yet. The expected bytes are mostly written out by hand, so an error
 * made alike in builder and parser would still show.
 */
#include "corvane/gfdi.h"

#include "corvane/cobs.h"
#include "corvane/crc.h"
#include "corvane/hex_bytes.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;
using corvane::error::Error;
using corvane::testing::concat;
using corvane::testing::hex;

namespace {

// Numbers are little-endian: 09 00 is the whole length including itself and the CRC, 88 13 is
// 5000, BA 13 is 5050, then status 0 and the CRC 0x4E51.
const Bytes ACK_5050 = hex("09 00 88 13 BA 13 00 51 4E");
// 29 bytes: length, id 5043, a 14-byte fragment header that gives the data length 9 twice, the
// nine data bytes and the CRC.
const Bytes SUBSCRIBE_FRAME =
    hex("1D 00 B3 13 01 00 00 00 00 00 09 00 00 00 09 00 00 00 F2 01 06 0A 04 0A 02 08 08 6E 1E");
// One code byte in front and a zero at each end make 32 bytes; the inner zeros have become code
// bytes.
const Bytes SUBSCRIBE_WRAPPED = hex(
    "00 02 1D 04 B3 13 01 01 01 01 01 02 09 01 01 02 09 01 01 0C F2 01 06 0A 04 0A 02 08 08 6E 1E 00");

// Drains every result the buffer yields.
struct Drained {
    std::vector<gfdi::Frame> frames;
    std::vector<Error> errors;
};

// Ends only on an empty result, so it relies on next_frame() consuming a damaged frame when it
// reports it; otherwise this would loop forever.
Drained drain(gfdi::StreamBuffer& sb) {
    Drained d;
    for (;;) {
        auto r = sb.next_frame();
        if (!r) d.errors.push_back(r.error());
        else if (*r) d.frames.push_back(**r);
        else return d;
    }
}

// Appends the CRC low byte first and leaves the length field as given, so tests can build frames
// with a wrong length but a valid CRC.
Bytes with_crc(Bytes body) {
    const std::uint16_t c = crc::arc16(body);
    body.push_back(static_cast<std::uint8_t>(c));
    body.push_back(static_cast<std::uint8_t>(c >> 8));
    return body;
}

}  // namespace

// ---- Frames ------------------------------------------------------------------------------------

TEST(GfdiFrame, BuildsAndWrapsTheKnownFrames) {
    EXPECT_EQ(gfdi::build_frame(5000, hex("BA 13 00")), ACK_5050);
    EXPECT_EQ(gfdi::wrap_cobs(ACK_5050), hex("00 02 09 05 88 13 BA 13 03 51 4E 00"));
    EXPECT_EQ(gfdi::build_frame(5043, hex("01 00 00 00 00 00 09 00 00 00 09 00 00 00 F2 01 06 0A 04 0A 02 08 08")),
              SUBSCRIBE_FRAME);
    EXPECT_EQ(gfdi::wrap_cobs(SUBSCRIBE_FRAME), SUBSCRIBE_WRAPPED);
    // With no payload the frame is 6 bytes, the smallest the parser accepts.
    EXPECT_EQ(gfdi::build_frame(5050, {}), with_crc(hex("06 00 BA 13")));
}

TEST(GfdiFrame, ParsesMessageIdsInBothForms) {
    struct Case { Bytes id; std::uint16_t message; bool compact; std::uint8_t sequence; };
    // A set top bit marks the compact form: in 2A 85 the low byte 0x2A is added to 5000, giving
    // 5042, and 0x85 without its top bit is sequence 5. With the bit clear, the two bytes are the
    // plain id.
    const Case cases[] = {
        {hex("2A 85"), 5042, true, 5},
        {hex("88 13"), 5000, false, 0},
        {hex("00 FF"), 5000, true, 0x7F},
        {hex("B3 13"), 5043, false, 0},
    };
    for (const auto& c : cases) {
        const auto f = gfdi::parse_frame(with_crc(concat({hex("08 00"), c.id, hex("AB CD")})));
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->message_id, c.message);
        EXPECT_EQ(f->compact, c.compact);
        EXPECT_EQ(f->sequence, c.sequence);
        EXPECT_EQ(f->payload, hex("AB CD"));
    }
}

TEST(GfdiFrame, ChecksMinimumLengthAndCrcButNotTheLengthField) {
    const auto six = gfdi::parse_frame(with_crc(hex("06 00 BA 13")));
    ASSERT_TRUE(six.has_value());
    EXPECT_TRUE(six->payload.empty());

    // The length is checked before the CRC, so the error names the 5 bytes present and the 6
    // needed.
    const auto five = gfdi::parse_frame(hex("05 00 88 13 00"));
    ASSERT_FALSE(five.has_value());
    EXPECT_EQ(five.error(), (Error{Error::FrameTooShort{5, 6}}));
    EXPECT_EQ(five.error().message(), "frame too short: 5 bytes (minimum 6)");

    // The field says 255 while the frame has 9 bytes. The payload is taken from the real size.
    const auto lying_length = gfdi::parse_frame(with_crc(hex("FF 00 88 13 01 02 03")));
    ASSERT_TRUE(lying_length.has_value());
    EXPECT_EQ(lying_length->payload, hex("01 02 03"));

    Bytes damaged = ACK_5050;
    // Bytes 7 and 8 hold the CRC. The error gives the computed value first and the received one
    // second.
    damaged[7] = 0x00;
    damaged[8] = 0x00;
    const auto bad = gfdi::parse_frame(damaged);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), (Error{Error::CrcMismatch{0x4E51, 0x0000}}));
    EXPECT_EQ(bad.error().message(), "CRC mismatch: expected 0x4e51, got 0x0000");
}

TEST(GfdiFrame, KeepsATrailingZeroThatIsPartOfTheCrc) {
    // Search a frame whose CRC ends in 0x00: plain COBS must give it back unchanged.
    Bytes frame;
    // Tries two-byte payloads until the high CRC byte, which is the last byte of the frame, is
    // zero. The empty() test lets the first round run before there is a frame to look at.
    for (unsigned v = 0; v < 0x10000 && (frame.empty() || frame.back() != 0x00); ++v)
        frame = gfdi::build_frame(5044, Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    ASSERT_EQ(frame.back(), 0x00);
    gfdi::StreamBuffer sb;
    ASSERT_TRUE(sb.append(gfdi::wrap_cobs(frame)).has_value());
    const auto d = drain(sb);
    ASSERT_TRUE(d.errors.empty());
    ASSERT_EQ(d.frames.size(), 1u);
    // The buffer returns parsed fields, so the frame is rebuilt from them to compare every byte.
    EXPECT_EQ(gfdi::build_frame(d.frames[0].message_id, d.frames[0].payload), frame);
}

TEST(GfdiFrame, AcceptsAFrameEncodedWithOneAppendedZero) {
    Bytes padded = ACK_5050;
    // Now the trailing zero is surplus. Together with the test before, this means a final zero can
    // be neither always cut off nor always kept.
    padded.push_back(0x00);
    gfdi::StreamBuffer sb;
    ASSERT_TRUE(sb.append(concat({hex("00"), cobs::encode(padded), hex("00")})).has_value());
    const auto d = drain(sb);
    ASSERT_TRUE(d.errors.empty());
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].message_id, 5000);
    EXPECT_EQ(d.frames[0].payload, hex("BA 13 00"));
}

// ---- Stream buffer -----------------------------------------------------------------------------

TEST(GfdiStream, YieldsAFrameOnlyAfterItsClosingZero) {
    gfdi::StreamBuffer sb;
    const Bytes& w = SUBSCRIBE_WRAPPED;
    // Pieces of 7, 12, 12 and 1 bytes; the last one is just the closing zero.
    const std::size_t cuts[] = {0, 7, 19, w.size() - 1, w.size()};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        ASSERT_TRUE(sb.append(ByteView(w).subspan(cuts[i], cuts[i + 1] - cuts[i])).has_value());
        const auto d = drain(sb);
        EXPECT_TRUE(d.errors.empty());
        if (i + 2 < std::size(cuts)) {
            EXPECT_TRUE(d.frames.empty()) << "after piece " << i;
        } else {
            ASSERT_EQ(d.frames.size(), 1u);
            EXPECT_EQ(d.frames[0].message_id, 5043);
            // Without the four bytes of length and id in front and the two CRC bytes behind.
            EXPECT_EQ(d.frames[0].payload, Bytes(SUBSCRIBE_FRAME.begin() + 4, SUBSCRIBE_FRAME.end() - 2));
        }
    }
    EXPECT_TRUE(sb.empty());
}

TEST(GfdiStream, TwoFramesInOneNotificationComeOutInOrder) {
    gfdi::StreamBuffer sb;
    // The closing zero of the first frame and the opening zero of the second stand side by side;
    // the empty gap between them must not count as a frame.
    ASSERT_TRUE(sb.append(concat({gfdi::wrap_cobs(SUBSCRIBE_FRAME), gfdi::wrap_cobs(ACK_5050)})).has_value());
    auto first = sb.next_frame();
    ASSERT_TRUE(first.has_value() && first->has_value());
    EXPECT_EQ((*first)->message_id, 5043);
    auto second = sb.next_frame();
    ASSERT_TRUE(second.has_value() && second->has_value());
    EXPECT_EQ((*second)->message_id, 5000);
    // An empty result without an error means that more bytes are needed.
    auto none = sb.next_frame();
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST(GfdiStream, DiscardsGarbageAndLoneZeroPairs) {
    gfdi::StreamBuffer sb;
    // The garbage holds no zero, so it ends at the frame's opening zero.
    ASSERT_TRUE(sb.append(concat({hex("13 37 FF 42"), gfdi::wrap_cobs(ACK_5050), hex("00 00")})).has_value());
    const auto d = drain(sb);
    EXPECT_TRUE(d.errors.empty());
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].payload, hex("BA 13 00"));
    EXPECT_TRUE(sb.empty());
}

TEST(GfdiStream, KeepsBytesWithoutAFrameBoundary) {
    gfdi::StreamBuffer sb;
    // None of these has data between two zeros. Each could still become part of a frame, so the
    // size must stay unchanged.
    for (const Bytes& pending : {hex("01 02 03"), hex("01 02 00"), hex("00 05 06")}) {
        sb.clear();
        ASSERT_TRUE(sb.append(pending).has_value());
        const auto d = drain(sb);
        EXPECT_TRUE(d.frames.empty());
        EXPECT_TRUE(d.errors.empty());
        EXPECT_EQ(sb.size(), pending.size());
    }
}

TEST(GfdiStream, ReportsEachDamagedFrameOnceAndGoesOn) {
    Bytes bad_crc = gfdi::wrap_cobs(ACK_5050);
    // Flips a bit in the high CRC byte, 4E to 4F. It does not become zero, so the frame borders
    // stay intact and only the CRC fails.
    bad_crc[bad_crc.size() - 2] ^= 0x01;
    gfdi::StreamBuffer sb;
    // In the first piece, code 03 promises two bytes but one comes before the closing zero.
    ASSERT_TRUE(sb.append(concat({hex("00 03 11 00"),                      // bad stuffing
                                  gfdi::wrap_cobs(hex("05 00 88 13 00")),  // five bytes
                                  bad_crc, gfdi::wrap_cobs(ACK_5050)}))
                    .has_value());
    const auto d = drain(sb);
    ASSERT_EQ(d.errors.size(), 3u);
    EXPECT_EQ(d.errors[0], Error{Error::CobsDecode{}});
    EXPECT_EQ(d.errors[1], (Error{Error::FrameTooShort{5, 6}}));
    EXPECT_EQ(d.errors[2], (Error{Error::CrcMismatch{0x4E51, 0x4F51}}));
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].message_id, 5000);
}

TEST(GfdiStream, EmptiesItselfRatherThanGrowPastItsLimit) {
    gfdi::StreamBuffer sb;
    const Bytes chunk(gfdi::MAX_STREAM_BYTES - 10, 0x41);
    ASSERT_TRUE(sb.append(chunk).has_value());
    // Fills the buffer to exactly the limit, which is still allowed; the next single byte is too
    // much.
    ASSERT_TRUE(sb.append(Bytes(10, 0x42)).has_value());
    const auto over = sb.append(Bytes{0x43});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), (Error{Error::FrameTooShort{1, 0}}));
    EXPECT_TRUE(sb.empty());
    // After the overflow the buffer must be usable again without a call to clear().
    ASSERT_TRUE(sb.append(gfdi::wrap_cobs(ACK_5050)).has_value());
    EXPECT_EQ(drain(sb).frames.size(), 1u);
}

// ---- Messages ----------------------------------------------------------------------------------

TEST(GfdiMessages, BuildsTheHostAnswers) {
    EXPECT_EQ(gfdi::build_ack(5050, 0, {}), ACK_5050);
    // Extra bytes follow the status and count towards the length, here 10 instead of 9.
    EXPECT_EQ(gfdi::build_ack(5011, 0, hex("00")), hex("0A 00 88 13 93 13 00 00 C7 B5"));
    EXPECT_EQ(gfdi::build_ack(5043, 0, {}), hex("09 00 88 13 B3 13 00 81 4C"));
    EXPECT_EQ(gfdi::build_host_capabilities(),
              hex("14 00 BA 13 0D 00 00 00 40 00 00 00 00 00 00 00 00 00 EB F3"));
    // 2 length + 2 id + 14 header + 5 data + 2 CRC = 25, or 0x19.
    EXPECT_EQ(gfdi::build_protobuf_request(2, hex("B2 02 02 1A 00")),
              hex("19 00 B3 13 02 00 00 00 00 00 05 00 00 00 05 00 00 00 B2 02 02 1A 00 A1 71"));

    const Bytes info = gfdi::build_device_info_response();
    ASSERT_EQ(info.size(), 47u);
    const std::string s(info.begin(), info.end());
    // The answer is an acknowledgement of 5024 with status 0, followed by twelve bytes of numbers.
    // The last byte here, 0A, is the length of the ten-character text after it.
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 20), hex("2F 00 88 13 A0 13 00 96 00 FF FF FF FF FF FF 64 00 FF FF 0A"));
    EXPECT_EQ(s.substr(20, 10), "turfwright");
    EXPECT_EQ(info[30], 5);
    EXPECT_EQ(s.substr(31, 5), "Linux");
    EXPECT_EQ(info[36], 7);
    EXPECT_EQ(s.substr(37, 7), "Desktop");
    EXPECT_EQ(info[44], 1);
    EXPECT_TRUE(gfdi::parse_frame(info).has_value());
}

TEST(GfdiMessages, ParsesAcks) {
    // The input is the payload without frame parts: id, status, then any extra bytes. Two bytes
    // lack the status and are refused.
    EXPECT_EQ(gfdi::parse_ack(hex("BA 13 02")), (gfdi::Ack{5050, 2, {}}));
    EXPECT_EQ(gfdi::parse_ack(hex("93 13 00 00")), (gfdi::Ack{5011, 0, hex("00")}));
    EXPECT_FALSE(gfdi::parse_ack(hex("BA 13")).has_value());
}

TEST(GfdiMessages, ParsesDeviceInformation) {
    // Little-endian fields of 2, 2, 4, 2 and 2 bytes. These twelve are required, while missing
    // texts just come out empty.
    const Bytes numbers = hex("96 00 FF FF 78 56 34 12 64 00 01 02");
    const auto bare = gfdi::parse_device_info(numbers);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(*bare, (gfdi::DeviceInfo{150, 0xFFFF, 0x12345678, 100, 0x0201, "", "", ""}));

    const auto short_one = gfdi::parse_device_info(hex("96 00 FF FF 78 56 34 12 64 00 01"));
    ASSERT_FALSE(short_one.has_value());
    EXPECT_EQ(short_one.error(), (Error{Error::FrameTooShort{11, 12}}));

    struct Case { Bytes texts; std::string t1, t2, t3; };
    // Each text follows its length byte. Bad UTF-8 does not fail the parse but turns into U+FFFD:
    // the cut-off E2 82 gives one, the surrogate ED A0 80 gives three.
    const Case cases[] = {
        {hex("02 52 31 03 61 62 63 00"), "R1", "abc", ""},
        // Announces 40 with five bytes left: empty, and the next length is the very next byte.
        {hex("28 02 68 69 00 41"), "", "hi", ""},
        {hex("01"), "", "", ""},
        {hex("03 41 FF 42 02 E2 82"), "A\uFFFDB", "\uFFFD", ""},
        {hex("04 F0 9F 98 80 02 C3 A9"), "\U0001F600", "\u00E9", ""},
        {hex("03 ED A0 80"), "\uFFFD\uFFFD\uFFFD", "", ""},
    };
    for (const auto& c : cases) {
        const auto info = gfdi::parse_device_info(concat({numbers, c.texts}));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->text1, c.t1);
        EXPECT_EQ(info->text2, c.t2);
        EXPECT_EQ(info->text3, c.t3);
    }
}

TEST(GfdiMessages, DeviceInformationRoundTrips) {
    const gfdi::DeviceInfo info{1, 2, 3, 4, 5, "Approach R10", "R10", "\u00C4rger"};
    const auto frame = gfdi::parse_frame(gfdi::build_device_info(info));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->message_id, gfdi::msg::DEVICE_INFO);
    EXPECT_EQ(gfdi::parse_device_info(frame->payload).value(), info);
}

TEST(GfdiMessages, ParsesCapabilities) {
    using List = std::vector<std::size_t>;
    // The first byte counts the bitmap bytes and bits are numbered from the lowest: 01 gives 0,
    // and bit 7 of the second byte gives 8 + 7 = 15.
    EXPECT_EQ(gfdi::parse_capabilities(hex("02 01 80")), (List{0, 15}));
    // Announces five bytes but has one; what is there is still read.
    EXPECT_EQ(gfdi::parse_capabilities(hex("05 01")), (List{0}));
    EXPECT_EQ(gfdi::parse_capabilities({}), List{});
    // The byte past the announced count is ignored.
    EXPECT_EQ(gfdi::parse_capabilities(hex("01 FF 01")), (List{0, 1, 2, 3, 4, 5, 6, 7}));
    const auto host = gfdi::parse_frame(gfdi::build_host_capabilities());
    ASSERT_TRUE(host.has_value());
    // The fourth bitmap byte is 0x40, so the number is 3 * 8 + 6 = 30.
    EXPECT_EQ(gfdi::parse_capabilities(host->payload), List{30});
}

TEST(GfdiMessages, ParsesProtobufFragments) {
    const auto h = gfdi::parse_frag_header(hex("07 00 00 00 00 00 05 00 00 00 05 00 00 00 B2 02 02 1A 00"));
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(*h, (gfdi::FragHeader{7, 0, 5, 5, hex("B2 02 02 1A 00")}));

    const auto short_one = gfdi::parse_frag_header(Bytes(13, 0));
    ASSERT_FALSE(short_one.has_value());
    EXPECT_EQ(short_one.error(), (Error{Error::FrameTooShort{13, 14}}));

    const Bytes data(20, 0x33);
    // Announces 100 bytes (0x64) but carries 20. This is no error: data_length keeps 100, so a
    // caller has to compare it with the size of the data.
    const auto cut = gfdi::parse_frag_header(concat({hex("01 00 00 00 00 00 64 00 00 00 64 00 00 00"), data}));
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->data_length, 100u);
    EXPECT_EQ(cut->data, data);

    // In the opposite case the surplus 0C is cut off, because two bytes were announced.
    const auto extra = gfdi::parse_frag_header(hex("01 00 00 00 00 00 02 00 00 00 02 00 00 00 0A 0B 0C"));
    EXPECT_EQ(extra->data, hex("0A 0B"));

    const auto device = gfdi::parse_frame(gfdi::build_protobuf_fragment(gfdi::msg::PROTOBUF_MESSAGE, 9, hex("08 01")));
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->message_id, 5044);
    EXPECT_EQ(gfdi::parse_frag_header(device->payload).value(), (gfdi::FragHeader{9, 0, 2, 2, hex("08 01")}));
}

TEST(GfdiErrors, DisplayTexts) {
    struct Case { Error e; const char* text; };
    // Hex values are padded to four lower-case digits, so 0x00AB prints as 0x00ab. A minimum of 0
    // is what an overfull StreamBuffer reports.
    const Case cases[] = {
        {Error{Error::CrcMismatch{0x4E51, 0x00AB}}, "CRC mismatch: expected 0x4e51, got 0x00ab"},
        {Error{Error::CobsDecode{}}, "COBS decode failed"},
        {Error{Error::FrameTooShort{3, 0}}, "frame too short: 3 bytes (minimum 0)"},
        {Error{Error::GfdiNak{5050, 2}}, "GFDI NAK for message 5050: status 2"},
        {Error{Error::MultiLinkRegistration{3}}, "MultiLink registration failed: status 3"},
        {Error{Error::ProtobufDecode{{"buffer underflow", {{"Smart", "event_sharing"}}}}},
         "protobuf decode failed: failed to decode Protobuf message: Smart.event_sharing: buffer underflow"},
        {Error{Error::Transport{"BLE background thread exited"}}, "transport error: BLE background thread exited"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.e.message(), c.text);
}
