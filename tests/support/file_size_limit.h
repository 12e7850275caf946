#pragma once
// A write that fails as a full disk makes it fail, even for root (whom no permission stops): while
// a FileSizeLimit lives, no regular file of this process grows past `bytes`, and a write that
// would fails with EFBIG ("File too large") instead of raising SIGXFSZ.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace kestrin::test_support {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

}  // namespace kestrin::test_support
