#pragma once
// A failing folder listing, as a damaged or remote file system gives one: while a ReaddirFault
// lives, the first entry read from its folder is swallowed and the read reports an I/O error
// instead. Every other entry, and every other folder, reads as usual. The system's readdir of this
// test program is wrapped for it (readdir_fault.cpp); no other test is touched.
#include <filesystem>
#include <string>

namespace kestrin::test_support {

class ReaddirFault {
public:
    explicit ReaddirFault(const std::filesystem::path& folder);
    ~ReaddirFault();
    ReaddirFault(const ReaddirFault&) = delete;
    ReaddirFault& operator=(const ReaddirFault&) = delete;

    // The name of the entry that was swallowed; empty while none was.
    std::string swallowed() const;
};

}  // namespace kestrin::test_support
