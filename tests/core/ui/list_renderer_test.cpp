// The host's own renderer of draw lists, which a thread with a GL context of its own draws pictures
// with, against the toolkit's OpenGL 3 back-end that draws the windows: the same lists into the same
// framebuffer give the same pixels, under a virtual display's software renderer.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/imgui_impl_opengl3.h"
#include "core/ui/host/list_renderer.h"
#include "imgui.h"
#include "support/headless_ui.h"
#include "support/xvfb.h"

namespace kestrin::ui::host {
namespace {

// Spelled out by value because the GL header that GLFW includes may stop short of framebuffer
// objects.
constexpr GLenum FRAMEBUFFER = 0x8D40;        // GL_FRAMEBUFFER
constexpr GLenum COLOR_ATTACHMENT0 = 0x8CE0;  // GL_COLOR_ATTACHMENT0

// A hidden window's OpenGL 3.3 context, current while the object lives.
struct GlContext {
    // Stays null when GLFW or the context fails, which the test checks before it makes any GL
    // call.
    GLFWwindow* window = nullptr;
    void (*gen_framebuffers)(GLsizei, GLuint*) = nullptr;
    void (*delete_framebuffers)(GLsizei, const GLuint*) = nullptr;
    void (*bind_framebuffer)(GLenum, GLuint) = nullptr;
    void (*framebuffer_texture_2d)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;

    // The order matters: hints apply to the next window created, and glfwGetProcAddress needs a
    // current context. An early return leaves the function pointers null.
    GlContext() {
        if (!glfwInit()) return;
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "renderer", nullptr, nullptr);
        if (!window) return;
        glfwMakeContextCurrent(window);
        gen_framebuffers = reinterpret_cast<decltype(gen_framebuffers)>(glfwGetProcAddress("glGenFramebuffers"));
        delete_framebuffers = reinterpret_cast<decltype(delete_framebuffers)>(glfwGetProcAddress("glDeleteFramebuffers"));
        bind_framebuffer = reinterpret_cast<decltype(bind_framebuffer)>(glfwGetProcAddress("glBindFramebuffer"));
        framebuffer_texture_2d =
            reinterpret_cast<decltype(framebuffer_texture_2d)>(glfwGetProcAddress("glFramebufferTexture2D"));
    }
    // glfwTerminate may be called even when glfwInit failed, so only the window needs a check.
    ~GlContext() {
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }
};

// A draw list as a flight tile's picture holds them: anti-aliased lines thin and thick, textured
// thick lines, filled shapes and text, under two clip rectangles, and enough vertices that the
// list splits them with vertex offsets.
void fill(ImDrawList& dl, ImTextureID font, ImVec2 at) {
    // The reset empties the list for the next case and puts back the shared data's flags, so the
    // flags are set after it.
    dl._ResetForNewFrame();
    dl.Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex | ImDrawListFlags_AntiAliasedFill |
               ImDrawListFlags_AllowVtxOffset;
    // Clip rectangles are in the same absolute coordinates as the vertices, so both shift by the
    // case's top left.
    dl.PushClipRect(ImVec2(at.x + 10, at.y + 8), ImVec2(at.x + 300, at.y + 200));
    dl.PushTextureID(font);
    // Widths cycle through 0.6, 1.5, 2.4, 3.3 and 4.2. The alpha runs from 60 to 249, so
    // overlapping lines blend and a change in drawing order would show. Line ends can pass the
    // clip rectangle.
    for (int i = 0; i < 12000; ++i) {
        const float a = static_cast<float>(i) * 0.0137f;
        const ImVec2 p(at.x + 150 + 140 * std::cos(a) * (0.3f + 0.00005f * i), at.y + 100 + 90 * std::sin(1.7f * a));
        const ImVec2 q(p.x + 25 * std::sin(a * 3.1f), p.y + 17 * std::cos(a * 2.3f));
        const ImU32 col = IM_COL32(40 + i % 200, 255 - i % 180, 90 + (i * 7) % 160, 60 + i % 190);
        dl.AddLine(p, q, col, 0.6f + static_cast<float>(i % 5) * 0.9f);
    }
    dl.AddConvexPolyFilled(std::vector<ImVec2>{{at.x + 20, at.y + 20}, {at.x + 90, at.y + 30}, {at.x + 60, at.y + 85}}.data(), 3,
                           IM_COL32(200, 120, 30, 140));
    dl.AddCircleFilled(ImVec2(at.x + 250, at.y + 60), 33.3f, IM_COL32(30, 90, 220, 200));
    // The fractional edges test how each renderer rounds its scissor box. The text starts at 30.3,
    // left of the 40.5 edge, and the red rectangle spans 110 to 190 against 120.25 to 180.5, so
    // both are cut.
    dl.PushClipRect(ImVec2(at.x + 40.5f, at.y + 120.25f), ImVec2(at.x + 220.75f, at.y + 180.5f), true);
    dl.AddText(ImVec2(at.x + 30.3f, at.y + 130.6f), IM_COL32(255, 255, 240, 230), "Carry 231.4 yd · Apex 28 m");
    dl.AddRectFilled(ImVec2(at.x + 60, at.y + 110), ImVec2(at.x + 120, at.y + 190), IM_COL32(250, 20, 20, 90), 6.0f);
    dl.PopClipRect();
    dl.PopTextureID();
    dl.PopClipRect();
}

// Locals are destroyed in reverse, so the renderer goes while its context is alive and the window
// goes before the display.
TEST(ListRenderer, DrawsTheSamePixelsAsTheToolkitsBackEnd) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::HeadlessUi ui;
    GlContext gl;
    ASSERT_NE(gl.window, nullptr) << "no OpenGL 3.3 context";
    ASSERT_TRUE(gl.gen_framebuffers && gl.bind_framebuffer && gl.framebuffer_texture_2d);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    ImGui_ImplOpenGL3_NewFrame();  // makes the back-end's shaders and buffers
    const auto renderer = ListRenderer::make();
    ASSERT_NE(renderer, nullptr);

