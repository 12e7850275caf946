#pragma once
// The application shell: start-up of the main window, the application object with its frame
// loop, the shell frame (title bar with the page tabs) and the screenshot automation.
//
// What decides sizes, zoom, saving and automation is pure logic here (tests call it without a
// window); the drawing code in the .cpp files only paints it and sends the toolkit's commands.
#include <array>
#include <chrono>
#include <cmath>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock/clock.h"
#include "core/settings/settings.h"
#include "core/ui/dialog/dialog.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/host/host.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/page/page.h"
#include "core/ui/window/window.h"

namespace kestrin::ui {

inline constexpr std::string_view APP_NAME = "Kestrin Connect";

// ---------------------------------------------------------------------------------------------
// Window geometry (sizes in points; screen pixels are points times the zoom)

struct Size {
    float w = 0;
    float h = 0;
    bool operator==(const Size&) const = default;
};

// The main window's base content size, which is also its aspect ratio.
inline constexpr Size BASE{1000.0f, 470.0f};

// Half away from zero, as the window sizes round.
float round_half_away(float v);

// The scale the shell draws at for a saved one: none (automatic) when the saved scale is none or
// one the interface cannot be drawn at.
std::optional<float> interface_scale(std::optional<float> ui_scale);
// The window's minimum inner size: the base times the interface scale (times 1 when automatic),
// but never more than the room on the screen, when known (150 % on a 1366 × 768 screen).
Size minimum_size(std::optional<float> ui_scale, std::optional<Size> room = std::nullopt);
// Whether a size (whole pixels) is smaller than the minimum (rounded) in either direction.
bool below_minimum(Size current, Size min);

struct InitialSize {
    Size inner;
    Size min;
    bool operator==(const InitialSize&) const = default;
};
// The size the main window opens at, from the saved interface scale and window size:
// scale s alone (1000 s, 470 s); s and (w, h): each at least the scaled base; (w, h) alone: w
// (at least 1000) and w × 470 / 1000 rounded; neither: the base. The minimum is the base times s
// (or 1). A scale the interface cannot use counts as none.
InitialSize initial_size(std::optional<float> ui_scale, std::optional<settings::Pair> window_size);

// The automatic zoom for a content size in screen pixels: min(W / 1000, H / 470), never below
// 1, truncated to two decimals.
float auto_zoom(Size content);
// The zoom to set this frame, none when the current zoom is within 0.01 of the target.
std::optional<float> zoom_change(std::optional<float> ui_scale, Size content, float zoom);

// What the last frame saw of the scale setting.
struct ScaleSeen {
    enum class Kind : uint8_t { NotYet, Automatic, Fixed };
    Kind kind = Kind::NotYet;
    float scale = 0;
    static ScaleSeen of(std::optional<float> s) {
        return s ? ScaleSeen{Kind::Fixed, *s} : ScaleSeen{Kind::Automatic, 0};
    }
    bool operator==(const ScaleSeen&) const = default;
};
// A change of the setting since the last frame; the first frame only records it.
bool scale_changed(const ScaleSeen& seen, std::optional<float> ui_scale);

struct Resize {
    Size size;  // new content size, screen pixels
    Size min;   // new minimum, screen pixels
    bool operator==(const Resize&) const = default;
};
// The window size after the scale setting changed, from the current size and zoom (screen
// pixels) and the room on screen (none: unlimited), which the size and the minimum never exceed.
Resize resize_for_scale(std::optional<float> ui_scale, Size current, float zoom, std::optional<Size> room);
// "Interface size 120 %: window 1000×470 → 1200×564 (screen room 1920×1080)".
std::string resize_log_line(std::optional<float> ui_scale, Size current, Size next, std::optional<Size> room);

// Saves the window size once it has differed from the saved one for a whole second, so a
// continuous drag saves about once per second and a size that returns in time is not saved. A
// size below the window's minimum is never saved.
struct SizeSaver {
    std::optional<clock::Instant> differs_since;
    // The size to save now (rounded), or none.
    std::optional<settings::Pair> step(Size current, Size min, const std::optional<settings::Pair>& saved,
                                       clock::Instant now);
};

// ---------------------------------------------------------------------------------------------
// Screenshot automation

// Capture commands are sent 3.5 s after start, in the first frame from then on that follows two
// others and, like them, shows no result a worker is still making (host::drawing_unfinished): a
// table shown for the first time fits its columns in its second frame and shows the scroll bar
// they need in its third. A run that
// still has a path 30 s after they were sent (or, when no frame ever sent them, 30 s after they
// were due) ends anyway, so an automated run always ends. The wait counts from the commands, not from start: a slow start-up on a busy
// machine must not eat the time the capture needs.
inline constexpr auto SCREENSHOT_AFTER = std::chrono::milliseconds(3500);
inline constexpr auto SCREENSHOT_DEADLINE = std::chrono::seconds(30);
inline constexpr int SCREENSHOT_SETTLED_FRAMES = 3;  // finished frames in a row, the captured one last

struct Screenshots {
    std::optional<std::filesystem::path> main_path;     // PELLIMOR_SCREENSHOT
    std::optional<std::filesystem::path> overlay_path;  // PELLIMOR_SCREENSHOT_OVERLAY
    clock::Instant started{};
    bool requested = false;
    clock::Instant requested_at{};  // when the capture commands were sent
    bool closing = false;           // the close command was given
    int finished_in_a_row = 0;      // frames up to this one without an unfinished result

