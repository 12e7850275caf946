// The leak check that ends every test program must survive what the graphics driver does with
// thread-local storage: a block allocated at run time that starts 16 bytes past a page boundary,
// where this libasan would otherwise take the chunk header before it for the block's extent.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>

#include "core/thread/thread.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace kestrin;

TEST(LeakCheck, SurvivesThreadLocalBlocksThatStartAPagePlusSixteen) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "built without the sanitizers";
#else
    void* module = dlopen(KESTRIN_TLS_MODULE, RTLD_NOW);
    ASSERT_TRUE(module) << dlerror();
    const auto address = reinterpret_cast<long* (*)()>(dlsym(module, "tls_block_address"));
    ASSERT_TRUE(address);
    // New threads use the block until one's lands there; that thread stays while the check runs.
    thread::Group group;
    bool found = false;
    for (int i = 0; i < 10000 && !found; ++i) {
        std::promise<bool> landed;
        auto answer = landed.get_future();
        group.spawn("tls-block", [address, landed = std::move(landed)](std::stop_token stop) mutable {
            const bool there = reinterpret_cast<std::uintptr_t>(address()) % 4096 == 16;
            landed.set_value(there);
            if (!there) return;
            std::mutex mu;
            std::condition_variable_any cv;
            std::unique_lock lock(mu);
            cv.wait(lock, stop, [] { return false; });
        });
        found = answer.get();
    }
    ASSERT_TRUE(found) << "no thread's block started 16 bytes past a page";
    // With the fault the checker's tracer dies here and takes the process with it.
    (void)__lsan_do_recoverable_leak_check();
    EXPECT_EQ(group.stop(), std::vector<std::string>{});
#endif
}

}  // namespace
