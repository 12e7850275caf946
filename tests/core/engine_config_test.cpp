/*
 * Checks how Settings::to_config builds the engine's configuration from the stored settings and
 * the DEMO_ENV variable. Each test fixes that variable through a DemoEnv first, because the
 * caller's environment would otherwise decide the demo flag. The variable belongs to the whole
 * process, so these tests must not run side by side in threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/engine/engine.h"
#include "core/settings/settings.h"

using namespace kestrin;

namespace {

// Sets or clears the demo variable for one test and restores it afterwards.
class DemoEnv {
public:
    explicit DemoEnv(const char* value) {
        // Copied into a string before the change, because setenv and unsetenv may invalidate the
        // pointer from getenv.
        if (const char* v = std::getenv(DEMO_ENV)) old_ = v;
        if (value) setenv(DEMO_ENV, value, 1);
        else unsetenv(DEMO_ENV);
    }
    ~DemoEnv() {
        if (old_) setenv(DEMO_ENV, old_->c_str(), 1);
        else unsetenv(DEMO_ENV);
    }

private:
    // Empty means the variable was unset, which differs from set to an empty text.
    std::optional<std::string> old_;
};

}  // namespace

TEST(EngineConfig, MadeFromTheSettings) {
    DemoEnv env(nullptr);
    settings::Settings s;
    s.gspro_addr = "192.168.1.20:921";
    s.device = " R10-ABC ";
    s.tee_distance = 2.5f;
    s.debug = true;

    const EngineConfig c = s.to_config();
    // The device keeps its outer spaces, and the settings' debug flag does not carry over.
    EXPECT_EQ(c, (EngineConfig{.gspro_addr = "192.168.1.20:921",
                               .device = " R10-ABC ",
                               .tee_distance = 2.5f,
                               .send_without_ball_speed = false,
                               .debug = false,
                               .demo = false}));
}

TEST(EngineConfig, BlankOrMissingDeviceMeansSearch) {
    DemoEnv env(nullptr);
    for (const std::optional<std::string>& device : {std::optional<std::string>{}, std::optional<std::string>{""},
                                                     std::optional<std::string>{"   "},
                                                     std::optional<std::string>{"\t\n"},
                                                     // no-break, ideographic and line-separator spaces
                                                     std::optional<std::string>{"\u00A0\u3000\u2028"}}) {
        settings::Settings s;
        s.device = device;
        EXPECT_FALSE(s.to_config().device) << device.value_or("<none>");
    }
}

TEST(EngineConfig, DeviceWithTextBesideWhiteSpaceIsKeptUntrimmed) {
    DemoEnv env(nullptr);
    // The byte 0xFF is not valid UTF-8, yet it counts as text and keeps the device.
    for (const std::string device : {"\u00A0R10\u00A0", "\xFF", " x "}) {
        settings::Settings s;
        s.device = device;
        EXPECT_EQ(s.to_config().device, device);
    }
}

TEST(EngineConfig, DemoVariableCountsWhateverItsValue) {
    {
        // Set but empty still turns the demo on; only an unset variable leaves it off.
        DemoEnv env("");
        EXPECT_TRUE(settings::Settings{}.to_config().demo);
    }
    {
        DemoEnv env("range");
        EXPECT_TRUE(settings::Settings{}.to_config().demo);
    }
    DemoEnv env(nullptr);
    EXPECT_FALSE(settings::Settings{}.to_config().demo);
}
