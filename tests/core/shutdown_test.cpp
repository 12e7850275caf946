/*
 * Registers hooks that append letters to a string, so the string shows that one run_shutdown call
 * runs them in registration order and a second call repeats none.
 */
#include "core/thread/shutdown.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrin;

TEST(Shutdown, HooksRunOnceInOrderIncludingThoseAddedWhileRunning) {
    std::string ran;
    thread::at_shutdown([&] { ran += 'a'; });
    thread::at_shutdown([&] {
        ran += 'b';
        thread::at_shutdown([&] { ran += 'c'; });
    });
    thread::at_shutdown({});  // an empty hook is passed over
    thread::run_shutdown();
    EXPECT_EQ(ran, "abc");
    thread::run_shutdown();
    EXPECT_EQ(ran, "abc");
}
