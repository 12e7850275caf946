// The shots page's frame: scope, toolbar, page tabs, filter row, the tiles of the current page,
// picks, the queued edits and the export.
#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/club/club.h"
#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/state/state.h"
#include "core/ui/explorer/chart.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/host/host.h"
#include "core/ui/kit/kit.h"
#include "imgui_internal.h"

namespace kestrin::ui::explorer {

using kit::tooltip;
namespace {

using kit::pt;

constexpr ImU32 AMBER = kit::rgb(242, 179, 61);


float snap32(float v) { return std::round(v * 32.0f) / 32.0f; }

// A saved change of the settings is logged when it cannot be written; the page goes on with it.
void save_saved(page::PageContext& context) {
    if (auto r = context.saved.save(); !r) log::info(fmt::format("Could not save the settings: {}", r.error()));
}

// Whether an event changes what a scope holds: a recorded shot, a changed shot or a result.
bool changes_shots(const events::Event& e) {
    if (const auto* recorded = std::get_if<events::ShotRecorded>(&e)) return !recorded->test;
    return std::holds_alternative<events::ShotChanged>(e) || std::holds_alternative<events::SimResult>(e);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings changed from the page

void toggle_gspro_results(page::PageContext& context, bool current) {
    context.saved.gspro_results = !current;
    context.settings.gspro_results = !current;
    save_saved(context);
}

void save_explorer(page::PageContext& context, const std::vector<settings::ExplorerPage>& pages) {
    context.saved.explorer.pages = pages;
    context.settings.explorer.pages = pages;
    save_saved(context);
}

// ---------------------------------------------------------------------------------------------
// The page

// What the page keeps between frames besides the explorer state.
struct ShotsPage::Session {
    // The session as last copied, and what it was copied for.
    std::shared_ptr<const Scope> scope;
    std::optional<std::pair<size_t, uint64_t>> copied_for;
    uint64_t copied_at_generation = 0;
    // Shots recorded or changed and simulator results arrive on the bus; each moves the
    // generation on, so both scopes see a stored result at once.
    channel::Receiver<events::Event> events = events::subscribe();
    uint64_t generation = 0;
    int last_frame = -2;          // the toolkit's frame count when the page was last drawn
    bool showed_all_time = false;  // the previous frame showed "All time"
    bool wanted_all_time = false;  // the previous frame wanted the loader's scope
    bool trim_next = false;        // the next frame has the memory let go of given back
    const Scope* trimmed_after = nullptr;  // the whole load after which memory was last given back
    // The list the export dialog exports, kept while it is open.
    std::shared_ptr<const ShotList> export_list;
    // An export whose save dialog is open: the shots and layout it writes once answered.
    struct SaveAsked {
        platform::PendingDialog dialog;
        std::vector<history::ShotRecord> shots;
        history::ExportFormat format = history::ExportFormat::KestrinConnect;
    };
    std::optional<SaveAsked> save_asked;
    ExplorerState own_state;  // used when the page context brings none
};

ShotsPage::ShotsPage(std::shared_ptr<platform::SaveChooser> saver, const clock::Clock* clock,
                     HistoryLoader::Source history)
    : saver_(std::move(saver)), clock_(clock), history_(std::move(history)), session_(std::make_unique<Session>()) {}

ShotsPage::~ShotsPage() = default;

std::string ShotsPage::label() const { return std::string(i18n::tr("SHOTS")); }

HistoryLoader& ShotsPage::loader() {
    if (!loader_) throw std::logic_error("the loader starts with the first frame");
    return *loader_;
}

void ShotsPage::ui(page::PageContext& context) {
    ExplorerState& state = context.explorer ? *context.explorer : session_->own_state;
    if (!loader_) loader_ = std::make_unique<HistoryLoader>(state.summary_cache, history_);
    frame(context, state);
}

void ShotsPage::frame(page::PageContext& context, ExplorerState& state) {
    Session& s = *session_;
    const float z = kit::scale();
    const clock::Instant now = clock_->now();

    // ----- 1. session, events and the fresh shot
    const int frame_no = ImGui::GetFrameCount();
    if (s.last_frame != frame_no - 1) s.showed_all_time = false;  // the page was away
    s.last_frame = frame_no;
    while (auto e = s.events.try_recv())
        if (changes_shots(*e)) ++s.generation;
    if (auto failure = loader_->take_failure()) status = i18n::fill(i18n::tr("Saving failed: {e}"), "{e}", *failure);
    if (s.save_asked) {
        if (auto answer = s.save_asked->dialog.take()) {
            std::string result = export_to(s.save_asked->shots, s.save_asked->format, *answer);
            status = result.empty() ? std::nullopt : std::optional<std::string>(std::move(result));
            s.save_asked.reset();
        }
    }
    if (std::exchange(s.trim_next, false)) loader_->trim();

    size_t session_count = 0;
    uint64_t session_revision = 0;
    std::optional<ShotKey> newest;
    {
        auto st = state::lock();
        session_count = st->session.size();
        session_revision = st->session_revision;
        if (!st->session.empty()) newest = ShotKey::of(st->session.back());
    }
    if (!s.scope || s.copied_for != std::pair{session_count, session_revision} || s.copied_at_generation != s.generation) {
        auto [shots, revision] = state::session_shots();
        s.copied_for = std::pair{shots.size(), revision};
        s.copied_at_generation = s.generation;
        s.scope = make_scope(std::move(shots), *state.summary_cache);
    }
    track_fresh(state, newest, now);

    // ----- 2. the working copy of the pages
    std::vector<settings::ExplorerPage> pages = context.saved.explorer.pages;
    bool pages_changed = false;
    const bool metric = context.saved.metric, meters = context.saved.meters, gspro = context.saved.gspro_results;

    // ----- 3. first row
    const ImVec2 row1 = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float row1_cy = row1.y + pt(15);
    ImGui::SetCursorScreenPos(ImVec2(row1.x, row1_cy - ImGui::GetFrameHeight() / 2));
    const std::string this_session =
        i18n::fill(i18n::tr("This session ({n})"), "{n}", std::to_string(s.scope->shots->size()));
    if (ImGui::RadioButton(this_session.c_str(), scope == 0)) scope = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton(std::string(i18n::tr("All time")).c_str(), scope == 1)) scope = 1;
    ImGui::SameLine(0, 0);
    const float tabs_left = ImGui::GetCursorScreenPos().x + pt(18);

    // Shots in scope.
    std::shared_ptr<const Scope> in_scope = s.scope;
    const bool want_all_time = scope == 1 || !state.selected.empty();
    // Entering "All time" reads the history again.
    if (scope == 1 && !s.showed_all_time) ++s.generation;
    const LoadKey load_key{session_count, session_revision, s.generation};
    if (want_all_time) loader_->want(load_key);
    std::shared_ptr<const Scope> all_time = loader_->latest();
    state.shown.loading = scope == 1 && loader_->latest_key() != load_key;
    // Reading and flying a long history leaves what its slices used free but held: once the whole
    // load is shown, the next frame gives it back.
    if (all_time && all_time->complete && all_time.get() != s.trimmed_after) {
        s.trimmed_after = all_time.get();
        s.trim_next = true;
    }
    if (scope == 1) {
        // Until the first load arrives the page keeps showing what it showed.
        in_scope = all_time ? all_time : state.shown.scope ? state.shown.scope : s.scope;
        // Meanwhile it shows an older list (or only the session's shots): no screenshot of it.
        if (loader_->busy()) host::drawing_unfinished();
    }
    s.showed_all_time = scope == 1;
    state.shown.unreadable = scope == 1 && in_scope->unreadable;
    const auto& scope_shots = *in_scope->shots;

    // The toolbar's widths: its buttons are laid out from the row's right end.
    // EXPORT CSV is 150 points, or wider where a translation needs it ("CSV EXPORTIEREN").
    const float export_w = std::max(text_points(i18n::tr("EXPORT CSV"), 19, kit::Face::cond) + 36, 150.0f);
    const float customize_w = std::max(std::max(text_points(i18n::tr("CUSTOMIZE"), 19, kit::Face::cond),
                                                text_points(i18n::tr("DONE"), 19, kit::Face::cond)) + 36,
                                       110.0f);
    const float cancel_w = std::max(text_points(i18n::tr("CANCEL"), 19, kit::Face::cond) + 36, 110.0f);
    const float toolbar_left =
        row1.x + width - pt(export_w + 8 + customize_w) - (state.editing ? pt(8 + cancel_w) : 0.0f);

    // Page tabs, and the page action applied right after them. They keep left of the toolbar,
    // which keeps its clicks; what does not fit is reached through their menu.
    state.current_page = clamp_page(state.current_page, pages.size());
    const float tabs_right = std::max(toolbar_left - pt(8), tabs_left);
    ImGui::SetCursorScreenPos(ImVec2(tabs_left, row1.y));
    ImGui::PushClipRect(ImVec2(tabs_left, row1.y), ImVec2(tabs_right, row1.y + pt(30)), true);
    const auto page_action = page_tabs(pages, state.current_page, state.editing, tabs_right - tabs_left);
    const float tabs_end = ImGui::GetItemRectMax().x;
    ImGui::PopClipRect();
    if (page_action) pages_changed |= apply_page_action(pages, *page_action, state.current_page, state.remove_pending);
    pages_changed |= confirm_page_removal(pages, state.current_page, state.remove_pending);

    // Toolbar, right to left.
    kit::RightToLeft tools{row1.x + width, pt(8)};
    {
        const float w = export_w;
        const float left = tools.take(pt(w));
        // One file dialog at a time: while one is open (this export's or another page's) the
        // button waits.
        const bool asking = platform::dialog_open();
        if (kit::button(ImVec2(left, row1.y), ImVec2(left + pt(w), row1.y + pt(30)), i18n::tr("EXPORT CSV"), 0, false,
                        !scope_shots.empty() && !asking,
                        asking ? i18n::tr("A file dialog is open") : i18n::tr("No shots to export")))
            state.export_open = true;
    }
    {
        const float w = customize_w;
        const float left = tools.take(pt(w));
        const std::string_view caption = state.editing ? i18n::tr("DONE") : i18n::tr("CUSTOMIZE");
        if (kit::button(ImVec2(left, row1.y), ImVec2(left + pt(w), row1.y + pt(30)), caption, 0, state.editing, true, "")) {
            state.editing = !state.editing;
            if (state.editing) state.pages_before_edit = std::pair{pages, state.current_page};
            else state.pages_before_edit.reset();
        }
    }
    if (state.editing) {
        const float w = cancel_w;
        const float left = tools.take(pt(w));
        if (kit::button(ImVec2(left, row1.y), ImVec2(left + pt(w), row1.y + pt(30)), i18n::tr("CANCEL"), 0, false, true,
                        "")) {
            state.editing = false;
            if (state.pages_before_edit) {
                auto [before, index] = std::move(*state.pages_before_edit);
                if (before != pages) {
                    pages = std::move(before);
                    pages_changed = true;
                }
                state.current_page = pages.empty() ? 0 : std::min(index, pages.size() - 1);
                state.pages_before_edit.reset();
            }
        }
    }
    if (status && !status->empty()) {
        // Between the tabs and the buttons; shortened there, and whole as a tooltip.
        ImFont* f = kit::font(kit::Face::body, 12);
        const auto measure = [&](std::string_view t) { return kit::text_size(f, pt(12), t).x; };
        const FittedStatus fitted = fit_status(*status, tabs_end + pt(12), tools.right, measure);
        const float text_h = kit::text_size(f, pt(12), *status).y;
        ImGui::GetWindowDrawList()->AddText(f, pt(12), ImVec2(fitted.left, row1_cy - text_h / 2), kit::DIM_TEXT,
                                            fitted.text.data(), fitted.text.data() + fitted.text.size());
        if (fitted.cut && ImGui::IsWindowHovered() &&
            ImGui::IsMouseHoveringRect(ImVec2(fitted.left, row1.y), ImVec2(tools.right, row1.y + pt(30))))
            tooltip(*status);
    }
    ImGui::SetCursorScreenPos(row1);
    ImGui::Dummy(ImVec2(width, pt(30)));
    ImGui::SetCursorScreenPos(ImVec2(row1.x, row1.y + pt(30 + 6)));

    // ----- 4.–7. clubs, selection clean-up, the shots shown and their summaries
    const auto& clubs = in_scope->clubs;
    if (state.cleaned_for != in_scope->shots.get()) {
        clean_selection(state.selected, state.show_only_selected, scope_shots);
        state.cleaned_for = in_scope->shots.get();
    }
    if (state.selected.empty()) state.show_only_selected = false;
    {
        auto& shown = state.shown;
        const bool same = shown.list && shown.scope == in_scope && shown.hidden == state.hidden_clubs &&
                          shown.hide_excluded == state.hide_excluded && shown.show_only == state.show_only_selected &&
                          (!state.show_only_selected || shown.selected == state.selected) && shown.gspro_results == gspro;
        if (!same) {
            const auto indices = shown_indices(scope_shots, state.hidden_clubs, state.hide_excluded,
                                               state.show_only_selected, state.selected);
            shown.list = make_list(in_scope, indices, gspro);
            shown.scope = in_scope;
            shown.hidden = state.hidden_clubs;
            shown.hide_excluded = state.hide_excluded;
            shown.show_only = state.show_only_selected;
            shown.selected = state.show_only_selected ? state.selected : std::set<ShotKey>{};
            shown.gspro_results = gspro;
        }
    }
    const std::shared_ptr<const ShotList> list = state.shown.list;
    if (state.export_open) s.export_list = list;

    // ----- 8.–9. filter row
    const std::vector<std::string>* choices = all_time ? &all_time->club_choices : nullptr;
    std::optional<history::ShotChange> action;
    bool gspro_clicked = false;
    {
        const ImVec2 row2 = ImGui::GetCursorScreenPos();
        const float cy = row2.y + pt(13);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        float x = row2.x;
        const auto at = [&](float h) { ImGui::SetCursorScreenPos(ImVec2(x, cy - h / 2)); };
        const auto advance = [&] { x = ImGui::GetItemRectMax().x + pt(6); };
        {
            const std::string_view filter = i18n::tr("Filter");
            ImFont* f = kit::font(kit::Face::body, 13);
            const ImVec2 e = kit::text_size(f, pt(13), filter);
            dl->AddText(f, pt(13), ImVec2(x, cy - e.y / 2), kit::LABEL_TEXT, filter.data(), filter.data() + filter.size());
            x += e.x + pt(2) + pt(6);
        }

        const std::string selected_label =
            i18n::fill(i18n::tr("{n} selected"), "{n}", std::to_string(state.selected.size()));
        float selection_w = 0;
        if (!state.selected.empty())
            for (std::string_view t : {std::string_view(selected_label), i18n::tr("Show only these"), i18n::tr("Correct club"),
                                       i18n::tr("Exclude"), i18n::tr("Clear")})
                selection_w += text_points(t, 13) + 20;
        std::vector<float> caption_widths;
        for (const auto& club : clubs) caption_widths.push_back(text_points(chip_caption(club), 12.5f));
        const bool fit = chips_fit(caption_widths, width / z, selection_w, text_points(i18n::tr("Hide excluded"), 12.5f),
                                   text_points(i18n::tr("GSPro results"), 12.5f));
        const auto toggle_club = [&](const std::optional<std::string>& club, bool show) {
            if (show) state.hidden_clubs.erase(club);
            else state.hidden_clubs.insert(club);
        };
        if (fit) {
            for (size_t k = 0; k < clubs.size(); ++k) {
                at(pt(24));
                ImGui::PushID(static_cast<int>(k));
                const bool shown = !state.hidden_clubs.contains(clubs[k]);
                if (filter_chip(chip_caption(clubs[k]), club_color(clubs, clubs[k]), shown)) toggle_club(clubs[k], !shown);
                ImGui::PopID();
                advance();
            }
        } else {
            size_t shown_count = 0;
            for (const auto& club : clubs) shown_count += !state.hidden_clubs.contains(club);
            at(pt(24));
            if (filter_chip(clubs_caption(shown_count, clubs.size()), std::nullopt, shown_count < clubs.size()))
                ImGui::OpenPopup("clubs-menu");
            advance();
            if (ImGui::BeginPopup("clubs-menu")) {
                if (ImGui::Button(std::string(i18n::tr("All")).c_str())) state.hidden_clubs.clear();
                ImGui::SameLine();
                if (ImGui::Button(std::string(i18n::tr("None")).c_str()))
                    for (const auto& club : clubs) state.hidden_clubs.insert(club);
                ImGui::Separator();
                for (size_t k = 0; k < clubs.size(); ++k) {
                    ImGui::PushID(static_cast<int>(k));
                    // A 10 × 18 cell with the club's dot, level with the checkbox beside it.
                    const ImVec2 row = ImGui::GetCursorScreenPos();
                    const ImVec2 cell(row.x, row.y + std::max(ImGui::GetFrameHeight() - pt(18), 0.0f) / 2);
                    ImGui::SetCursorScreenPos(cell);
                    ImGui::Dummy(ImVec2(pt(10), pt(18)));
                    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(cell.x + pt(5), cell.y + pt(9)), pt(4),
                                                                club_color(clubs, clubs[k]));
                    ImGui::SameLine();
                    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row.y));
                    bool shown = !state.hidden_clubs.contains(clubs[k]);
                    if (kit::checkbox_text(club_row_caption(clubs[k]), shown)) toggle_club(clubs[k], shown);
                    ImGui::PopID();
                }
                ImGui::EndPopup();
            }
        }
        at(pt(24));
        if (filter_chip(i18n::tr("Hide excluded"), std::nullopt, state.hide_excluded))
            state.hide_excluded = !state.hide_excluded;
        advance();
        at(pt(24));
        gspro_clicked = filter_chip(i18n::tr("GSPro results"), std::nullopt, gspro);
        if (ImGui::IsItemHovered())
            tooltip(i18n::tr("Carry, total, apex and side as GSPro computed them, where it did; else the estimate (*)"));
        advance();
        // Said on every page, whatever its tiles are: an empty "All time" is no empty history here.
        if (state.shown.unreadable) {
            const std::string_view note = unreadable_text();
            ImFont* f = kit::font(kit::Face::body, 13);
            const ImVec2 e = kit::text_size(f, pt(13), note);
            dl->AddText(f, pt(13), ImVec2(x + pt(6), cy - e.y / 2), kit::TEXT, note.data(), note.data() + note.size());
        }

