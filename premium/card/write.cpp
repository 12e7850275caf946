// Writing a card file: a hidden sibling of its own, renamed over the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

#include <fmt/format.h>

#include "core/files/files.h"
#include "premium/card/draw.h"

namespace premium::card::draw {
namespace {

// A suffix no other export of this or another process picks at the same moment: random, and
// tried again should a file of that name exist.
std::string unique_suffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t bits = rng() ^ counter.fetch_add(1, std::memory_order_relaxed);
    std::string s;
    for (int i = 0; i < 8; ++i, bits /= 62) s += ALPHABET[bits % 62];
    return s;
}

// 0, or the error number of the failed write.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

std::expected<void, std::string> write(const std::filesystem::path& target, std::string_view bytes) {
    const std::string name = target.filename().string();
    const std::filesystem::path folder = target.parent_path();

    // Created exclusively and never through a link, so two exports to one target never share a
    // part file and nothing planted under its name is written through.
    std::filesystem::path part;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        part = folder / fmt::format(".{}.{}.part", name, unique_suffix());
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return std::unexpected(fmt::format("could not create {}: {}", part.filename().string(),
                                               kestrin::files::os_error(errno)));
    }
    if (fd < 0)
        return std::unexpected(fmt::format("could not create {}: {}", part.filename().string(),
                                           kestrin::files::os_error(EEXIST)));

    const std::string part_name = part.filename().string();
    auto fail = [&](std::string step, int err) {
        ::unlink(part.c_str());
        return std::unexpected(fmt::format("could not {}: {}", step, kestrin::files::os_error(err)));
    };
    // A card written over another keeps who may read it.
    if (const auto mode = kestrin::files::mode_to_keep(target); mode && ::fchmod(fd, *mode) != 0) {
        const int err = errno;
        ::close(fd);
        return fail("write " + part_name, err);
    }
    if (int err = write_all(fd, bytes); err != 0) {
        ::close(fd);
        return fail("write " + part_name, err);
    }
    if (::close(fd) != 0) return fail("write " + part_name, errno);
    if (std::rename(part.c_str(), target.c_str()) != 0)
        return fail(fmt::format("rename {} to {}", part_name, name), errno);
    return {};
}

}  // namespace premium::card::draw
