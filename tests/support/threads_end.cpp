// Every test program ends as the program does: the process's own threads are stopped and joined
// before its statics go, and one that is still running then fails the program by its name.
#include <gtest/gtest.h>

#include <string>

#include "core/thread/thread.h"

namespace {

class ThreadsEnd final : public ::testing::Environment {
public:
    void TearDown() override {
        std::string names;
        for (const auto& name : kestrin::thread::process().stop())
            names += (names.empty() ? "" : ", ") + name;
        EXPECT_TRUE(names.empty()) << "threads still running when the tests ended: " << names;
    }
};

// gtest owns the environment and tears it down after the last test.
[[maybe_unused]] const ::testing::Environment* const threads_end = ::testing::AddGlobalTestEnvironment(new ThreadsEnd);

}  // namespace