    // What this frame must do.
    struct Step {
        bool focus = false;            // keep the main window focused while waiting
        bool capture_main = false;     // send the main window a capture command
        bool capture_overlay = false;  // send the status overlay window a capture command
        bool close = false;            // everything is written (or dropped): close the main window
        std::vector<std::string> log;  // lines to log
        bool operator==(const Step&) const = default;
    };
    // Set at creation when either variable was set: the run is automated and ends by itself.
    bool automated_run = false;
    bool automated() const { return automated_run; }
    // One frame of the main window. `overlay_on` is the saved status overlay spot; an overlay
    // capture with no overlay window to take it is dropped with a log line. `unfinished`: this
    // frame shows a result a worker is still making, so the captures wait for later frames.
    Step step(clock::Instant now, bool overlay_on, bool overlay_window, bool unfinished = false);
    // After this frame's captures were written: true once, when the commands were sent and
    // every path is used up or dropped, so the main window closes.
    bool finished();
    // Every frame, also while no window is shown: past the deadline the pending paths are given
    // up with a log line and the run ends (true).
    bool past_deadline(clock::Instant now, std::vector<std::string>& log);
};

// Straight-alpha RGBA from premultiplied: alpha 1 to 254 is divided out (rounded, at most 255).
host::Image unpremultiply(host::Image image);
// Encodes by the path's extension (png, jpg/jpeg, bmp, tga) and writes the file. Errors:
// "bad image size", "unsupported file extension: {ext}", or the encoder's or system's text.
std::expected<void, std::string> write_image(const std::filesystem::path& path, const host::Image& image);
// Writes the window's captures of this frame: the main viewport's to `main_path`, any other
// to `overlay_path`, each path used up before writing; logs "Screenshot saved: {}" or
// "Screenshot failed ({}): {}".
void save_screenshots(std::optional<std::filesystem::path>& main_path,
                      std::optional<std::filesystem::path>& overlay_path, std::vector<host::Screenshot> shots);

// ---------------------------------------------------------------------------------------------
// Pages

using PageList = std::vector<std::unique_ptr<page::Page>>;

// The core page ids in tab order.
inline constexpr std::array<std::string_view, 6> CORE_ORDER = {"play", "shots", "log", "overlay", "help", "settings"};

// Every core page followed by its sections, sections in their given order. A section goes after
// the core page its `after` names, after "overlay" when it names none, and after "overlay" with
// a log line when it names no core page. Core pages not built (yet) are skipped: a section then
// follows the nearest earlier core page that is there.
PageList place_sections(PageList core, PageList sections, const std::function<void(std::string_view)>& log);

// The working copy at start: when it holds no launcher, the first (best) launcher found is
// taken into it; the saved copy keeps none, so the settings page shows it as an unsaved change.
void take_found_launcher(settings::Settings& working, const std::vector<std::filesystem::path>& found);

// The start page: the first page whose id equals PELLIMOR_PAGE, else 0.
size_t start_page(const PageList& pages, const char* wanted);

// ---------------------------------------------------------------------------------------------
// Title bar

// Tab placement in points, right to left from the bar's right edge less 18: each text of width
// w ends at R, its clickable area spans 6 points beyond it on both sides, and R moves on by
// w + 28. `notice_right` is where the update notice ends (R after the last tab, plus 8).
struct TabPlace {
    std::string text;  // the label, or label, space and badge
    float text_left = 0;
    float text_right = 0;
    float area_left = 0;
    float area_right = 0;
};
struct TabRow {
    std::vector<TabPlace> tabs;  // in page order
    float next_right = 0;        // R after the leftmost tab
};
// Where 28 points between the texts would take the leftmost area past `left_limit` (the wordmark's
// end: German labels in a narrow window), the gaps narrow, to 12 at the least.
TabRow layout_tabs(const std::vector<std::pair<std::string, std::optional<std::string>>>& labels, float bar_right,
                   const std::function<float(std::string_view)>& measure, float left_limit = -INFINITY);

// ---------------------------------------------------------------------------------------------
// The application object

class App final : public host::App {
public:
    // The desktop window layer of this run, when create_app installed it: first, so it goes last.
    mac::Installation window_layer;
    LinkSender link;              // the engine's link channel
    settings::Settings saved;     // what the settings file holds
    settings::Settings settings;  // the working copy
    PageList pages;
    size_t current = 0;
    Screenshots screenshots;
    ScaleSeen scale_seen;
    SizeSaver size_saver;
    Size grown_from;  // the size last found below the minimum and grown from, so it is asked once
    Size shrunk_from;  // the size last found larger than the room and brought into it, likewise
    Size min_applied;  // the minimum last given to the window
    enum class AspectLock : uint8_t { Unknown, Locked, Released };
    AspectLock aspect_lock = AspectLock::Unknown;
    const clock::Clock* clock = &clock::system();
    // The shots page's state that outlives its frames (selection, filters, edit mode, …).
    explorer::ExplorerState explorer;

