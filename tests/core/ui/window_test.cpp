/*
 * Tests the window layer in two parts: first its pure decisions on levels, screens and frames,
 * then the installed layer working on a desktop held in memory. In the second part a test edits
 * the desktop, calls the layer by window title, and reads back what the layer did to the same
 * desktop through FakePlatform. The layer keeps state between calls, such as the simulator's last
 * place and the window list of the present frame, so the order of calls within a test matters.
 * Windows are registered after the platform is installed, and the layer is uninstalled before the
 * desktop goes away.
 */
#include "core/ui/window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace kestrin::ui::mac;

namespace {

// A desktop held in memory: screens, the front application, other programs' windows and the
// state our windows were given.
struct Desktop {
    // The first screen serves as the primary one, the last choice when neither the simulator nor
    // the main window names a screen.
    std::vector<Screen> screens;
    std::optional<FrontApp> front;
    // Listed front to back, the opposite direction to stack below. The two are independent:
    // changing one does not change the other, so a test sets both where both matter.
    std::vector<OnScreenWindow> others;
    std::optional<Point> mouse;
    std::map<WindowId, Rect> frames;
    std::map<WindowId, int> levels;
    std::map<WindowId, double> alphas;
    std::map<WindowId, unsigned> collections;
    std::map<WindowId, bool> passthrough;
    std::map<WindowId, Point> min_sizes;
    std::map<WindowId, std::optional<Point>> aspects;
    // The third value is the title bar's height, so content on a screen starts at least 30 below
    // the top of its visible area.
    Extents extents{0, 0, 30, 0};
    // Stacking order of our windows (by id) and the others (by number), bottom to top.
    std::vector<std::int64_t> stack;
    // Records frame, front, above and collect calls in order. Levels and alphas leave no entry
    // here, so tests check those in their own maps or through repaints.
    std::vector<std::string> calls;
    int repaints = 0;
    // Counts reads of the window list, to show that the overlays of one frame share a single read.
    int list_reads = 0;

    // Removes the window before adding it, so that each id stands in the stack once and its
    // position is unambiguous.
    void raise(std::int64_t w) {
        std::erase(stack, w);
        stack.push_back(w);
    }
};

class FakePlatform final : public Platform {
public:
    // Holds the desktop by reference, so the test and the layer see the same state; the desktop
    // must outlive the installed platform.
    explicit FakePlatform(Desktop& d) : d_(d) {}
    std::vector<Screen> screens() override { return d_.screens; }
    std::optional<FrontApp> front_app() override { return d_.front; }
    std::vector<OnScreenWindow> on_screen_windows() override {
        ++d_.list_reads;
        return d_.others;
    }
    std::optional<Point> mouse_location() override { return d_.mouse; }
    std::optional<Rect> content_frame(WindowId id) override {
        auto it = d_.frames.find(id);
        return it == d_.frames.end() ? std::nullopt : std::optional(it->second);
    }
    Extents frame_extents(WindowId) override { return d_.extents; }
    // The desktop keeps whole pixels, as X11 does.
    void set_content_frame(WindowId id, Rect r) override {
        // lround takes halves away from zero, so 472.5 is stored as 473. The stored frame can
        // therefore differ from the requested one by up to half a pixel in each value.
        const auto whole = [](double v) { return static_cast<double>(std::lround(v)); };
        d_.frames[id] = Rect{whole(r.x), whole(r.y), whole(r.w), whole(r.h)};
        d_.calls.push_back("frame " + std::to_string(id));
    }
    void set_min_content_size(WindowId id, double w, double h) override { d_.min_sizes[id] = {w, h}; }
    void set_aspect(WindowId id, std::optional<Point> a) override { d_.aspects[id] = a; }
    // Reading a level also creates its entry, at 0, in the map. The thread test relies on this: an
    // empty map there means that no level was even asked for.
    int level(WindowId id) override { return d_.levels[id]; }
    void set_level(WindowId id, int l) override { d_.levels[id] = l; }
    // A window whose alpha was never set counts as fully visible, and asking does not create an
    // entry.
    double alpha(WindowId id) override { return d_.alphas.contains(id) ? d_.alphas[id] : 1.0; }
    void set_alpha(WindowId id, double a) override { d_.alphas[id] = a; }
    void order_front(WindowId id) override {
        d_.raise(static_cast<std::int64_t>(id));
        d_.calls.push_back("front " + std::to_string(id));
    }
    void order_above(WindowId id, std::int64_t other) override {
        // The window is taken out before the other one is looked up, since erasing moves the
        // entries and would leave an earlier iterator invalid. If the other is not in the stack,
        // the window goes on top.
        std::erase(d_.stack, static_cast<std::int64_t>(id));
        auto at = std::ranges::find(d_.stack, other);
        d_.stack.insert(at == d_.stack.end() ? at : at + 1, static_cast<std::int64_t>(id));
        d_.calls.push_back("above " + std::to_string(id) + " " + std::to_string(other));
    }
    bool stacked_above(WindowId id, std::int64_t other) override {
        auto ours = std::ranges::find(d_.stack, static_cast<std::int64_t>(id));
        auto theirs = std::ranges::find(d_.stack, other);
        // A later position in the stack is higher. If either window is missing there is no order
        // to report, and the answer is false.
        return ours != d_.stack.end() && theirs != d_.stack.end() && ours > theirs;
    }
    unsigned collection(WindowId id) override { return d_.collections[id]; }
    void set_collection(WindowId id, unsigned b) override {
        d_.collections[id] = b;
        d_.calls.push_back("collect " + std::to_string(id));
    }
    void set_mouse_passthrough(WindowId id, bool on) override { d_.passthrough[id] = on; }
    void request_repaint() override { ++d_.repaints; }

private:
    Desktop& d_;
};

// The left screen loses 32 points at its top and the right one 40 at its bottom. The right one
// also starts at x = 1920, so a mix-up of desktop and screen coordinates shows in the results.
const Screen LEFT{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}};
const Screen RIGHT{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}};

