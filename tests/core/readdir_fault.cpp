// The wrapper of readdir behind ReaddirFault. The program's own readdir comes first in symbol
// lookup, so every listing in this test program passes through here; it hands over to the next
// readdir in line (the sanitizer's, then the C library's) and only ever changes one read.
#include "readdir_fault.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace {

struct Armed {
    std::mutex mu;
    bool on = false;
    std::string folder;     // canonical
    std::string swallowed;  // set once the fault fired
};

Armed& armed() {
    static Armed& a = *new Armed;
    return a;
}

std::string folder_of(DIR* dir) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", ::dirfd(dir));
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

using Readdir = dirent* (*)(DIR*);

Readdir next_readdir() {
    static const Readdir next = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    return next;
}

}  // namespace

extern "C" dirent* readdir(DIR* dir) {
    dirent* entry = next_readdir()(dir);
    if (!entry) return entry;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") return entry;
    Armed& a = armed();
    std::lock_guard g(a.mu);
    if (!a.on || !a.swallowed.empty() || folder_of(dir) != a.folder) return entry;
    a.swallowed = name;
    errno = EIO;
    return nullptr;
}

namespace kestrin::test_support {

ReaddirFault::ReaddirFault(const std::filesystem::path& folder) {
    Armed& a = armed();
    std::lock_guard g(a.mu);
    a.on = true;
    a.folder = std::filesystem::canonical(folder).native();
    a.swallowed.clear();
}

ReaddirFault::~ReaddirFault() {
    Armed& a = armed();
    std::lock_guard g(a.mu);
    a.on = false;
}

std::string ReaddirFault::swallowed() const {
    Armed& a = armed();
    std::lock_guard g(a.mu);
    return a.swallowed;
}

}  // namespace kestrin::test_support
