#pragma once
// What the overlay tests share: a font whose every character is half its size wide, and a desk
// that records what the drivers declare instead of opening windows.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ui/overlay/overlay.h"

namespace kestrin::ui::overlay::test {

// Every character (not byte) half the font size wide.
inline Measure fixed_measure() {
    return [](kit::Face, float points, std::string_view text) {
        float chars = 0;
        for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
        return chars * points * 0.5f;
    };
}

// The desktop and the global state as a test sets them; what the drivers ask for is recorded.
class FakeDesk final : public Desk {
public:
    std::optional<Vec2> monitor{Vec2{1440, 900}};
    float zoom_factor = 1;
    std::optional<Rect> room{Rect{{0, 25}, {1440, 875}}};
    gspro_log::Scene where = gspro_log::Scene::Unknown;
    state::OverlaySnapshot snapshot;
    std::vector<history::ShotRecord> session;
    std::optional<std::string> club;

    std::vector<Declared> declared;                     // this frame's windows
    std::vector<std::pair<std::string, bool>> commands;  // pass-through commands, in order

    std::optional<Vec2> monitor_size() override { return monitor; }
    float zoom() override { return zoom_factor; }
    std::optional<Rect> screen_room() override { return room; }
    gspro_log::Scene scene() override { return where; }
    state::OverlaySnapshot overlay_snapshot() override { return snapshot; }
    std::pair<std::vector<history::ShotRecord>, std::optional<std::string>> session_and_club() override {
        return {session, club};
    }
    const Measure& measure() override { return measure_; }
    void declare(Declared window) override { declared.push_back(std::move(window)); }
    void set_passthrough(const std::string& viewport, bool on) override { commands.emplace_back(viewport, on); }

    const Declared* find(const std::string& viewport) const {
        for (const auto& d : declared)
            if (d.viewport == viewport) return &d;
        return nullptr;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& d : declared) out.push_back(d.title);
        return out;
    }

private:
    Measure measure_ = fixed_measure();
};

}  // namespace kestrin::ui::overlay::test