// The owner name is in mixed case here while the front application is given as gspro.exe, so the
// simulator has to be recognised whatever the case.
OnScreenWindow gspro(double x, double y, std::int64_t n = 77) { return {"GSPro.exe", Point{x, y}, n}; }
OnScreenWindow other(double x, double y, std::int64_t n = 5) { return {"firefox", Point{x, y}, n}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure decisions

TEST(WindowLevels, StateFromFrontApplicationAndWindowList) {
    struct Case {
        const char* name;
        bool pinned;
        std::optional<FrontApp> front;
        std::vector<OnScreenWindow> windows;
        std::optional<Point> main_centre;
        bool main_found;
        int want;
    };
    // The expected states are 1 for overlays floating above everything, 2 for another program in
    // front, and 0 for our own program in front.
    const FrontApp own{true, "kestrin"}, sim{false, "gspro.exe"}, browser{false, "firefox"};
    // Rows with two screens depend on which window comes first on the simulator's screen, not
    // first overall. With firefox at x = 2500 and the simulator at x = 500, firefox lies on the
    // right screen, the simulator is still first on the left one, and the state is 1.
    const Case cases[] = {
        {"simulator in front", false, sim, {gspro(500, 500)}, Point{500, 500}, true, 1},
        {"pinned whatever is in front", true, browser, {other(500, 500)}, Point{500, 500}, true, 1},
        {"other app, simulator still visible below", false, browser, {other(500, 500), gspro(500, 500)}, {}, true, 2},
        {"other app, no window on screen", false, browser, {}, {}, true, 2},
        {"other app on another screen, simulator top on its screen", false, browser,
         {other(2500, 500), gspro(500, 500)}, {}, true, 1},
        {"own app in front on the simulator's screen", false, own, {gspro(500, 500)}, Point{600, 600}, true, 0},
        {"own app on another screen, simulator top on its screen", false, own, {gspro(500, 500)},
         Point{2500, 500}, true, 1},
        {"own app on another screen, another app covers the simulator", false, own,
         {other(400, 400), gspro(500, 500)}, Point{2500, 500}, true, 0},
        {"own app without a main window", false, own, {gspro(500, 500)}, {}, false, 1},
        {"no front app, simulator first in the list", false, std::nullopt, {gspro(500, 500)}, {}, true, 1},
        {"no front app, simulator window without bounds, first in list", false, std::nullopt,
         {{"gspro", std::nullopt, 3}}, {}, true, 1},
        {"no front app, other window first", false, std::nullopt, {{"xterm", std::nullopt, 3}, {"gspro", std::nullopt, 4}},
         {}, true, 2},
    };
    for (const auto& c : cases) {
        LevelInputs in;
        in.pinned = c.pinned;
        in.front = c.front;
        in.windows = c.windows;
        in.screens = {LEFT, RIGHT};
        in.main_centre = c.main_centre;
        in.main_window_found = c.main_found;
        EXPECT_EQ(decide_level(in).state, c.want) << c.name;
    }
}

// The decision itself keeps nothing; it hands the simulator's point back and the caller passes it
// in again next time. That is how the overlays stay on the right screen after the simulator's
// window has gone.
TEST(WindowLevels, SimulatorPointOutlivesItsWindow) {
    LevelInputs in;
    in.front = FrontApp{false, "firefox"};
    in.screens = {LEFT, RIGHT};
    in.windows = {other(100, 100), gspro(2500, 700)};
    auto first = decide_level(in);
    ASSERT_TRUE(first.simulator_point);
    EXPECT_EQ(*first.simulator_point, (Point{2500, 700}));

    // The simulator's window is gone; its screen is still where the overlays belong.
    in.windows = {other(2400, 600)};
    in.simulator_point = first.simulator_point;
    auto second = decide_level(in);
    EXPECT_EQ(second.simulator_point, first.simulator_point);
    EXPECT_EQ(second.state, 2);

    // Only the first simulator entry counts, even without bounds.
    in.windows = {{"gspro", std::nullopt, 1}, gspro(10, 10)};
    EXPECT_EQ(decide_level(in).simulator_point, first.simulator_point);
}

// State 1 asks for the front whether or not the state changed. The normal level asks for a place
// above the simulator only on a change, so windows the user has since rearranged are not restacked
// on each pass. In state 2 with no simulator window, alpha 0 hides the overlay.
TEST(WindowLevels, TargetForEachState) {
    struct Case {
        int state;
        bool changed;
        std::optional<std::int64_t> sim;
        bool visible;
        LevelTarget want;
    };
    const Case cases[] = {
        {1, false, std::nullopt, false, {LEVEL_FLOATING, 1, Order::front, 0}},
        {1, true, 9, true, {LEVEL_FLOATING, 1, Order::front, 0}},
        {2, true, 9, true, {LEVEL_NORMAL, 1, Order::above_simulator, 9}},
        {0, true, 9, false, {LEVEL_NORMAL, 1, Order::above_simulator, 9}},
        {2, true, std::nullopt, true, {LEVEL_NORMAL, 0, Order::none, 0}},
        {2, false, 9, true, {LEVEL_NORMAL, 1, Order::none, 0}},
        {2, false, std::nullopt, false, {LEVEL_NORMAL, 0, Order::none, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(level_target(c.state, c.changed, c.sim, c.visible), c.want) << c.state << c.changed;
}

// The target asks for the front, yet the first check is false: the order alone is no reason to
// touch a window. Only a changed state, a different level or a different alpha is.
TEST(WindowLevels, UnchangedWindowsAreSkipped) {
    LevelTarget t{LEVEL_FLOATING, 1, Order::front, 0};
    EXPECT_FALSE(needs_apply(false, LEVEL_FLOATING, 1.0, t));
    EXPECT_TRUE(needs_apply(true, LEVEL_FLOATING, 1.0, t));
    EXPECT_TRUE(needs_apply(false, LEVEL_NORMAL, 1.0, t));
    EXPECT_TRUE(needs_apply(false, LEVEL_FLOATING, 0.5, t));
}

// Neighbouring screens share an edge, so each edge must belong to one side only. A point is on a
// screen when left <= x < right and top < y <= bottom; x = 4480 is 1920 + 2560, just outside the
// right screen.
TEST(WindowGeometry, ScreenIndexEdges) {
    const std::vector<Screen> s{LEFT, RIGHT};
    struct Case {
        Point p;
        std::optional<std::size_t> want;
    };
    const Case cases[] = {
        {{0, 1080}, 0},          // left and bottom edges belong
        {{1919.5, 500}, 0},
        {{1920, 500}, 1},        // right edge of the first screen is the second's left edge
        {{100, 0}, std::nullopt},  // the top edge does not belong
        {{4480, 10}, std::nullopt},
        {{-1, 10}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(screen_index_at(s, c.p), c.want) << c.p.x << "," << c.p.y;
}

TEST(WindowGeometry, AppScreenPrefersSimulatorThenMainWindowThenPrimary) {
    const std::vector<Screen> s{LEFT, RIGHT};
    EXPECT_EQ(app_screen_index(s, Point{2000, 10}, 0), 1u);
    // The point is on neither screen, so the main window's index decides. In the last check an
    // index is given but there are no screens, and the index must not be returned.
    EXPECT_EQ(app_screen_index(s, Point{9000, 10}, 1), 1u);
    EXPECT_EQ(app_screen_index(s, std::nullopt, std::nullopt), 0u);
    EXPECT_EQ(app_screen_index({}, Point{1, 1}, 0), std::nullopt);
}

// A room holds four edges relative to its screen, not a size: the left screen's bottom is 32 +
// 1048 = 1080. The room for content is a size with the decorations taken off: 1920 - 1 - 1 = 1918
// by 1048 - 30 - 4 = 1014.
TEST(WindowGeometry, RoomAndContentRoom) {
    EXPECT_EQ(room_of(LEFT), (Room{0, 32, 1920, 1080}));
    EXPECT_EQ(room_of(RIGHT), (Room{0, 0, 2560, 1400}));
    EXPECT_EQ(content_room_of(LEFT, {1, 1, 30, 4}), (Point{1918, 1014}));
}

// Added up, the differences are 0.2 + 0.2 + 0.1 = 0.5 and 0.25 + 0.25 = 0.5, which do not count as
// a move, and 0.3 + 0.3 = 0.6, which does, although no single value changed by half a point.
TEST(WindowGeometry, FrameMovesOnlyBeyondHalfAPoint) {
    Rect a{10, 10, 100, 100};
    EXPECT_FALSE(frame_moved(a, {10.2, 10.2, 100.1, 100}));
    EXPECT_FALSE(frame_moved(a, {10.25, 10.25, 100, 100}));
    EXPECT_TRUE(frame_moved(a, {10.3, 10.3, 100, 100}));
}

TEST(WindowGeometry, FitKeepsTopEdgeAndStaysOnScreen) {
    const Extents deco{2, 2, 30, 2};
    const Rect visible{0, 32, 1920, 1048};
    struct Case {
        const char* name;
        Rect content;
        double w, h;
        Rect want;
    };
    // The visible area ends at 1080 and the decorations take 2 below, so content 600 high can
    // start no lower than 478. When both edges cannot be kept, the top and left ones win, which
    // keeps the title bar within reach: 32 + 30 = 62 for the top.
    const Case cases[] = {
        {"grows downwards from the same top", {100, 100, 1000, 470}, 1200, 564, {100, 100, 1200, 564}},
        {"pushed up from the bottom", {100, 600, 1000, 470}, 1000, 600, {100, 1080 - 2 - 600, 1000, 600}},
        {"too tall: top wins", {100, 100, 1000, 470}, 1000, 2000, {100, 32 + 30, 1000, 2000}},
        {"pushed left from the right", {1500, 100, 1000, 470}, 1000, 470, {1920 - 2 - 1000, 100, 1000, 470}},
        {"too wide: left wins", {100, 100, 1000, 470}, 3000, 470, {2, 100, 3000, 470}},
    };
    for (const auto& c : cases) EXPECT_EQ(fit_content(c.content, deco, c.w, c.h, visible), c.want) << c.name;
    // Without a visible area there is nothing to keep the window inside, so only its size changes.
    EXPECT_EQ(fit_content({5000, 5000, 10, 10}, deco, 20, 20, std::nullopt), (Rect{5000, 5000, 20, 20}));
}

// ---------------------------------------------------------------------------------------------
// The layer over a desktop double

class WindowLayer : public ::testing::Test {
protected:
    // The platform has to be installed before the windows are added. Only the main window starts
    // with a frame; the overlays have none until the layer places them.
    void SetUp() override {
        desk.screens = {LEFT, RIGHT};
        install(std::make_unique<FakePlatform>(desk));
        add_window(MAIN, std::string(MAIN_TITLE));
        add_window(STATUS, "Kestrin Overlay");
        add_window(TILE, "Kestrin Tile Overlay 0");
        desk.frames[MAIN] = {100, 100, 1000, 470};
    }
    // Ends the layer while desk still exists, since the platform refers to it, and leaves nothing
    // registered for the next test.
    void TearDown() override { uninstall(); }

    static constexpr WindowId MAIN = 1, STATUS = 2, TILE = 3;
    Desktop desk;
};

TEST_F(WindowLayer, OverlaysFollowTheSimulator) {
    desk.others = {gspro(500, 500)};
    desk.front = FrontApp{false, "gspro.exe"};
    follow_simulator("Kestrin Overlay", false);
    EXPECT_EQ(desk.levels[STATUS], LEVEL_FLOATING);
    EXPECT_EQ(desk.levels[TILE], LEVEL_FLOATING);
    EXPECT_EQ(desk.collections[STATUS], OVERLAY_COLLECTION);
    EXPECT_EQ(desk.collections[TILE], 0u);  // only the caller's window
    EXPECT_EQ(desk.levels[MAIN], 0);
    // Two overlays changed in this pass, but one repaint covers them both.
    EXPECT_EQ(desk.repaints, 1);

    // Another application comes to the front: normal level, just above the simulator.
    desk.calls.clear();
    desk.front = FrontApp{false, "firefox"};
    // The simulator is second in the list and so lies below firefox. Its number, 77, is what the
    // overlays are ordered above, and it returns in the expected calls.
    desk.others = {other(600, 600), gspro(500, 500, 77)};
    follow_simulator("Kestrin Overlay", false);
    EXPECT_EQ(desk.levels[STATUS], LEVEL_NORMAL);
    EXPECT_EQ(desk.alphas[STATUS], 1.0);
    EXPECT_EQ(desk.calls, (std::vector<std::string>{"above 2 77", "above 3 77"}));

    // The simulator's window leaves the screen: the overlays hide.
    desk.front = FrontApp{false, "thunderbird"};
    // The state stays at 2; only the simulator's number is gone. The overlays must still be
    // updated, because their alpha goes from 1 to 0.
    desk.others = {other(600, 600)};
    follow_simulator("Kestrin Overlay", false);
    EXPECT_EQ(desk.alphas[STATUS], 0.0);
    EXPECT_EQ(desk.alphas[TILE], 0.0);

    // Nothing changes: no window is touched.
    desk.calls.clear();
    int repaints = desk.repaints;
    update_levels(false);
    EXPECT_TRUE(desk.calls.empty());
    EXPECT_EQ(desk.repaints, repaints);

    // Dragging an overlay pins it above everything.
    follow_simulator("Kestrin Overlay", true);
    EXPECT_EQ(desk.levels[STATUS], LEVEL_FLOATING);
    EXPECT_EQ(desk.alphas[STATUS], 1.0);
}

TEST_F(WindowLayer, FloatingOverlaysAreRaisedAgainWhenTheSimulatorCoversThem) {
    // The simulator starts on top, above both overlays. Raising them in turn, 2 and then 3, puts
    // them over it and keeps their order among themselves.
    desk.stack = {5, MAIN, STATUS, TILE, 77};
    desk.others = {gspro(500, 500, 77), other(600, 600)};
    desk.front = FrontApp{false, "gspro.exe"};
    follow_simulator("Kestrin Overlay", false);
    EXPECT_EQ(desk.stack, (std::vector<std::int64_t>{5, MAIN, 77, STATUS, TILE}));

    // Nothing came over them: nothing is touched.
    desk.calls.clear();
    int repaints = desk.repaints;
    follow_simulator("Kestrin Overlay", false);
    EXPECT_TRUE(desk.calls.empty());
    EXPECT_EQ(desk.repaints, repaints);

    // The simulator goes full screen in focus and its window manager puts it on top: the next
    // pass, with the same state, raises each overlay again.
    desk.raise(77);
    follow_simulator("Kestrin Overlay", false);
    EXPECT_EQ(desk.calls, (std::vector<std::string>{"front 2", "front 3"}));
    EXPECT_EQ(desk.stack, (std::vector<std::int64_t>{5, MAIN, 77, STATUS, TILE}));
    EXPECT_GT(desk.repaints, repaints);

    // The same while an overlay is dragged.
    desk.calls.clear();
    desk.raise(77);
    follow_simulator("Kestrin Overlay", true);
    EXPECT_EQ(desk.calls, (std::vector<std::string>{"front 2", "front 3"}));
}

TEST_F(WindowLayer, AFrameReadsTheWindowListOnceAndTheNextSeesWhatChanged) {
    desk.others = {gspro(500, 500)};
    desk.front = FrontApp{false, "gspro.exe"};
    // Both overlays ask within one frame. The first call reads the list and sets both windows, and
    // the second must do without another read.
    for (const char* title : {"Kestrin Overlay", "Kestrin Tile Overlay 0"}) follow_simulator(title, false);
    EXPECT_EQ(desk.list_reads, 1);
    EXPECT_EQ(desk.levels[STATUS], LEVEL_FLOATING);
    EXPECT_EQ(desk.levels[TILE], LEVEL_FLOATING);

    // The simulator's window leaves while another program comes to the front: the first overlay
    // of the next frame reads the desktop again and both overlays hide.
    desk.front = FrontApp{false, "firefox"};
    desk.others = {other(600, 600)};
    // No call in this test marks the start of a frame; the title that asked first simply asks
    // again. The tile has not asked yet in this frame, but is hidden by the same pass.
    follow_simulator("Kestrin Overlay", false);
    EXPECT_EQ(desk.list_reads, 2);
    EXPECT_EQ(desk.alphas[STATUS], 0.0);
    EXPECT_EQ(desk.alphas[TILE], 0.0);
}

TEST_F(WindowLayer, FramesAreRelativeToTheAppScreen) {
    // The simulator runs on the right screen: overlays are placed there.
    desk.others = {gspro(2500, 700)};
    desk.front = FrontApp{false, "gspro.exe"};
    // This pass lets the layer learn the simulator's point, (2500, 700), which makes the right
    // screen the one that frames are measured from: 10 becomes 1920 + 10 = 1930.
    update_levels(true);
    set_window_frame("Kestrin Overlay", 10, 20, 300, 100);
    EXPECT_EQ(desk.frames[STATUS], (Rect{1930, 20, 300, 100}));
    desk.calls.clear();
    // The added fifths of a point end at the same whole pixels, 1930 and 20, so nothing is sent.
    set_window_frame("Kestrin Overlay", 10.2f, 20.2f, 300, 100);
    EXPECT_TRUE(desk.calls.empty());
    set_window_frame("No such window", 0, 0, 1, 1);
    EXPECT_TRUE(desk.calls.empty());

    EXPECT_EQ(screen_room(), (Room{0, 0, 2560, 1400}));
    desk.mouse = Point{2000, 300};
    // The pointer is converted the other way, from the desktop to the screen: 2000 - 1920 = 80.
    EXPECT_EQ(mouse_position(), (Point{80, 300}));
}

TEST_F(WindowLayer, AFrameIsSentOnceInWholePixels) {
    // Frames the overlays ask for with fractions (anchors at a half, scales of 0.75 and 1.25):
    // each is sent once, and asking again for the same frame sends nothing; a frame a whole
    // pixel away is sent.
    struct Case {
        const char* name;
        float x, y, w, h;
        Rect stored;
    };
    // In the first row the stored frame is off by 0.25 in x and by 0.5 in y and width. Compared
    // directly with the request, that would look like a move and be sent again every frame.
    const Case cases[] = {
        {"status at the right, 125 %", 1598.75f, 472.5f, 307.5f, 95.0f, {1599, 473, 308, 95}},
        {"top at 75 %", 807.625f, 14, 304.5f, 57.75f, {808, 14, 305, 58}},
        {"placed by hand", 123.4567f, 876.5432f, 364, 274, {123, 877, 364, 274}},
        {"whole pixels", 14, 14, 304, 100, {14, 14, 304, 100}},
    };
    for (const auto& c : cases) {
        // Without an entry the platform reports no frame for the overlay, so each row begins with
        // a window that has not been placed.
        desk.frames.erase(STATUS);
        const std::uint64_t before = frames_sent();
        for (int i = 0; i < 3; ++i) set_window_frame("Kestrin Overlay", c.x, c.y, c.w, c.h);
        EXPECT_EQ(frames_sent() - before, 1u) << c.name;
        EXPECT_EQ(desk.frames[STATUS], c.stored) << c.name;
        set_window_frame("Kestrin Overlay", c.x + 1, c.y, c.w, c.h);
        EXPECT_EQ(frames_sent() - before, 2u) << c.name;
    }
}

TEST_F(WindowLayer, MainWindowSizing) {
    EXPECT_EQ(content_room(MAIN_TITLE), (Point{1920, 1048 - 30}));
    EXPECT_FALSE(content_room("Missing"));

    // A height of 2000 does not fit, so the top edge is held at 32 + 30 = 62 and the window runs
    // past the bottom. The last two numbers are the smallest content size, not the wanted one.
    ASSERT_TRUE(fit_main_window(MAIN_TITLE, 1200, 2000, 1000, 470));
    EXPECT_EQ(desk.min_sizes[MAIN], (Point{1000, 470}));
    EXPECT_EQ(desk.frames[MAIN], (Rect{100, 62, 1200, 2000}));
    EXPECT_FALSE(fit_main_window("Missing", 1, 1, 1, 1));

    ASSERT_TRUE(set_aspect_lock(MAIN_TITLE, Point{1000, 470}));
    EXPECT_EQ(desk.aspects[MAIN], (Point{1000, 470}));
    // An empty ratio is passed on to the platform to lift the lock; it does not mean that the lock
    // stays as it was.
    ASSERT_TRUE(set_aspect_lock(MAIN_TITLE, std::nullopt));
    EXPECT_EQ(desk.aspects[MAIN], std::nullopt);
}

// The result follows the order in which the windows were added. The main window and the unrelated
// title are left out.
TEST_F(WindowLayer, OverlayWindowsByTitlePrefix) {
    add_window(9, "Kestrin Connect Overlay gapping");
    add_window(10, "Something else");
    EXPECT_EQ(overlay_windows(), (std::vector<WindowId>{STATUS, TILE, 9}));
    remove_window(TILE);
    EXPECT_EQ(overlay_windows(), (std::vector<WindowId>{STATUS, 9}));
    set_mouse_passthrough(STATUS, true);
    EXPECT_TRUE(desk.passthrough[STATUS]);
}

TEST_F(WindowLayer, DoesNothingOffItsThread) {
    // Starts with a value, so that finding it empty afterwards proves the call answered with
    // nothing rather than leaving it alone.
    std::optional<Room> room{Room{}};
    std::thread([&] {
        room = screen_room();
        follow_simulator("Kestrin Overlay", true);
        EXPECT_FALSE(fit_main_window(MAIN_TITLE, 1, 1, 1, 1));
    }).join();
    EXPECT_EQ(room, std::nullopt);
    EXPECT_TRUE(desk.levels.empty());
    EXPECT_TRUE(desk.calls.empty());
}