    int fw = 0, fh = 0;
    const unsigned char* pixels = ui.texture(fw, fh);
    GLuint font = 0;
    glGenTextures(1, &font);
    glBindTexture(GL_TEXTURE_2D, font);
    // The default minifying filter expects mipmaps; with one level only, the texture would be
    // incomplete and would not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, fw, fh, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    const auto font_id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(font));
    // Text drawing expects the atlas's texture to be the one pushed on the list, so fill() must
    // get this same id.
    ui.atlas().SetTexID(font_id);
    ImGui::NewFrame();  // the shared data's white pixel and line textures
    // Declared last of the long-lived objects so that it runs first, even when an assertion
    // returns early: the back-end shuts down while the GL and ImGui contexts still exist.
    struct FrameEnd {
        ~FrameEnd() {
            ImGui::EndFrame();
            ImGui_ImplOpenGL3_Shutdown();
        }
    } frame_end;

    struct Case {
        std::string name;
        ImVec2 at;     // the frame's top left, as a tile's picture begins where the tile does
        ImVec2 scale;  // framebuffer pixels to a unit
        int width, height;
    };
    const std::vector<Case> cases = {
        {"at the origin", {0, 0}, {1, 1}, 320, 210},
        {"from a tile's corner", {338, 100}, {1, 1}, 301, 203},
        {"twice the pixels", {18, 100}, {2, 2}, 620, 410},
        {"uneven scale", {37, 21}, {1.25f, 1.5f}, 397, 311},
    };
    ImDrawList list(ImGui::GetDrawListSharedData());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(list, font_id, c.at);
        // A 16-bit index reaches only 65536 vertices from its base, so a longer list needs a
        // second run, and a renderer that ignored the offset would draw wrong vertices.
        ASSERT_GT(list.VtxBuffer.Size, 65536);
        ASSERT_GT(list.CmdBuffer.back().VtxOffset, 0u) << "the list has one vertex run";
        // The size is in list units, not pixels: 620 by 410 at scale 2 is 310 by 205.
        const ImVec2 size(static_cast<float>(c.width) / c.scale.x, static_cast<float>(c.height) / c.scale.y);
        // Draws the list into a new texture and returns its RGBA bytes, so neither renderer sees
        // the other's pixels.
        const auto draw = [&](bool ours) {
            GLuint texture = 0, framebuffer = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.width, c.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.gen_framebuffers(1, &framebuffer);
            gl.bind_framebuffer(FRAMEBUFFER, framebuffer);
            gl.framebuffer_texture_2d(FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            // glClear obeys the scissor box, so one left on would keep part of the new texture
            // undefined.
            glDisable(GL_SCISSOR_TEST);
            glViewport(0, 0, c.width, c.height);
            // Transparent black lets a nonzero alpha mark a painted pixel later.
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            if (ours) {
                renderer->draw(list, c.at, size, c.scale);
            } else {
                // The back-end takes a whole frame's data, so the one list is wrapped with the
                // same origin, size and scale that the renderer gets directly.
                ImDrawData data;
                ImDrawList* lists[1] = {&list};
                data.Valid = true;
                data.CmdLists = lists;
                data.CmdListsCount = 1;
                data.TotalVtxCount = list.VtxBuffer.Size;
                data.TotalIdxCount = list.IdxBuffer.Size;
                data.DisplayPos = c.at;
                data.DisplaySize = size;
                data.FramebufferScale = c.scale;
                ImGui_ImplOpenGL3_RenderDrawData(&data);
            }
            std::vector<uint8_t> out(static_cast<size_t>(c.width) * c.height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // Rows come bottom first for both renderers, so the comparison needs no flip.
            glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            gl.bind_framebuffer(FRAMEBUFFER, 0);
            gl.delete_framebuffers(1, &framebuffer);
            glDeleteTextures(1, &texture);
            return out;
        };
        const auto theirs = draw(false);
        const auto ours = draw(true);
        size_t differ = 0, painted = 0;
        for (size_t i = 0; i < theirs.size(); i += 4) {
            if (theirs[i + 3] != 0) ++painted;
            if (theirs[i] != ours[i] || theirs[i + 1] != ours[i + 1] || theirs[i + 2] != ours[i + 2] || theirs[i + 3] != ours[i + 3])
                ++differ;
        }
        // Two blank pictures would also be equal, so over a quarter of the pixels must be painted:
        // at 320 by 210, more than 16800 of 67200.
        EXPECT_GT(painted, theirs.size() / 4 / 4) << "the lists drew little";
        // No tolerance is given: one differing channel counts the pixel.
        EXPECT_EQ(differ, 0u) << "pixels that differ";
    }
    glDeleteTextures(1, &font);
}

}  // namespace
}  // namespace kestrin::ui::host
