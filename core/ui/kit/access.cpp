// What widgets report to assistive technology, kept per ImGui context for one frame.
#include <map>

#include "core/ui/kit/kit.h"
#include "imgui_internal.h"

namespace kestrin::ui::kit {
namespace {

struct Reports {
    int frame = -1;  // the frame `building` belongs to
    std::vector<AccessNode> building;
    int done_frame = -1;  // the frame `done` belongs to
    std::vector<AccessNode> done;
};

// One entry per context that reported; a context made later at the same address starts its
// frames from 0 again, which the frame numbers tell apart.
std::map<const ImGuiContext*, Reports>& reports() {
    static auto* all = new std::map<const ImGuiContext*, Reports>();
    return *all;
}

}  // namespace

void report_access(std::string_view role, std::string_view label) {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return;
    Reports& r = reports()[g];
    const int frame = ImGui::GetFrameCount();
    if (r.frame != frame) {
        r.done = std::move(r.building);
        r.done_frame = r.frame;
        r.building.clear();
        r.frame = frame;
    }
    const ImDrawList* dl = ImGui::GetWindowDrawList();
    r.building.push_back({std::string(role), std::string(label), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                          dl->GetClipRectMin(), dl->GetClipRectMax()});
}

std::vector<AccessNode> access_nodes() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return {};
    const auto found = reports().find(g);
    if (found == reports().end()) return {};
    const Reports& r = found->second;
    // Inside a frame the last complete one is the one before.
    const int complete = g->WithinFrameScope ? ImGui::GetFrameCount() - 1 : ImGui::GetFrameCount();
    if (r.frame == complete) return r.building;
    if (r.done_frame == complete) return r.done;
    return {};
}

}  // namespace kestrin::ui::kit
