// Writing a card file: a hidden sibling of its own, renamed over the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>

#include <fmt/format.h>

#include "core/files/files.h"
#include "premium/card/draw.h"

namespace premium::card::draw {
namespace {

constexpr std::size_t SUFFIX_CHARS = 8;

// A suffix no other export of this or another process picks at the same moment: random, and
// tried again should a file of that name exist.
std::string unique_suffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t bits = rng() ^ counter.fetch_add(1, std::memory_order_relaxed);
    std::string s;
    for (std::size_t i = 0; i < SUFFIX_CHARS; ++i, bits /= 62) s += ALPHABET[bits % 62];
    return s;
}

// The part files of `name` start with ".{stem}." and end with ".part"; the stem is the target's
// name, or a short fixed one when that name leaves no room for the rest under the file system's
// limit of a name's bytes.
std::string part_stem(const std::filesystem::path& folder, const std::string& name) {
    constexpr std::size_t ADDED = 1 + 1 + SUFFIX_CHARS + 5;  // "." name "." suffix ".part"
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const std::size_t max_name = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    return name.size() + ADDED > max_name ? std::string("card") : name;
}

bool is_part_of(std::string_view file, std::string_view stem) {
    if (file.size() != 1 + stem.size() + 1 + SUFFIX_CHARS + 5 || !file.starts_with('.') ||
        file.substr(1, stem.size()) != stem || file[1 + stem.size()] != '.' || !file.ends_with(".part"))
        return false;
    const std::string_view suffix = file.substr(2 + stem.size(), SUFFIX_CHARS);
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// An export killed midway leaves its part file behind, and nothing else ever removes it: before
// the next export of the target, the part files of an earlier one are removed once they are an
// hour old (no export takes that long, so none that still runs loses its file). Only regular
// files: a link of that name is left alone.
void remove_stale_parts(const std::filesystem::path& folder, std::string_view stem) {
    constexpr std::time_t STALE_AFTER = 3600;
    auto entries = kestrin::files::list_folder(folder.empty() ? std::filesystem::path(".") : folder);
    if (!entries) return;
    const std::time_t now = std::time(nullptr);
    for (const std::filesystem::path& entry : *entries) {
        if (!is_part_of(entry.filename().native(), stem)) continue;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime >= STALE_AFTER) ::unlink(entry.c_str());
    }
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

    const std::string stem = part_stem(folder, name);
    remove_stale_parts(folder, stem);
    // Created exclusively and never through a link, so two exports to one target never share a
    // part file and nothing planted under its name is written through.
    std::filesystem::path part;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        part = folder / fmt::format(".{}.{}.part", stem, unique_suffix());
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
