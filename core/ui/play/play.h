#pragma once
// The play page: the dashboard at the range. It keeps no state of its own; every frame it copies
// the last shot, the simulator's player data, both connection states and the battery from the
// global state under one hold of its lock and draws that copy. Its two actions — a test shot sent
// three seconds after the click, and starting GSPro through its launcher — run on short-lived
// threads of their own.
//
// What the page shows is decided by the pure functions of the view-model below (texts, tones,
// enabled states), tested without a window; the drawing code only paints their answers. All
// texts come back already translated with i18n::tr, all figures through num.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock/clock.h"
#include "core/engine/engine.h"
#include "core/history/record.h"
#include "core/launcher/launcher.h"
#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/page/page.h"
#include "imgui.h"

namespace kestrin::ui {

// ---------------------------------------------------------------------------------------------
// Snapshot

// What the page shows, copied from the global state under one hold of its lock.
struct PlaySnapshot {
    std::optional<state::LastShot> last_shot;
    std::optional<std::string> player_club;  // as the simulator last reported it
    std::optional<std::string> handed;
    uint8_t r10_code = 0;  // 0 not found or lost, 1 connected but not armed, 2 ready
    std::string r10_status;
    uint8_t gspro_code = 0;  // 0 not connected, 1 connected
    std::string gspro_status;
    uint32_t delivered_count = 0;
    std::optional<uint8_t> battery;  // percent

