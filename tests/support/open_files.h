#pragma once
// Whether this process has a file open: for a test that must act while a reader is in the middle
// of a file, not before it opened it.
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace kestrin::test_support {

inline bool open_here(const std::filesystem::path& file) {
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        if (std::filesystem::read_symlink(fd.path(), link_ec) == file) return true;
    }
    return false;
}

// Makes `file` a file of `bytes` zero bytes after its own: a sparse file, which takes no room.
inline void grow_sparse(const std::filesystem::path& file, std::uintmax_t bytes) {
    std::filesystem::resize_file(file, std::filesystem::file_size(file) + bytes);
}

}  // namespace kestrin::test_support
