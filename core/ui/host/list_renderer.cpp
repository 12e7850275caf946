// ImGui draw lists through a shader of our own: the vertex layout of ImDrawVert, an orthographic
// projection of the frame's rectangle, each fragment the vertex colour times the texture's sample,
// blended as the back-end blends, so that a picture drawn here is the picture the back-end draws.
#define GLFW_INCLUDE_GLCOREARB
#define GL_GLEXT_PROTOTYPES  // OpenGL 1.1's own functions; later ones are fetched below
#include "core/ui/host/list_renderer.h"

#include <GLFW/glfw3.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kestrin::ui::host {

// What the renderer needs beyond OpenGL 1.1, fetched from the driver with its context current.
struct ListRenderer::Gl {
    // Each pointer stays null until fetch() fills it. make() gives a renderer this table only
    // after fetch() found every entry, so draw() and the destructor call through it without
    // checks.
    PFNGLCREATESHADERPROC create_shader = nullptr;
    PFNGLSHADERSOURCEPROC shader_source = nullptr;
    PFNGLCOMPILESHADERPROC compile_shader = nullptr;
    PFNGLGETSHADERIVPROC get_shader = nullptr;
    PFNGLDELETESHADERPROC delete_shader = nullptr;
    PFNGLCREATEPROGRAMPROC create_program = nullptr;
    PFNGLATTACHSHADERPROC attach_shader = nullptr;
    PFNGLDETACHSHADERPROC detach_shader = nullptr;
    PFNGLLINKPROGRAMPROC link_program = nullptr;
    PFNGLGETPROGRAMIVPROC get_program = nullptr;
    PFNGLDELETEPROGRAMPROC delete_program = nullptr;
    PFNGLUSEPROGRAMPROC use_program = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC uniform_location = nullptr;
    PFNGLUNIFORM1IPROC uniform_1i = nullptr;
    PFNGLUNIFORMMATRIX4FVPROC uniform_matrix_4fv = nullptr;
    PFNGLGENVERTEXARRAYSPROC gen_vertex_arrays = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC delete_vertex_arrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC bind_vertex_array = nullptr;
    PFNGLGENBUFFERSPROC gen_buffers = nullptr;
    PFNGLDELETEBUFFERSPROC delete_buffers = nullptr;
    PFNGLBINDBUFFERPROC bind_buffer = nullptr;
    PFNGLBUFFERDATAPROC buffer_data = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC enable_attribute = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC attribute_pointer = nullptr;
    PFNGLBLENDEQUATIONPROC blend_equation = nullptr;
    PFNGLBLENDFUNCSEPARATEPROC blend_func_separate = nullptr;
    PFNGLACTIVETEXTUREPROC active_texture = nullptr;
    PFNGLBINDSAMPLERPROC bind_sampler = nullptr;
    PFNGLDRAWELEMENTSBASEVERTEXPROC draw_elements_base_vertex = nullptr;

    // Looks up every entry even after one is missing; a single null leaves the result false for
    // good.
    bool fetch() {
        bool ok = true;
        const auto get = [&](auto& f, const char* name) {
            // The cast takes its type from the field passed in, so the compiler cannot tell when a
            // field is paired with the wrong name. A new entry needs its field and its exact GL
            // name matched by hand.
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(glfwGetProcAddress(name));
            ok = ok && f != nullptr;
        };
        get(create_shader, "glCreateShader");
        get(shader_source, "glShaderSource");
        get(compile_shader, "glCompileShader");
        get(get_shader, "glGetShaderiv");
        get(delete_shader, "glDeleteShader");
        get(create_program, "glCreateProgram");
        get(attach_shader, "glAttachShader");
        get(detach_shader, "glDetachShader");
        get(link_program, "glLinkProgram");
        get(get_program, "glGetProgramiv");
        get(delete_program, "glDeleteProgram");
        get(use_program, "glUseProgram");
        get(uniform_location, "glGetUniformLocation");
        get(uniform_1i, "glUniform1i");
        get(uniform_matrix_4fv, "glUniformMatrix4fv");
        get(gen_vertex_arrays, "glGenVertexArrays");
        get(delete_vertex_arrays, "glDeleteVertexArrays");
        get(bind_vertex_array, "glBindVertexArray");
        get(gen_buffers, "glGenBuffers");
        get(delete_buffers, "glDeleteBuffers");
        get(bind_buffer, "glBindBuffer");
        get(buffer_data, "glBufferData");
        get(enable_attribute, "glEnableVertexAttribArray");
        get(attribute_pointer, "glVertexAttribPointer");
        get(blend_equation, "glBlendEquation");
        get(blend_func_separate, "glBlendFuncSeparate");
        get(active_texture, "glActiveTexture");
        get(bind_sampler, "glBindSampler");
        get(draw_elements_base_vertex, "glDrawElementsBaseVertex");
        return ok;
    }
};