    bool link_up() const { return gspro_code == 1; }
};

// Copies the page's fields from the global state (one lock, texts copied).
PlaySnapshot play_snapshot();

// ---------------------------------------------------------------------------------------------
// Value texts

// A status tone: the red, amber and green of the application.
enum class Tone : uint8_t { red, amber, green };

// The text a missing value shows: "–".
inline constexpr std::string_view NO_VALUE = ABSENT;

// A signed value with one decimal and a word for its side (`directed`): "0.0" without a word,
// above 0 "{v} {positive}", below 0 "{−v} {negative}"; not finite "–".
std::string side_text(std::string_view positive, std::string_view negative, double v);

// Speeds: stored in mph, shown in km/h when the settings' `metric` is on.
struct SpeedUnit {
    std::string_view unit;  // "km/h" or "mph", untranslated
    double factor = 1;      // from mph
    bool operator==(const SpeedUnit&) const = default;
};
SpeedUnit speed_unit(bool metric);

// history::smash_factor with two decimals, only when there is one.
std::optional<std::string> smash_text(double ball_speed, double club_speed);

// One tile of a value row: its label, and its value when there is one.
struct ValueTile {
    std::string label;
    std::optional<std::string> value;
    bool operator==(const ValueTile&) const = default;
};
using TileRow = std::array<ValueTile, 6>;

// The BALL row: speed, VLA, HLA, total spin, spin axis, side spin; values only with a shot.
TileRow ball_tiles(const std::optional<state::LastShot>& shot, bool metric);
// The CLUB row: club speed, attack angle, path, face to target, face to path, smash factor;
// values only when the shot carries club values.
TileRow club_tiles(const std::optional<state::LastShot>& shot, bool metric);

// The simulator's player club as its display name, or "–".
std::string club_tile_text(const std::optional<std::string>& code);
// "LEFT" for exactly "LH", "RIGHT" for any other reported text, "–" when none was reported.
std::string hand_text(const std::optional<std::string>& handed);

// ---------------------------------------------------------------------------------------------
// LAST SHOT box

// Whole seconds from `taken` to `now`, 0 when `taken` lies ahead.
int64_t shot_age_seconds(clock::Instant taken, clock::Instant now);
// "{n} s ago" under a minute, else "{n} min ago" with whole minutes.
std::string age_text(int64_t seconds);
// "{n} sent" with the count of shots delivered since the start.
std::string sent_text(uint32_t count);

// The misread reason's name: "spin", "launch angle", "start direction", "spin axis", "smash
// factor" (translated).
std::string_view misread_reason_text(history::Misread reason);

struct DeliveryLine {
    std::string text;
    Tone dot = Tone::green;
    bool operator==(const DeliveryLine&) const = default;
};
// Not delivered: "NOT delivered to GSPro" (amber, whatever the misread reason); delivered with a
// misread reason: "Misread? ({r})" (amber); else "delivered to GSPro" (green).
DeliveryLine delivery_line(bool delivered, std::optional<history::Misread> misread);

// ---------------------------------------------------------------------------------------------
// TEMPO box

// "{b/d:.1} : 1"; none without a tempo or when the ratio has no finite value.
std::optional<std::string> tempo_text(const std::optional<Tempo>& tempo);
// "{b:.2} s ↑ · {d:.2} s ↓", only with a tempo value shown.
std::optional<std::string> tempo_detail(const std::optional<Tempo>& tempo);

// ---------------------------------------------------------------------------------------------
// STATUS box

struct Readiness {
    Tone tone = Tone::red;
    std::string text;
    bool operator==(const Readiness&) const = default;
};
// Code 0: "NO R10" red; link down: "NO GSPRO" amber; code 2: "READY" green; else "NOT READY"
// amber. The status overlay shows the same.
Readiness readiness(uint8_t r10_code, bool link_up);
// The tone's colour: (239,91,91), (242,179,61), (61,220,106).
ImU32 tone_colour(Tone tone);
// The readiness text's size in points: 24 when it is longer than 8 bytes, else 38.
float readiness_points(std::string_view text);
// The launch-monitor lamp: 0 red, 1 amber, 2 green (any other code amber).
Tone r10_lamp(uint8_t r10_code);
// The simulator lamp: green while the link is up, else amber.
Tone gspro_lamp(bool link_up);
// "R10: {}\nGSPro: {}" with the translated detail of both status texts.
std::string status_hover(std::string_view r10_status, std::string_view gspro_status);

// ---------------------------------------------------------------------------------------------
// Battery gauge

// The charge's tone: red below 16 %, amber below 36 %, else green.
Tone battery_tone(uint8_t level);
// The charge's width in points: 20 × min(level, 100) / 100, at least 1.
float battery_fill(uint8_t level);
// "{level} %".
std::string battery_text(uint8_t level);

// ---------------------------------------------------------------------------------------------
// Arrangement button

// The arrangement's display name: its stored name, "Standard" translated; past the end the
// translation of "Standard".
std::string arrangement_name(const settings::Settings& settings, uint64_t index);
// The button's text "Overlay: {name}", only when two or more arrangements are saved.
std::optional<std::string> arrangement_button(const settings::Settings& saved);

// ---------------------------------------------------------------------------------------------
// Actions: test shot and GSPro start

struct ActionState {
    bool enabled = false;
    std::string tooltip;  // shown while disabled
    bool operator==(const ActionState&) const = default;
};
// TEST SHOT: enabled while the simulator link is up; else "Connect to GSPro first".
ActionState test_shot_action(bool link_up);
// START GSPRO: enabled when a launcher is known and the link is down; else "GSPro is already
// connected" (link up) or "No GSPro launcher selected (Settings)".
ActionState start_gspro_action(bool launcher_known, bool link_up);

// The launcher to start: the saved record's, else the working copy's (which also holds a
// launcher found at start-up and never saved); none when neither has one.
std::optional<std::filesystem::path> launcher_to_start(const settings::Settings& saved,
                                                       const settings::Settings& working);

// The wait between the click and the test shot, so the user can bring GSPro to the front.
inline constexpr auto TEST_SHOT_DELAY = std::chrono::seconds(3);

// A made-up shot: ball and club values (the engine's generated test shot).
using MadeUpShot = engine::TestShot;
using ShotMaker = std::function<MadeUpShot()>;
// Hands a finished test shot on (to the link channel); a shot nobody receives is dropped there.
using ShotSink = std::function<void(const MadeUpShot& shot)>;

// "Test shot: {speed:.1} mph, VLA {:.1}°, HLA {:.1}°, spin {:.0}".
std::string test_shot_log_line(const GsBall& ball);

// The body of the test-shot thread: sleeps TEST_SHOT_DELAY on `clk` (the full time, whatever
// wakes it), takes a shot from `make`, logs it and hands it to `sink`. Returns without a shot
// when the thread's group stops first (the program ends).
void run_test_shot(const clock::Clock& clk, const ShotMaker& make, const ShotSink& sink);

// The link message of a test shot: its ball and club values, no tempo, the test flag set.
LinkMessage test_shot_message(const MadeUpShot& shot);

// The test-shot thread's body: run_test_shot onto the link channel; a send that finds the
// simulator link ended is dropped silently.
void test_shot_thread(LinkSender link, const ShotMaker& make, const clock::Clock& clk = clock::system());

// The click on TEST SHOT: logs "Test shot in 3 s – switch to the GSPro window now …" and starts
// the test-shot thread ("test-shot", in the calling thread's group) with a clone of `link`. A thread that cannot be created stops
// the program ("failed to spawn thread").
void start_test_shot(const LinkSender& link, ShotMaker make);

// The GSPro start: when GSPro already answers on `address` (or runs), logs "GSPro is already
// running – not starting it again."; otherwise logs "Starting GSPro: {path}" and starts the
// launcher folder through launcher::launch (an absolute path to an existing application folder,
// started without a shell), logging "GSPro launcher opened – click »Play« there." or "Could not
// start GSPro: {error}".
void start_gspro(const std::filesystem::path& launcher_path, const std::string& address,
                 launcher::System& system = launcher::platform_system());

// The click on START GSPRO: start_gspro on the thread "start-gspro" with copies of both values. A
// thread that cannot be created stops the program ("failed to spawn thread").
void spawn_start_gspro(std::filesystem::path launcher_path, std::string address);

// ---------------------------------------------------------------------------------------------
// Drawing (main thread, inside the current ImGui window; sizes in points times the interface
// scale)

// A rectangle in pixels.
struct Area {
    ImVec2 min, max;
};

// A section heading: the text in "cond" 15 with 1.5 points between letters, dim; the label's
// rectangle.
Area section_heading(std::string_view text);
// One row of six value tiles across the available width, 80 points tall.
void value_tiles(const TileRow& tiles);
// The battery symbol with "{level} %": its right edge at `right`, its vertical centre at
// `centre_y` (pixels).
void battery_gauge(ImDrawList* dl, uint8_t level, float right, float centre_y);

// What the page is drawn with beyond the two settings copies.
struct PlayInputs {
    const LinkSender* link = nullptr;  // sending end of the link channel; none: no test shot
    ShotMaker make_test_shot;          // the made-up shot of a test shot
};
// The whole page body: both value rows, the simulator's player, the actions, the last shot, the
// tempo and the status. An arrangement chosen here is applied to both settings copies and saved.
void draw_play_page(page::PageContext& context, const PlayInputs& inputs);

// The first page of the main window. Holds nothing but where its test shots come from.
class PlayPage final : public page::Page {
public:
    explicit PlayPage(ShotMaker make_test_shot) : make_test_shot_(std::move(make_test_shot)) {}
    std::string id() const override { return "play"; }
    std::string label() const override { return std::string(i18n::tr("PLAY")); }
    void ui(page::PageContext& context) override {
        draw_play_page(context, PlayInputs{&context.link, make_test_shot_});
    }

private:
    ShotMaker make_test_shot_;
};

}  // namespace kestrin::ui