        // Without a selection nothing here is asked: the scope it was worked out for is let go.
        if (state.selected.empty()) state.derived.scope.reset();
        if (!state.selected.empty()) {
            kit::RightToLeft right{row2.x + width, pt(12)};
            const auto place = [&](std::string_view caption) {
                const float w = text_points(caption, 13) * z;
                const float left = right.take(w);
                ImGui::SetCursorScreenPos(ImVec2(left, cy - ImGui::GetTextLineHeight() / 2));
            };
            place(i18n::tr("Clear"));
            if (text_button(i18n::tr("Clear"), kit::DIM_TEXT)) {
                state.selected.clear();
                state.show_only_selected = false;
            }
            auto& d = state.derived;
            if (d.scope != in_scope || d.selected != state.selected) {
                d.scope = in_scope;
                d.selected = state.selected;
                d.can_exclude = selection_can_exclude(state.selected, scope_shots);
            }
            if (d.can_exclude) {
                place(i18n::tr("Exclude"));
                if (text_button(i18n::tr("Exclude"), AMBER)) action = history::ShotChange{history::ShotChange::Exclude{true}};
                if (ImGui::IsItemHovered())
                    tooltip(i18n::tr("Leave these shots out of the stats and exports (e.g. misreads); they stay listed"));
            } else {
                place(i18n::tr("Count"));
                if (text_button(i18n::tr("Count"), AMBER)) action = history::ShotChange{history::ShotChange::Exclude{false}};
                if (ImGui::IsItemHovered()) tooltip(i18n::tr("Count these shots in the stats and exports again"));
            }
            place(i18n::tr("Correct club"));
            if (text_button(i18n::tr("Correct club"), AMBER)) ImGui::OpenPopup("correct-club");
            if (ImGui::IsItemHovered()) tooltip(i18n::tr("Count these shots for the club they were really hit with"));
            if (ImGui::BeginPopup("correct-club")) {
                if (choices)
                    for (const auto& code : *choices) {
                        kit::push_text_id(code);
                        if (kit::button_text(club::name(code))) {
                            action = history::ShotChange{history::ShotChange::Club{code}};
                            ImGui::CloseCurrentPopup();
                        }
                        ImGui::PopID();
                    }
                ImGui::EndPopup();
            }
            const std::string_view only = state.show_only_selected ? i18n::tr("Show all") : i18n::tr("Show only these");
            place(only);
            if (text_button(only, kit::ICON_BLUE)) state.show_only_selected = !state.show_only_selected;
            {
                ImFont* f = kit::font(kit::Face::body, 13);
                const ImVec2 e = kit::text_size(f, pt(13), selected_label);
                const float left = right.take(e.x);
                dl->AddText(f, pt(13), ImVec2(left, cy - e.y / 2), kit::WHITE, selected_label.data(),
                            selected_label.data() + selected_label.size());
            }
        }
        ImGui::SetCursorScreenPos(row2);
        ImGui::Dummy(ImVec2(width, pt(26)));
        ImGui::SetCursorScreenPos(ImVec2(row2.x, row2.y + pt(26 + 8)));
    }

    // ----- 10. the tiles of the current page
    std::vector<Edit> queue;
    std::optional<ShotKey> picked;
    if (!pages.empty()) {
        const ImVec2 area_min = ImGui::GetCursorScreenPos();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const float left = snap32(area_min.x / z), top = snap32(area_min.y / z);
        const float right = snap32((area_min.x + avail.x) / z), bottom = snap32((area_min.y + avail.y) / z);
        const ImVec2 area(right - left, bottom - top);
        Grid grid = grid_for(area.x, area.y);
        std::vector<settings::Tile> tiles = pages[state.current_page].tiles;
        std::vector<settings::TileSize> sizes;
        for (const auto& t : tiles) sizes.push_back(t.size);
        if (state.editing) sizes.push_back(settings::TileSize::W1H1);
        const auto placements = place_tiles(sizes, grid.columns, grid.rows);
        // Taller than the area: the scroll bar takes its width from the cells.
        const float content_h = used_rows(placements) * (grid.cell_h + GAP) - GAP;
        if (content_h > area.y) {
            const float w = area.x - ImGui::GetStyle().ScrollbarSize / z;
            grid.cell_w = (w - (grid.columns - 1.0f) * GAP) / grid.columns;
        }

        TilesFrame tf;
        tf.grid = grid;
        tf.area = area;
        tf.placements = placements;
        tf.page = state.current_page;
        tf.editing = state.editing;
        tf.view.list = list;
        if (state.fresh) {
            tf.view.fresh = state.fresh->shot;
            tf.view.fresh_age = fresh_age(*state.fresh, now);
        }
        auto& d = state.derived;
        if (d.list != list || d.picked != state.picked) {
            d.list = list;
            d.picked = state.picked;
            d.focus = list->shots.empty() ? nullptr : list->shots.back();
            if (state.picked)
                for (const history::ShotRecord* shot : list->shots)
                    if (state.picked->is(*shot)) {
                        d.focus = shot;
                        break;
                    }
        }
        tf.view.focus = d.focus;
        tf.view.states = &state.tile_states;
        tf.view.selected = &state.selected;
        tf.view.metric = metric;
        tf.view.meters = meters;
        tf.view.gspro_results = gspro;
        tf.view.all_time = scope == 1;
        tf.view.loading = state.shown.loading;
        tf.view.unreadable = state.shown.unreadable;
        tf.view.overlay = false;

        const std::string scroll_id = fmt::format("explorer{}", state.current_page);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::BeginChild(scroll_id.c_str(), ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)), false,
                          ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar();
        draw_tiles(tf, tiles, queue, picked, state.tile_rects);
        ImGui::EndChild();
        // What the tiles of other pages made from their lists goes, and what workers keep for them.
        std::vector<TileKey> drawn;
        for (size_t i = 0; i < tiles.size(); ++i) drawn.push_back(TileKey{state.current_page, i});
        state.tile_states.keep_drawn(drawn);

        // ----- 11. edits and picks
        const EditsApplied applied = apply_edits(pages[state.current_page].tiles, queue);
        pages_changed |= applied.changed;
        if (applied.replay) state.fresh = Fresh{*applied.replay, now};
    } else {
        state.tile_rects.clear();
        state.tile_states.keep_drawn({});
    }
    if (picked) apply_pick(state.selected, state.picked, state.show_only_selected, *picked);

    // ----- 12. after the tiles
    // "All time" no longer wanted: the loader lets go of it now, and the next frame, when this
    // one's references are gone too, gives the memory back.
    if (s.wanted_all_time && !want_all_time) {
        loader_->release();
        s.trim_next = true;
    }
    s.wanted_all_time = want_all_time;
    if (gspro_clicked) toggle_gspro_results(context, gspro);
    if (pages_changed) save_explorer(context, pages);
    if (action && !state.selected.empty())
        loader_->change(std::vector<ShotKey>(state.selected.begin(), state.selected.end()), *action);
    if (state.export_open) {
        std::optional<history::ExportFormat> chosen;
        const auto& exported = s.export_list ? s.export_list : list;
        if (export_dialog(export_rows(exported->shots), chosen)) {
            state.export_open = false;
            if (chosen) {
                std::vector<history::ShotRecord> shots;
                shots.reserve(exported->shots.size());
                for (const history::ShotRecord* shot : exported->shots) shots.push_back(*shot);
                // The layout last chosen is kept in the settings.
                if (context.saved.export_format != *chosen) {
                    context.saved.export_format = *chosen;
                    context.settings.export_format = *chosen;
                    save_saved(context);
                }
                // The dialog is asked off the frame, which goes on drawing while it is open.
                ExportQuestion question = export_question(*chosen, std::time(nullptr));
                Session::SaveAsked asked{{}, std::move(shots), *chosen};
                auto choose = [saver = saver_, q = std::move(question)] { return saver->choose(q.title, q.proposed); };
                if (asked.dialog.ask(std::move(choose))) {
                    s.save_asked = std::move(asked);
                    status = std::string(i18n::tr("Waiting for the save dialog …"));
                } else {
                    status = std::string(i18n::tr("A file dialog is open"));
                }
            }
            s.export_list.reset();
        }
    }
}

}  // namespace kestrin::ui::explorer