namespace {

// Locations 0, 1 and 2 are the attribute numbers make() describes, and "Projection" is looked up
// there by name. The outputs meet the fragment shader's inputs by name and type, so a change to
// one belongs in both.
constexpr const char* VERTEX_SHADER = R"(#version 330 core
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
layout (location = 2) in vec4 Color;
uniform mat4 Projection;
out vec2 FragUV;
out vec4 FragColor;
void main() {
    FragUV = UV;
    FragColor = Color;
    gl_Position = Projection * vec4(Position.xy, 0, 1);
}
)";

// FragColor is an input here, the interpolated vertex colour; the result goes to OutColor at
// location 0.
constexpr const char* FRAGMENT_SHADER = R"(#version 330 core
in vec2 FragUV;
in vec4 FragColor;
uniform sampler2D Texture;
layout (location = 0) out vec4 OutColor;
void main() {
    OutColor = FragColor * texture(Texture, FragUV.st);
}
)";

// Returns a shader the caller must delete, or 0 after deleting one that did not compile.
GLuint compiled(const ListRenderer::Gl& gl, GLenum kind, const char* source) {
    const GLuint shader = gl.create_shader(kind);
    gl.shader_source(shader, 1, &source, nullptr);
    gl.compile_shader(shader);
    GLint ok = GL_FALSE;
    gl.get_shader(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    gl.delete_shader(shader);
    return 0;
}

}  // namespace