    // The registered overlay kinds, copied once at creation.
    std::vector<overlay::extension::KindRef> overlay_kinds;

    // Overlay windows: what only their drivers (core/ui/overlay) read and write, and `moving`,
    // which the pages also set.
    std::optional<overlay::Moving> moving;  // the window being moved by hand
    // Position and size each overlay window was first declared with; never changed or removed.
    std::map<OverlayWindow, std::pair<overlay::Vec2, overlay::Vec2>> overlay_rects;
    overlay::Placed placed;                      // rect placed last at each position this frame
    std::map<OverlayWindow, bool> passthrough;  // the pass-through state last sent to each window
    std::optional<overlay::Rect> status_rect;   // the status overlay this frame; none when hidden
    overlay::Vec2 status_size;                  // its content size as its window last measured it
    std::optional<overlay::Vec2> monitor_size;  // the last monitor size reported (points)
    bool no_window_visible = false;             // no window of the application is visible
    // A drop reported by the content of the window being moved; its driver stores it.
    std::optional<std::pair<OverlayWindow, overlay::Vec2>> dropped;
    // Tile overlay windows, all of them together: their newest and fresh shot and their lists.
    overlay::TileFeed tile_feed;
    // Tile overlay bodies, in the windows and in the overlay page's preview: the flights of the
    // shots they show and their tiles' interface state (by tile key).
    std::shared_ptr<explorer::FlightStore> summary_cache = std::make_shared<explorer::FlightStore>();
    explorer::TileStates tile_state;
    // The overlay windows declared this frame; each window's content runs from its entry.
    std::vector<overlay::Declared> overlay_frame;

    void logic(host::Host& host) override;
    void ui(host::Window& window) override;
    std::array<float, 4> clear_color() const override { return {0, 0, 0, 0}; }

    // The shell and the current page, inside the current ImGui window.
    void draw_shell();
    void draw_page();
};

// Builds the application object: style, settings copies, pages, start page, automation.
std::unique_ptr<App> create_app(host::Host& host, LinkSender link, settings::Settings loaded, PageList sections);

// The room the main window's content can take: the monitor's work area, when known.
std::optional<Size> window_room(host::Host& host);

// The monitor's size in the main window's points; none while unknown.
std::optional<overlay::Vec2> monitor_size(host::Host& host);
// True when some window of the application is neither minimized nor hidden.
bool any_window_visible(host::Host& host);

// The window options of the main window for the loaded settings; an icon that does not decode
// leaves the window without one.
host::WindowOptions main_window_options(const settings::Settings& loaded, std::span<const unsigned char> icon_png = {});

// The pages other parts add to the window, built from the settings the start-up loaded.
using SectionsFor = std::function<PageList(const settings::Settings& loaded)>;

// Main-window start-up: the single-instance rule (another instance: log line, native message,
// success), settings (read once, here: `sections` and the window get that one record, so each
// problem with the file is logged and set aside once), the sections (none without the function),
// language, notifications, engine, update check, then the frame loop until the window closes.
// Fails with the toolkit's reason when the window cannot open.
std::expected<void, std::string> run_with_sections(const SectionsFor& sections, dialog::Dialogs& dialogs,
                                                   std::span<const unsigned char> icon_png);

}  // namespace kestrin::ui
