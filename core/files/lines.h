#pragma once
// Reading a file line by line without holding it whole: through a window of some tens of
// kilobytes, so a file of any size costs little memory, and a line longer than its reader allows
// (damage: a run of zero bytes, a string that never closes) is passed over, never held. Reads are
// positioned, so several threads may read parts of one open file at once, and a stop request ends
// a pass at its next window.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace kestrin::files {

// Calls `f` with each line of `text`: split at line feeds, a carriage return before the line feed
// dropped, a last line without a line feed included, nothing after a final line feed.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

// What a pass over the lines of a file met besides the lines it handed on.
struct LinePass {
    size_t too_long = 0;   // lines longer than the pass allowed, passed over unread
    size_t held = 0;       // the most bytes of the file the pass held at once
    bool stopped = false;  // a stop was requested before the pass reached its end
};

// A regular file open for reading. Only a regular file is opened, so nothing in its place (a
// FIFO, a device, a link to one) can block or feed a reader for ever.
class LineFile {
public:
    // Lines are read through windows of this size; a longer line widens its window up to the limit
    // of the pass. Small enough to come from the heap, so reading gives no pages back to the
    // system: in a process with several threads, every page given back interrupts them all.
    static constexpr size_t WINDOW_BYTES = 64 * 1024;

    // The errors of read_regular_errno: ENOENT when there is nothing, EISDIR for a folder, EINVAL
    // for anything else that is no regular file, or the system's error.
    static std::expected<LineFile, int> open(const std::filesystem::path& path);
    LineFile(LineFile&& other) noexcept;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    LineFile& operator=(LineFile&&) = delete;
    ~LineFile();

    // Its size when it was opened: what is appended later is not read, and a rewrite that renames
    // a new file over it leaves this one whole.
    size_t size() const { return size_; }
    // Up to `n` bytes at `at`; fewer where the file ends (or fails to read).
    size_t read(char* out, size_t n, size_t at) const;
    // The first line start at or after `at` (size() when no line starts there); none when a stop
    // was requested first.
    std::optional<size_t> line_start(size_t at, std::stop_token stop = {}) const;

    // Calls `f` with each line of the bytes [from, to), split as for_each_line splits: `from` at a
    // line start, `to` just after a line feed or at size(). A line longer than `max_line` bytes is
    // counted in `too_long` and passed over without being held; the pass holds at most
    // max(WINDOW_BYTES, max_line + 2) bytes (a line, its carriage return and the byte after).
    // Checks `stop` before every window.
    template <class F>
    LinePass lines(size_t from, size_t to, size_t max_line, std::stop_token stop, F&& f) const;

private:
    LineFile(int fd, size_t size) : fd_(fd), size_(size) {}

    int fd_ = -1;
    size_t size_ = 0;
};

template <class F>
LinePass LineFile::lines(size_t from, size_t to, size_t max_line, std::stop_token stop, F&& f) const {
    LinePass pass;
    if (from >= to) return pass;
    const auto line = [&](std::string_view text) {
        if (text.size() > max_line) ++pass.too_long;
        else f(text);
    };
    std::string window(std::min(WINDOW_BYTES, to - from), '\0');
    size_t kept = 0;        // the start of a line the window has not yet seen the end of
    bool passing = false;   // within a line past max_line: its bytes go unread up to its line feed
    for (size_t at = from; at < to;) {
        if (stop.stop_requested()) {
            pass.stopped = true;
            return pass;
        }
        if (kept == window.size()) window.resize(std::min(window.size() * 2, std::max(WINDOW_BYTES, max_line + 2)));
        const size_t got = read(window.data() + kept, std::min(window.size() - kept, to - at), at);
        if (got == 0) break;  // the file is shorter than it was
        at += got;
        std::string_view text(window.data(), kept + got);
        if (passing) {
            const size_t nl = text.find('\n');
            if (nl == std::string_view::npos) {
                kept = 0;
                continue;
            }
            passing = false;
            text.remove_prefix(nl + 1);
        }
        const size_t nl = text.rfind('\n');
        if (nl != std::string_view::npos) {
            for_each_line(text.substr(0, nl + 1), line);
            text.remove_prefix(nl + 1);
        }
        // What is left is the start of a line: kept at the window's start, or passed over once it
        // is longer than any line read (with the carriage return a line feed may yet take away).
        if (text.size() > max_line + 1) {
            ++pass.too_long;
            passing = true;
            kept = 0;
        } else {
            kept = text.size();
            std::memmove(window.data(), text.data(), kept);
        }
        pass.held = std::max(pass.held, window.size());
    }
    if (kept > 0) for_each_line(std::string_view(window.data(), kept), line);
    return pass;
}

}  // namespace kestrin::files
