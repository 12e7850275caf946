/*
 * Checks the encoded card down to its bytes and how it is written to disk. One sample image goes
 * through draw::png and draw::pdf; the results are taken apart by hand, then decoded again with
 * libpng, zlib and the qpdf and Poppler tools, and compared with the original pixels. The write()
 * tests use plain strings as content and look at the whole folder afterwards, since a correct
 * write leaves the target complete and none of its own part files, whether it succeeds, fails or
 * races another write.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "core/process/process.h"
#include "premium/card/draw.h"
#include "support/temp_home.h"

namespace premium::card::draw {
namespace {

using kestrin::test_support::read_file;
using kestrin::test_support::TempDir;
using kestrin::test_support::write_file;

// A card with the paper and one ink block in the middle of the sheet.
const Image& sample() {
    // Drawn once and shared by the tests. At three pixels a unit the sheet of 1680 × 2382 pixels
    // is 560 × 794 units, so its centre is (280, 397), which is also the block's: 230 + 50 and 347
    // + 50.
    static const Image img = image(Card{{{Item::Rect{0, 0, SHEET_WIDTH, SHEET_HEIGHT, PAPER}},
                                         {Item::Rect{230, 347, 100, 100, INK}}}});
    return img;
}

// Reads four bytes, highest first, as PNG stores its numbers. Each goes through uint8_t because a
// signed char of 0x80 or more would otherwise spread ones over the higher bits. The caller must
// make sure that four bytes follow the position.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}

TEST(CardPng, HoldsTheHeaderAPhysChunkOf300DpiAndNoOtherAncillaryChunk) {
    auto png = draw::png(sample());
    ASSERT_TRUE(png) << png.error();
    const std::string& b = *png;
    ASSERT_EQ(b.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::vector<std::string> chunks;
    // Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data
    // and a 4-byte checksum, so the data begins at 8 and the next chunk at 12 plus the length.
    for (std::size_t at = 8; at + 8 <= b.size();) {
        const std::uint32_t len = be32(b, at);
        const std::string type = b.substr(at + 4, 4);
        // An encoder may split the pixels over several IDAT chunks; a run of them counts as one,
        // so the expected list does not depend on its buffer size.
        if (chunks.empty() || chunks.back() != type || type != "IDAT") chunks.push_back(type);
        if (type == "IHDR") {
            EXPECT_EQ(be32(b, at + 8), 1680u);
            EXPECT_EQ(be32(b, at + 12), 2382u);
            EXPECT_EQ(b.substr(at + 16, 5), std::string("\x08\x02\x00\x00\x00", 5));  // 8 bits, RGB, not interlaced
        }
        if (type == "pHYs") {
            // Pixels a metre: 300 / 0.0254 = 11811.02, rounded to a whole number.
            EXPECT_EQ(be32(b, at + 8), 11811u);
            EXPECT_EQ(be32(b, at + 12), 11811u);
            EXPECT_EQ(b[at + 16], 1);  // metres
        }
        at += 12 + len;
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
}

TEST(CardPng, DecodesToTheSamePixels) {
    auto png = draw::png(sample());
    ASSERT_TRUE(png);
    png_image read{};
    // libpng's simplified reader checks the version first. The output format has to be set between
    // the two read calls, as the buffer size is worked out from it: 1680 × 2382 × 3 bytes for RGB.
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, png->data(), png->size()));
    read.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(read.width, 1680u);
    EXPECT_EQ(read.height, 2382u);
    EXPECT_TRUE(pixels == sample().pixels);
}

TEST(CardPng, ReportsTheEncodersMessage) {
    // An image without pixels makes libpng refuse the header; its own text must come back as the
    // error.
    auto png = draw::png(Image{});
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error(), "Invalid IHDR data");
}

// ---- PDF ----

struct PdfCase {
    // Picks the page size; the other members are what the file and pdfinfo must show for it.
    bool letter;
    const char* media_box;
    const char* content;
    const char* pdfinfo_size;
};
// At 300 dpi a pixel is 0.24 points, so the image measures 1680 × 0.24 = 403.2 by 2382 × 0.24 =
// 571.68. Half the space left over is the offset: (612 - 403.2) / 2 = 104.4 and (792 - 571.68) / 2
// = 110.16 on Letter, 95.9 and 135.16 on A4. The digits 104.399994 and 95.899994 come from float
// arithmetic and are part of the expected bytes.
const PdfCase PDF_CASES[] = {
    {true, "/MediaBox [0 0 612 792]", "q\n403.2 0 0 571.68 104.399994 110.16 cm\n/Card Do\nQ", "612 x 792 pts (letter)"},
    {false, "/MediaBox [0 0 595 842]", "q\n403.2 0 0 571.68 95.899994 135.16 cm\n/Card Do\nQ", "595 x 842 pts (A4)"},
};

// Takes the first match of the opening text and the first closing text after it. If either is
// missing the result is empty, which fails a comparison with real content and makes std::stoul
// throw.
std::string between(const std::string& s, const std::string& from, const std::string& to) {
    auto a = s.find(from);
    if (a == std::string::npos) return {};
    a += from.size();
    auto b = s.find(to, a);
    return b == std::string::npos ? std::string() : s.substr(a, b - a);
}

TEST(CardPdf, WritesTheFiveObjectsWithTheImageCentredAt300Dpi) {
    for (const auto& c : PDF_CASES) {
        SCOPED_TRACE(c.letter ? "letter" : "A4");
        const std::string pdf = draw::pdf(sample(), c.letter);
        // The four bytes above 127 in the second line tell other programs that the file holds
        // binary data. The explicit length keeps the comparison at exactly 16 bytes.
        EXPECT_EQ(pdf.substr(0, 16), std::string("%PDF-1.7\n%\x80\x80\x80\x80\n\n", 16));
        EXPECT_NE(pdf.find(c.media_box), std::string::npos);
        // The stated length covers the drawing commands alone, without the line break before
        // endstream.
        const std::string content_head =
            "5 0 obj\n<<\n  /Length " + std::to_string(std::strlen(c.content)) + "\n>>\nstream\n";
        EXPECT_EQ(between(pdf, content_head, "\nendstream"), c.content);

        // The image stream inflates to the raster's bytes.
        const std::string length = between(pdf, "4 0 obj\n<<\n  /Length ", "\n");
        // The closing text reaches into the next object because compressed data could contain a
        // shorter marker by chance.
        const std::string data = between(pdf, "/BitsPerComponent 8\n>>\nstream\n", "\nendstream\nendobj\n\n5 0 obj");
        ASSERT_EQ(std::to_string(data.size()), length);
        // One byte to spare, so a stream that inflates to one byte too many shows up as a
        // difference. uncompress takes the buffer's size in raw_size and puts the inflated size
        // there.
        std::vector<std::uint8_t> raw(sample().pixels.size() + 1);
        uLongf raw_size = raw.size();
        ASSERT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
        raw.resize(raw_size);
        EXPECT_TRUE(raw == sample().pixels);

        // The cross-reference table points at each object.
        const std::size_t xref = std::stoul(between(pdf, "startxref\n", "\n%%EOF"));
        ASSERT_EQ(pdf.substr(xref, 9), "xref\n0 6\n");
        for (int n = 1; n <= 5; ++n) {
            // The table's two heading lines take 9 bytes and each entry 20, with entry 0 being the
            // free one. Object 1 is therefore at xref + 29, and the first ten digits of an entry
            // are the object's offset in the file.
            const std::size_t at = std::stoul(pdf.substr(xref + 9 + 20 * std::size_t(n), 10));
            EXPECT_EQ(pdf.substr(at, 8), std::to_string(n) + " 0 obj\n") << n;
        }
    }
}

std::string run(const std::string& program, std::vector<std::string> args) {
    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. A
    // program that cannot be started fails the test and yields an empty string; one that exits
    // with an error also fails it, but its output is still returned.
    auto out = kestrin::process::run(program, args, true);
    EXPECT_TRUE(out) << program << ": " << (out ? "" : out.error());
    if (!out) return {};
    EXPECT_TRUE(out->exit.success()) << program << ": " << out->exit.text() << "\n" << out->out;
    return out->out;
}

TEST(CardPdf, PassesQpdfAndPopplerShowsThePageAndRendersTheCard) {
    TempDir dir;
    for (const auto& c : PDF_CASES) {
        SCOPED_TRACE(c.letter ? "letter" : "A4");
        const auto file = dir.path() / (c.letter ? "letter.pdf" : "a4.pdf");
        write_file(file, draw::pdf(sample(), c.letter));
        EXPECT_NE(run("qpdf", {"--check", file.string()}).find("No syntax or stream encoding errors"),
                  std::string::npos);
        const std::string info = run("pdfinfo", {file.string()});
        EXPECT_NE(info.find(c.pdfinfo_size), std::string::npos) << info;
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;

        // Rendered at 72 dpi (one pixel a point): the ink block sits at the page's centre, the
        // paper around it, and the page's corner is outside the image.
        run("pdftoppm", {"-r", "72", "-singlefile", file.string(), (dir.path() / "page").string()});
        auto ppm = read_file(dir.path() / "page.ppm");
        ASSERT_TRUE(ppm);
        // "P6\n<w> <h>\n255\n" then RGB bytes.
        std::size_t w = 0, h = 0, header = 0;
        // %zn stores the number of characters read so far and does not count towards the result,
        // hence 2. The line break before it matches any run of white space, so the header length
        // is right only because the first pixel, the page's white corner, is no white-space byte.
        ASSERT_EQ(std::sscanf(ppm->c_str(), "P6\n%zu %zu\n255\n%zn", &w, &h, &header), 2);
        EXPECT_EQ(w, c.letter ? 612u : 595u);
        EXPECT_EQ(h, c.letter ? 792u : 842u);
        auto at = [&](std::size_t x, std::size_t y) {
            const char* p = ppm->data() + header + (y * w + x) * 3;
            return Rgb{std::uint8_t(p[0]), std::uint8_t(p[1]), std::uint8_t(p[2])};
        };
        // Allows 3 steps a channel for rounding in the renderer.
        const auto near = [](Rgb a, Rgb b) {
            return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
        };
        EXPECT_PRED2(near, at(w / 2, h / 2), PALETTE[INK]);
        // The block is 300 pixels high, which is 72 points, so it ends 36 above the centre. At 60
        // the point is on the paper, well inside the image's half height of 285.
        EXPECT_PRED2(near, at(w / 2, h / 2 - 60), PALETTE[PAPER]);
        // The image's margins are at least 95 points, so this is the bare page, which is white and
        // not the paper colour.
        EXPECT_PRED2(near, at(2, 2), (Rgb{255, 255, 255}));
    }
}

// ---- Writing ----

std::vector<std::string> names(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before comparing. Hidden files are
    // listed too, which is how a leftover part file is noticed.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(CardWrite, StoresTheBytesAndReplacesAnExistingFile) {
    TempDir dir;
    const auto target = dir.path() / "card.png";
    ASSERT_TRUE(write(target, "first"));
    ASSERT_TRUE(write(target, "second card"));
    EXPECT_EQ(read_file(target), "second card");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"card.png"});
}

TEST(CardWrite, ACardWrittenOverAnotherKeepsItsMode) {
    TempDir dir;
    const auto target = dir.path() / "card.pdf";
    for (unsigned mode : {0600u, 0640u, 0644u}) {
        SCOPED_TRACE(mode);
        write_file(target, "old");
        // Set anew in each round, as the file keeps the mode of the round before.
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(write(target, "new card"));
        EXPECT_EQ(read_file(target), "new card");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask drops the file type and keeps the permission and special bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST(CardWrite, FailuresSayWhyWithoutNamingAPartFileAndLeaveTheTargetAndNoPartFile) {
    TempDir dir;
    write_file(dir.path() / "a-file", "x");
    std::filesystem::create_directories(dir.path() / "a-folder" / "inside");
    const struct {
        const char* name;
        std::filesystem::path target;
        const char* error;
    } cases[] = {
        {"missing folder", dir.path() / "missing" / "card.png", "No such file or directory"},
        {"a file where the folder should be", dir.path() / "a-file" / "card.png", "Not a directory"},
        {"a folder that is not empty in the target's place", dir.path() / "a-folder", "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = write(c.target, "bytes");
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error(), c.error);
        EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a-file", "a-folder"}));
        // Checked after each case: the folder in the target's place must keep its content, and no
        // part file may appear inside it either.
        EXPECT_EQ(names(dir.path() / "a-folder"), std::vector<std::string>{"inside"});
        EXPECT_EQ(read_file(dir.path() / "a-file"), "x");
    }
}

TEST(CardWrite, NamesUpToTheFileSystemsLimitAreWritten) {
    TempDir dir;
    // Names of up to 255 bytes are valid (ASCII and two-byte letters), so are their part files.
    std::string letters;
    for (int i = 0; i < 120; ++i) letters += "\u00e4";
    // A part file's usual name adds 15 bytes: a dot in front, then a dot, eight characters and
    // ".part". At 204 bytes the name still fits in 255 with them; 241, 255 and 244 do not (241 +
    // 15 = 256), so those need the short form.
    for (const std::string& name : {std::string(200, 'c') + ".png", std::string(237, 'c') + ".pdf",
                                   std::string(251, 'c') + ".png", letters + ".pdf"}) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        const auto target = dir.path() / name;
        const auto w = write(target, "card " + name);
        ASSERT_TRUE(w) << w.error();
        EXPECT_EQ(read_file(target), "card " + name);
        EXPECT_EQ(names(dir.path()), std::vector<std::string>{name});
        // Makes room for the next name, as the check above expects a single file in the folder.
        std::filesystem::remove(target);
    }
}

TEST(CardWrite, PartFilesAnEarlierExportLeftAreRemovedOnceAnHourOld) {
    TempDir dir;
    const std::string long_name = std::string(250, 'c') + ".png";
    // The time is set after writing, since writing would make the file new again.
    const auto aged = [&](const std::string& name, std::chrono::minutes age) {
        write_file(dir.path() / name, std::string(1000, 'p'));
        std::filesystem::last_write_time(dir.path() / name, std::filesystem::file_time_type::clock::now() - age);
    };
    using std::chrono::minutes;
    aged(".card.png.Ab3dEf9h.part", minutes(61));      // killed an hour ago: removed
    aged(".card.png.zzzzzzzz.part", minutes(24 * 60));  // removed
    aged(".card.png.Qr5tUv7w.part", minutes(5));        // may still be written: kept
    aged(".card.pdf.Ab3dEf9h.part", minutes(61));       // another target's: kept
    aged(".card.png.part", minutes(61));                // not of this program's form: kept
    aged(".card.png.Ab3dEf9.part", minutes(61));        // kept
    aged("card.png.Ab3dEf9h.part", minutes(61));        // kept
    aged(".card.Ab3dEf9h.part", minutes(61));           // the short form of a long name's part: kept
    // A link of that name is no part file of this program's.
    const auto link = dir.path() / ".card.png.LinkLink.part";
    std::filesystem::create_symlink(dir.path() / ".card.png.Qr5tUv7w.part", link);
    // Access and modification time, both two hours back. The flag ages the link itself; without it
    // the call would follow the link and age the five-minute-old part file, which has to be kept.
    const timespec old_times[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), old_times, AT_SYMLINK_NOFOLLOW), 0);

    ASSERT_TRUE(write(dir.path() / "card.png", "new card"));
    // Of the eight planted files the two old ones of this exact form are gone; the other six, the
    // link and the new card remain.
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{".card.Ab3dEf9h.part", ".card.pdf.Ab3dEf9h.part",
                                                           ".card.png.Ab3dEf9.part", ".card.png.LinkLink.part",
                                                           ".card.png.Qr5tUv7w.part", ".card.png.part", "card.png",
                                                           "card.png.Ab3dEf9h.part"}));

    // A name too long for the usual part file leaves its parts under the short form.
    ASSERT_TRUE(write(dir.path() / long_name, "new card"));
    // The short form does not contain the target's name, so an old part of this form is cleared by
    // a write to a long name, while the write to card.png above left it alone.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".card.Ab3dEf9h.part"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ".card.png.Qr5tUv7w.part"));
}

TEST(CardWrite, TwoConcurrentWritesToOneTargetEachLeaveAWholeFile) {
    TempDir dir;
    const auto target = dir.path() / "card.pdf";
    // Each content is one repeated letter over 8 MiB, so a cut or mixed file equals neither.
    const std::string a(8 << 20, 'a'), b(8 << 20, 'b');
    for (int round = 0; round < 5; ++round) {
        // Each thread fills its own result, and both are read only after the joins.
        std::expected<void, std::string> ra, rb;
        std::thread ta([&] { ra = write(target, a); });
        std::thread tb([&] { rb = write(target, b); });
        ta.join();
        tb.join();
        EXPECT_TRUE(ra) << ra.error();
        EXPECT_TRUE(rb) << rb.error();
        auto got = read_file(target);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == a || *got == b) << "a torn or mixed card of " << got->size() << " bytes";
        EXPECT_EQ(names(dir.path()), std::vector<std::string>{"card.pdf"});
    }
}

}  // namespace
}  // namespace premium::card::draw
