// The card as a one-page PDF: five objects, the raster as a Flate-compressed image XObject drawn
// centred on the page at 300 dpi.
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "premium/card/draw.h"

namespace premium::card::draw {
namespace {

// Shortest decimal text that reads back as the same 32-bit float, without an exponent; whole
// numbers without a fraction.
std::string number(float v) {
    if (v == 0) return "0";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return ec == std::errc{} ? std::string(buf, end) : std::string("0");
}

std::string deflate(const std::vector<std::uint8_t>& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) {
        // compress2 fails only when it cannot get memory for its state.
        std::fputs("out of memory compressing the card\n", stderr);
        std::abort();
    }
    out.resize(size);
    return out;
}

}  // namespace

std::string pdf(const Image& image, bool letter) {
    const float page_w = letter ? 612.0f : 595.0f;
    const float page_h = letter ? 792.0f : 842.0f;
    // The image at 300 dpi in points, centred; each step in 32-bit floats, in this order.
    const float w = static_cast<float>(image.width) * 72.0f / 300.0f;
    const float h = static_cast<float>(image.height) * 72.0f / 300.0f;
    const float x = (page_w - w) * 0.5f;
    const float y = (page_h - h) * 0.5f;
    const std::string content =
        fmt::format("q\n{} 0 0 {} {} {} cm\n/Card Do\nQ", number(w), number(h), number(x), number(y));
    const std::string data = deflate(image.pixels);

    std::string out;
    out.reserve(data.size() + 2048);
    out += "%PDF-1.7\n%\x80\x80\x80\x80\n\n";
    std::size_t offsets[6] = {};
    auto object = [&](int n, std::string_view body) {
        offsets[n] = out.size();
        out += fmt::format("{} 0 obj\n", n);
        out += body;
        out += "\nendobj\n\n";
    };
    object(1, "<<\n  /Type /Catalog\n  /Pages 2 0 R\n>>");
    object(2, "<<\n  /Type /Pages\n  /Kids [3 0 R]\n  /Count 1\n>>");
    object(3, fmt::format("<<\n  /Type /Page\n  /MediaBox [0 0 {} {}]\n  /Parent 2 0 R\n  /Contents 5 0 R\n"
                          "  /Resources <<\n    /XObject <<\n      /Card 4 0 R\n    >>\n  >>\n>>",
                          number(page_w), number(page_h)));
    object(4, fmt::format("<<\n  /Length {}\n  /Type /XObject\n  /Subtype /Image\n  /Filter /FlateDecode\n"
                          "  /Width {}\n  /Height {}\n  /ColorSpace /DeviceRGB\n  /BitsPerComponent 8\n>>\n"
                          "stream\n{}\nendstream",
                          data.size(), image.width, image.height, data));
    object(5, fmt::format("<<\n  /Length {}\n>>\nstream\n{}\nendstream", content.size(), content));

    const std::size_t xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f\r\n";
    for (int n = 1; n <= 5; ++n) out += fmt::format("{:010} 00000 n\r\n", offsets[n]);
    out += fmt::format("trailer\n<<\n  /Size 6\n  /Root 1 0 R\n>>\nstartxref\n{}\n%%EOF", xref);
    return out;
}

}  // namespace premium::card::draw
