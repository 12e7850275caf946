/*
 * Holds the descriptor of an opened regular file and its size as fstat gave it, and answers
 * positioned reads and searches for the next line start from these two; a moved-from object keeps
 * -1 and closes nothing.
 */
#include "core/files/lines.h"

#include "core/files/files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kestrin::files {

std::expected<LineFile, int> LineFile::open(const std::filesystem::path& path) {
    auto fd = open_regular_errno(path);
    if (!fd) return std::unexpected(fd.error());
    struct stat st {};
    if (::fstat(*fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int e = errno;
        ::close(*fd);
        return std::unexpected(e);
    }
    return LineFile(*fd, static_cast<size_t>(st.st_size));
}

LineFile::LineFile(LineFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

LineFile::~LineFile() {
    if (fd_ >= 0) ::close(fd_);
}

size_t LineFile::read(char* out, size_t n, size_t at) const {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

std::optional<size_t> LineFile::line_start(size_t at, std::stop_token stop) const {
    if (at == 0) return 0;
    std::string window(std::min(WINDOW_BYTES, size_), '\0');
    // Starts one byte early, so that a line feed just before `at` makes `at` itself the answer: in
    // "ab\ncd", 3 reads from 2 and gives 3, while 4 finds no line feed and gives the size, 5.
    for (size_t from = at - 1; from < size_;) {
        if (stop.stop_requested()) return std::nullopt;
        const size_t got = read(window.data(), std::min(window.size(), size_ - from), from);
        if (got == 0) break;
        if (const void* nl = std::memchr(window.data(), '\n', got))
            return from + static_cast<size_t>(static_cast<const char*>(nl) - window.data()) + 1;
        from += got;
    }
    return size_;
}

}  // namespace kestrin::files
