// Screenshot automation: wait, capture, write, close, and always end.
#include <algorithm>
#include <cctype>
#include <fmt/format.h>

#include "core/files/files.h"
#include "core/log/log.h"
#include "core/ui/ui.h"
#include "stb_image_write.h"

namespace kestrin::ui {

// Runs an automated capture from the wait to the close. step decides when a capture is due and for
// which windows, save_screenshots encodes the pictures that come back, and finished or
// past_deadline then ends the run. The two optional paths tie these together: a path still set is
// a picture still owed, an empty one was not asked for, was skipped or has been dealt with. Once
// closing is set, step, finished and past_deadline do nothing more.
Screenshots::Step Screenshots::step(clock::Instant now, bool overlay_on, bool overlay_window, bool unfinished) {
    Step out;
    if (!automated() || closing) return out;
    // Checked after the request as well, so an overlay switched off while its picture is pending
    // no longer holds up finished().
    if (overlay_path && !overlay_on) {
        overlay_path.reset();
        out.log.emplace_back("Screenshot: overlay is off (Settings) – skipping it.");
    }
    finished_in_a_row = unfinished ? 0 : finished_in_a_row + 1;
    if (!requested) {
        // The deadline still counts from when the commands were due, so a worker that never
        // finishes cannot hold the run open.
        if (now - started < SCREENSHOT_AFTER || finished_in_a_row < SCREENSHOT_SETTLED_FRAMES) {
            out.focus = true;
            return out;
        }
        requested = true;
        requested_at = now;
        out.capture_main = main_path.has_value();
        if (overlay_path) {
            if (overlay_window) {
                out.capture_overlay = true;
            } else {
                // Nothing would ever answer this capture; waiting for it would never end.
                overlay_path.reset();
                out.log.emplace_back("Screenshot: no overlay window is shown – skipping it.");
            }
        }
    }
    return out;
}

bool Screenshots::finished() {
    if (!automated() || closing || !requested || main_path || overlay_path) return false;
    closing = true;
    return true;
}

bool Screenshots::past_deadline(clock::Instant now, std::vector<std::string>& log) {
    // Two limits in turn: one from when the capture became due, then, once it is requested, a
    // fresh one from requested_at. A capture asked for late still gets the full wait.
    const clock::Instant from = requested ? requested_at : started + SCREENSHOT_AFTER;
    if (!automated() || closing || now - from < SCREENSHOT_DEADLINE) return false;
    for (auto* path : {&main_path, &overlay_path}) {
        if (*path) log.push_back(fmt::format("Screenshot: {} was not written in time – closing.", (*path)->string()));
        path->reset();
    }
    closing = true;
    return true;
}

host::Image unpremultiply(host::Image image) {
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        // Alpha 0 has no colour to recover and would divide by zero; 255 is already straight.
        // Otherwise half the alpha is added to round: colour 64 at alpha 128 gives (16320 + 64) /
        // 128 = 128. The cap covers a colour above its alpha.
        if (a == 0 || a == 255) continue;
        for (size_t c = 0; c < 3; ++c)
            image.rgba[i + c] = static_cast<uint8_t>(std::min(255u, (image.rgba[i + c] * 255u + a / 2) / a));
    }
    return image;
}

std::expected<void, std::string> write_image(const std::filesystem::path& path, const host::Image& image) {
    // The signs are tested first, because a negative size cast to size_t would turn huge.
    if (image.width <= 0 || image.height <= 0 ||
        static_cast<size_t>(image.width) * 4 * static_cast<size_t>(image.height) > image.rgba.size())
        return std::unexpected(std::string("bad image size"));
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string bytes;
    // The encoder may hand over its output in pieces, so each is appended. The target file is not
    // touched until encoding has succeeded.
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    const int w = image.width, h = image.height;
    const void* px = image.rgba.data();
    int ok = 0;
    if (ext == ".png") ok = stbi_write_png_to_func(sink, &bytes, w, h, 4, px, w * 4);
    else if (ext == ".jpg" || ext == ".jpeg") ok = stbi_write_jpg_to_func(sink, &bytes, w, h, 4, px, 90);
    else if (ext == ".bmp") ok = stbi_write_bmp_to_func(sink, &bytes, w, h, 4, px);
    else if (ext == ".tga") ok = stbi_write_tga_to_func(sink, &bytes, w, h, 4, px);
    else return std::unexpected(fmt::format("unsupported file extension: {}", ext.empty() ? std::string("(none)") : ext));
    if (!ok) return std::unexpected(std::string("the image could not be encoded"));
    return files::replace(path, bytes);
}

void save_screenshots(std::optional<std::filesystem::path>& main_path, std::optional<std::filesystem::path>& overlay_path,
                      std::vector<host::Screenshot> shots) {
    for (auto& shot : shots) {
        auto& slot = shot.viewport == host::MAIN_VIEWPORT ? main_path : overlay_path;
        if (!slot) continue;
        const std::filesystem::path path = *slot;
        // Cleared before the write, so a failed picture counts as dealt with and a second one for
        // the same window is skipped.
        slot.reset();
        auto written = write_image(path, unpremultiply(std::move(shot.image)));
        if (written) log::info(fmt::format("Screenshot saved: {}", path.string()));
        else log::info(fmt::format("Screenshot failed ({}): {}", path.string(), written.error()));
    }
}

}  // namespace kestrin::ui
