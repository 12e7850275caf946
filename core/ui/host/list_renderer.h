#pragma once
// Draws Dear ImGui draw lists into the framebuffer bound in the current OpenGL 3.3 context, with the
// same pixels as the toolkit's OpenGL 3 back-end, but with no state in the current ImGui context
// (a global the main thread uses): a thread with a GL context of its own draws pictures with it.
// Internal to the host.
#include <memory>

#include "imgui.h"

namespace kestrin::ui::host {

class ListRenderer {
public:
    // Made with the context it draws in current (its vertex array and buffers belong to that
    // context); none when the driver lacks what it needs or its shaders do not compile.
    static std::unique_ptr<ListRenderer> make();
    // With the same context current: deletes what it made there.
    ~ListRenderer();
    ListRenderer(const ListRenderer&) = delete;
    ListRenderer& operator=(const ListRenderer&) = delete;

    // Draws `list` as a frame whose top left is `display_pos` and whose size is `display_size`
    // (ImGui's units), `scale` framebuffer pixels to a unit, blended over what the framebuffer
    // holds. Each command's clip rectangle scissors it; its texture is a GL texture name. Commands
    // with a callback are skipped: the lists drawn here carry none.
    void draw(const ImDrawList& list, ImVec2 display_pos, ImVec2 display_size, ImVec2 scale);

    struct Gl;

private:
    ListRenderer() = default;
    std::unique_ptr<Gl> gl_;
    unsigned program_ = 0, vertex_array_ = 0, vertices_ = 0, indices_ = 0;
    int projection_ = -1, texture_ = -1;
};

}  // namespace kestrin::ui::host