// Builds in stages, and a failure in any of them gives null: functions, shaders, program, then the
// vertex array and buffers. The GL objects made before a failure are deleted on the way out.
std::unique_ptr<ListRenderer> ListRenderer::make() {
    auto gl = std::make_unique<Gl>();
    if (!gl->fetch()) return nullptr;
    const GLuint vs = compiled(*gl, GL_VERTEX_SHADER, VERTEX_SHADER);
    const GLuint fs = compiled(*gl, GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
    GLuint program = 0;
    // With either shader missing the program stays 0, and the one that did compile is still
    // deleted below.
    if (vs && fs) {
        program = gl->create_program();
        gl->attach_shader(program, vs);
        gl->attach_shader(program, fs);
        gl->link_program(program);
        // A linked program keeps its own executable, so the shaders can go. Detaching comes first
        // because GL only marks an attached shader for deletion and keeps it until it is released.
        gl->detach_shader(program, vs);
        gl->detach_shader(program, fs);
        GLint ok = GL_FALSE;
        gl->get_program(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            gl->delete_program(program);
            program = 0;
        }
    }
    if (vs) gl->delete_shader(vs);
    if (fs) gl->delete_shader(fs);
    if (!program) return nullptr;

    auto r = std::unique_ptr<ListRenderer>(new ListRenderer());
    r->program_ = program;
    // Locations are assigned by linking, so they are asked for only now.
    r->projection_ = gl->uniform_location(program, "Projection");
    r->texture_ = gl->uniform_location(program, "Texture");
    gl->gen_vertex_arrays(1, &r->vertex_array_);
    gl->gen_buffers(1, &r->vertices_);
    gl->gen_buffers(1, &r->indices_);
    // The vertex array keeps the layout and the index buffer: set once.
    gl->bind_vertex_array(r->vertex_array_);
    // The array-buffer binding is not part of the vertex array; each attribute_pointer call
    // records the buffer bound at that moment. It must therefore be bound before the three calls
    // below.
    gl->bind_buffer(GL_ARRAY_BUFFER, r->vertices_);
    gl->bind_buffer(GL_ELEMENT_ARRAY_BUFFER, r->indices_);
    gl->enable_attribute(0);
    gl->enable_attribute(1);
    gl->enable_attribute(2);
    constexpr auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
    gl->attribute_pointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    gl->attribute_pointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    // The packed colour is four bytes, normalised on the way in: 255 reaches the shader as 1.0 and
    // 51 as 0.2.
    gl->attribute_pointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    gl->bind_vertex_array(0);
    // Handed over last, since the calls above still go through the local pointer. The destructor
    // relies on gl_ being set.
    r->gl_ = std::move(gl);
    return r;
}

ListRenderer::~ListRenderer() {
    gl_->delete_buffers(1, &vertices_);
    gl_->delete_buffers(1, &indices_);
    gl_->delete_vertex_arrays(1, &vertex_array_);
    gl_->delete_program(program_);
}

void ListRenderer::draw(const ImDrawList& list, ImVec2 display_pos, ImVec2 display_size, ImVec2 scale) {
    // The framebuffer's size in whole pixels, as the back-end takes it from the frame's.
    const int width = static_cast<int>(display_size.x * scale.x);
    const int height = static_cast<int>(display_size.y * scale.y);
    // Stopping at zero pixels also keeps the projection below from dividing by a zero width or
    // height. A width of 0.5 at scale 1 truncates to 0 and draws nothing.
    if (width <= 0 || height <= 0 || list.CmdBuffer.Size == 0) return;
    const Gl& gl = *gl_;

    // GL state is shared by whatever draws in this context, so what the picture depends on is set
    // on each call and not assumed.
    glEnable(GL_BLEND);
    gl.blend_equation(GL_FUNC_ADD);
    // Alpha has its own source factor of one, so coverage adds up properly: half-opaque over an
    // empty target gives 0.5, where the colour's factor would give 0.25.
    gl.blend_func_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    // With restart on, an index equal to the restart value would cut the triangles instead of
    // naming a vertex.
    glDisable(GL_PRIMITIVE_RESTART);
    glEnable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, width, height);

    // The frame's rectangle onto clip space, ImGui's y running down.
    const float l = display_pos.x, r = display_pos.x + display_size.x;
    const float t = display_pos.y, b = display_pos.y + display_size.y;
    // Each inner row is a column of the matrix, hence GL_FALSE for transposing on upload. For a
    // frame at (0, 0) of 800 × 600, x = 800 gives 2 - 1 = 1, y = 0 gives 1 (the top) and y = 600
    // gives -2 + 1 = -1.
    const float projection[4][4] = {
        {2.0f / (r - l), 0.0f, 0.0f, 0.0f},
        {0.0f, 2.0f / (t - b), 0.0f, 0.0f},
        {0.0f, 0.0f, -1.0f, 0.0f},
        {(r + l) / (l - r), (t + b) / (b - t), 0.0f, 1.0f},
    };
    gl.use_program(program_);
    // Unit 0, the one made active below, where the loop binds each command's texture.
    gl.uniform_1i(texture_, 0);
    gl.uniform_matrix_4fv(projection_, 1, GL_FALSE, &projection[0][0]);
    gl.active_texture(GL_TEXTURE0);
    gl.bind_sampler(0, 0);  // the texture's own filtering
    // Must precede the index upload: the element-array target means the buffer held by the bound
    // vertex array. The vertex buffer is not held that way and is bound by itself.
    gl.bind_vertex_array(vertex_array_);
    gl.bind_buffer(GL_ARRAY_BUFFER, vertices_);
    // Replaces the buffer's whole storage, so a list of a different size than the last needs no
    // bookkeeping. The sizes are widened before multiplying.
    gl.buffer_data(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                   list.VtxBuffer.Data, GL_STREAM_DRAW);
    gl.buffer_data(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                   list.IdxBuffer.Data, GL_STREAM_DRAW);
    // ImGui can be built with 16-bit or 32-bit indices; the type follows that setting.
    constexpr GLenum index_type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;

    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback || cmd.ElemCount == 0) continue;
        // The clip rectangle in framebuffer pixels; the scissor's rows count from the bottom.
        const float x0 = (cmd.ClipRect.x - display_pos.x) * scale.x, y0 = (cmd.ClipRect.y - display_pos.y) * scale.y;
        const float x1 = (cmd.ClipRect.z - display_pos.x) * scale.x, y1 = (cmd.ClipRect.w - display_pos.y) * scale.y;
        // An empty rectangle shows nothing, and glScissor rejects a negative width or height.
        if (x1 <= x0 || y1 <= y0) continue;
        // In a framebuffer 600 high, a clip from y0 = 100 to y1 = 200 becomes a scissor starting
        // at row 400, 100 rows tall.
        glScissor(static_cast<int>(x0), static_cast<int>(static_cast<float>(height) - y1), static_cast<int>(x1 - x0),
                  static_cast<int>(y1 - y0));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
        // IdxOffset counts indices while GL wants bytes: 300 becomes 600 with 16-bit indices.
        // VtxOffset is added to each index, so 16-bit indices can reach past vertex 65535: index 5
        // with offset 70000 reads vertex 70005.
        gl.draw_elements_base_vertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), index_type,
                                     reinterpret_cast<void*>(static_cast<uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)),
                                     static_cast<GLint>(cmd.VtxOffset));
    }
    // The vertex array, program and scissor test are released here; blending, viewport and the
    // other settings stay as this call left them.
    gl.bind_vertex_array(0);
    gl.use_program(0);
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace kestrin::ui::host
