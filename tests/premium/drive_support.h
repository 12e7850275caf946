#pragma once
// What the training drive tests share: their fixture, and the hub's load held back.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include "core/history/history.h"
#include "core/i18n/i18n.h"
#include "core/json/json.h"
#include "core/settings/settings.h"
#include "core/thread/thread.h"
#include "premium/hub/hub.h"
#include "premium/text/german.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

namespace kestrin::test_support {

// Settings with one explorer page holding one bag tile (3 × 2 unless `size` says) over all shots,
// saved as the window reads them: in `language`, at `scale` (none: automatic) and `window` size.
inline settings::Settings one_bag_page(i18n::Language language, std::optional<float> scale, settings::Pair window,
                                       settings::TileSize size = settings::TileSize::W3H2) {
    settings::Settings loaded;
    loaded.ui_scale = scale;
    loaded.window_size = window;
    loaded.language = language;
    settings::Tile t;
    t.kind = "bag";
    t.size = size;
    t.extra["period"] = json::Value::string("all");
    loaded.explorer.pages = {settings::ExplorerPage{"Bag", {t}}};
    EXPECT_TRUE(loaded.save());
    return loaded;
}

// A virtual display, a temporary HOME named after the test, and a group of the test's own for the
// workers, stopped at the end as the program's end stops them; the German texts are registered once
// per process, as the program's start-up does.
class PremiumDrive : public ::testing::Test {
protected:
    // A 1920 × 1080 screen unless `screen` names another ("1366x768x24").
    explicit PremiumDrive(std::string_view home_prefix, const std::string& screen = "1920x1080x24")
        : display(screen), home{home_prefix} {}
    void SetUp() override {
        ASSERT_TRUE(display.running()) << "Xvfb could not be started";
        static const bool german = (i18n::register_provider("de", premium::translate_de), true);
        (void)german;
    }
    void TearDown() override {
        EXPECT_TRUE(workers.stop().empty());
        i18n::set(i18n::Language("en"));
    }

    VirtualDisplay display;
    TempHome home;
    thread::Group workers;
};

// The hub's load as its driver does it (the history read, then the load), on a thread of the
// test's group and held back until the test calls the returned release: frames drawn meanwhile see
// a hub that has not loaded the saved history yet. A stop before the release ends it unloaded.
inline std::function<void()> hold_hub_load(thread::Group& workers, const premium::hub::Hub& hub) {
    struct Hold {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool released = false;
    };
    const auto hold = std::make_shared<Hold>();
    workers.spawn("held-back-load", [hold, loading = hub](std::stop_token stop) {
        {
            std::unique_lock lock(hold->mutex);
            if (!hold->changed.wait(lock, stop, [&] { return hold->released; })) return;
        }
        std::vector<history::ShotRecord> records = history::load_all();
        loading.with_state([&](premium::hub::HubState& s) { s.load(std::move(records)); });
    });
    return [hold] {
        {
            const std::lock_guard lock(hold->mutex);
            hold->released = true;
        }
        hold->changed.notify_all();
    };
}

}  // namespace kestrin::test_support
