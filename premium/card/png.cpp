// The card as a PNG file, through libpng.
#include <png.h>

#include <csetjmp>
#include <new>

#include "premium/card/draw.h"

namespace premium::card::draw {
namespace {

// 300 dots per inch in pixels per metre, rounded.
constexpr png_uint_32 PIXELS_PER_METRE = 11811;

struct Sink {
    std::string bytes;
    std::string error;
};

void on_write(png_structp png, png_bytep data, size_t size) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        sink->bytes.append(reinterpret_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

// libpng reports errors by a long jump back into encode(); no C++ exception crosses its frames.
void on_error(png_structp png, png_const_charp message) {
    static_cast<Sink*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Holds only plain values between setjmp and the long jump.
bool encode(const Image& image, Sink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (!png) {
        sink.error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        sink.error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, on_write, on_flush);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, PIXELS_PER_METRE, PIXELS_PER_METRE, PNG_RESOLUTION_METER);
    if (image.pixels.size() != std::size_t{image.width} * image.height * 3) png_error(png, "image size mismatch");
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + std::size_t{y} * image.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::expected<std::string, std::string> png(const Image& image) {
    Sink sink;
    if (!encode(image, sink)) return std::unexpected(std::move(sink.error));
    return std::move(sink.bytes);
}

}  // namespace premium::card::draw
