/*
 * Turns a world into pixels in the bound framebuffer with OpenGL ES 3. create() builds the shaders
 * and fixed buffers once. After that, render() asks frames_ for the frame's batches, copies their
 * instances into one buffer, and has drawBatch() draw each batch from its slice of it. The UI goes
 * on top, and a multisampled frame is finally resolved into the target. The helpers lean on state
 * that render() sets first (size_, frame_, stats_, fog_, the bound program), so they work only
 * inside a frame and in that order. GPU copies of meshes are cached by mesh id and swept from time
 * to time.
 */
#include "engine/render/gl_renderer.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/core/log.hpp"
#include "engine/gui/draw_list.hpp"

namespace engine::render {
namespace {

// Attribute locations shared by the mesh shader and the vertex arrays.
enum : GLuint {
    // These numbers repeat the layout(location = ...) lines of kMeshVertex, so change both
    // together. upload() walks from kModel to kColor as one run of per-instance attributes, so
    // nothing per-vertex may be placed between them.
    kPosition = 0,
    kNormal = 1,
    kModel = 2,         // 2..5: the columns of the model matrix
    kNormalMatrix = 6,  // 6..8: the columns of the normal matrix
    kColor = 9,
};

// The shader reads 64 bytes of model matrix, 36 of normal matrix and 16 of colour, 116 in all. The
// stride is the whole 120, so the other 4 are stepped over. If this fails, check the attribute
// offsets in drawBatch() before changing the number.
static_assert(sizeof(Instance) == 120, "the instance layout is read by the vertex shader");
// Two floats of position, two of uv and four colour bytes: 8 + 8 + 4 = 20. The attribute pointers
// in init() rely on it.
static_assert(sizeof(gui::UiVertex) == 20, "the UI vertex layout is read by the UI shader");

// The matrices come in as separate column vectors because an attribute location holds at most a
// vec4. The normal is passed on at whatever length the matrix gives it; the fragment shader
// normalizes it after interpolation.
const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec3 aNormal0;
layout(location = 7) in vec3 aNormal1;
layout(location = 8) in vec3 aNormal2;
layout(location = 9) in vec4 aColor;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
void main() {
    vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
    vColor = aColor;
    gl_Position = uViewProjection * world;
}
)";

// Light is added up in linear light; the picked colours are display colours.
const char* kMeshFragment = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
uniform vec3 uCameraPosition;
uniform vec3 uTowardLight;
uniform vec3 uLightColor;   // linear, times the intensity
uniform vec3 uAmbient;      // linear
uniform vec3 uEmission;     // linear
uniform vec4 uSurface;      // flat (0 lit .. 1 unlit), smoothness, rim, transparent
uniform vec3 uFogColor;     // display
uniform vec3 uFog;          // start, end, on
out vec4 fragColor;

vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toDisplay(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

void main() {
    vec3 color = vColor.rgb;
    if (uSurface.x < 0.999) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 v = normalize(uCameraPosition - vWorld);
        vec3 l = uTowardLight;
        float ndl = dot(n, l);
        // A wrapped lambert: the shadow side does not turn black at once.
        float diffuse = clamp((ndl + 0.2) / 1.2, 0.0, 1.0);
        diffuse *= diffuse;
        // Sky from above, a little bounce from below.
        float hemisphere = 0.78 + 0.22 * n.y;
        float smoothness = uSurface.y;
        vec3 h = normalize(l + v);
        float shininess = mix(8.0, 140.0, smoothness * smoothness);
        float highlight = pow(max(dot(n, h), 0.0), shininess) * mix(0.06, 0.7, smoothness) * smoothstep(-0.05, 0.25, ndl);
        float rim = uSurface.z * pow(1.0 - max(dot(n, v), 0.0), 3.0);
        vec3 albedo = toLinear(color);
        vec3 lit = albedo * (uAmbient * hemisphere + uLightColor * diffuse) + uLightColor * highlight
                 + rim * (uAmbient + uLightColor) * 0.6 + uEmission;
        color = mix(toDisplay(lit), vColor.rgb, uSurface.x);
    }
    if (uFog.z > 0.5) {
        float d = distance(vWorld, uCameraPosition);
        float keep = clamp((uFog.y - d) / max(uFog.y - uFog.x, 1e-4), 0.0, 1.0);
        color = mix(uFogColor, color, keep);
    }
    fragColor = vec4(color, uSurface.w > 0.5 ? vColor.a : 1.0);
}
)";

// Maps pixels with y going down to clip space with y going up. On a 540 × 960 screen (0, 0)
// becomes (-1, 1), (270, 480) becomes (0, 0) and (540, 960) becomes (1, -1).
const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// The atlas holds coverage in its red channel alone: it scales the vertex alpha and leaves the
// vertex colour as it is. A texel of 1 therefore gives the plain vertex colour.
const char* kUiFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r);
}
)";

// Returns 0 with the driver's log in `error` on failure, after deleting the shader, so the caller
// has nothing to free. The log is cut to the 1024-byte buffer, terminator included.
GLuint compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(kind == GL_VERTEX_SHADER ? "the vertex" : "the fragment") + " shader does not build: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns a program the caller owns, or 0 with `error` filled. Each failing path deletes what was
// made before it.
GLuint link(const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting a shader that is still attached only marks it; GL frees it together with the
    // program. From here on the program is the one object left to look after.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("the shaders do not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Display colour to linear light, dropping alpha: 0.5 becomes about 0.218. The exponent has to
// match toLinear() and toDisplay() in the mesh fragment shader, or lights and surfaces would be
// added up on different scales. Negative channels are cut to 0 because a power of a negative base
// is not a number here.
Vec3 linear(const Color& c) { return glm::pow(glm::max(Vec3(c), Vec3(0.0f)), Vec3(2.2f)); }

// With a buffer bound, GL takes the "pointer" of an attribute as a byte offset into that buffer.
const void* offsetOf(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

// When init() fails, the half-built renderer is destroyed on return, and the destructor frees
// whatever had been made by then.
std::unique_ptr<GlRenderer> GlRenderer::create(std::string& error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    if (!r->init(error)) return nullptr;
    return r;
}

bool GlRenderer::init(std::string& error) {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
        error = "no current OpenGL ES context";
        return false;
    }
    version_ = version;
    meshProgram_ = link(kMeshVertex, kMeshFragment, error);
    if (!meshProgram_) return false;
    uiProgram_ = link(kUiVertex, kUiFragment, error);
    if (!uiProgram_) return false;

    // Locations are fixed once a program is linked, so one lookup is enough. A name the linker
    // does not find gives -1, and glUniform ignores -1 without an error: a misspelt name shows up
    // as a missing effect, not as a message.
    mu_.viewProjection = glGetUniformLocation(meshProgram_, "uViewProjection");
    mu_.cameraPosition = glGetUniformLocation(meshProgram_, "uCameraPosition");
    mu_.towardLight = glGetUniformLocation(meshProgram_, "uTowardLight");
    mu_.lightColor = glGetUniformLocation(meshProgram_, "uLightColor");
    mu_.ambient = glGetUniformLocation(meshProgram_, "uAmbient");
    mu_.emission = glGetUniformLocation(meshProgram_, "uEmission");
    mu_.surface = glGetUniformLocation(meshProgram_, "uSurface");
    mu_.fogColor = glGetUniformLocation(meshProgram_, "uFogColor");
    mu_.fog = glGetUniformLocation(meshProgram_, "uFog");
    uu_.screen = glGetUniformLocation(uiProgram_, "uScreen");
    uu_.atlas = glGetUniformLocation(uiProgram_, "uAtlas");

    glGenBuffers(1, &instanceBuffer_);

    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVertices_);
    glGenBuffers(1, &uiIndices_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVertices_);
    // The index buffer binding is stored in the vertex array, so drawUi() gets it back by binding
    // uiVao_ alone. The GL_ARRAY_BUFFER binding is not; each attribute pointer below remembers the
    // buffer bound when it was set.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIndices_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(gui::UiVertex), offsetOf(offsetof(gui::UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(gui::UiVertex), offsetOf(offsetof(gui::UiVertex, uv)));
    glEnableVertexAttribArray(2);
    // Reads four bytes starting at r and scales them so that 255 arrives in the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(gui::UiVertex), offsetOf(offsetof(gui::UiVertex, r)));
    glBindVertexArray(0);

    glGenTextures(1, &atlasTexture_);
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    // The atlas has one level only. GL's default minifying filter expects mipmaps, and without
    // this line the texture would count as incomplete and not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
        return false;
    }
    return true;
}

// An id of 0 means the object was never made, as when init() stopped early, so it is skipped.
GlRenderer::~GlRenderer() {
    for (auto& [id, m] : gpuMeshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vertices);
        glDeleteBuffers(1, &m.indices);
    }
    if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
    if (uiVao_) glDeleteVertexArrays(1, &uiVao_);
    if (uiVertices_) glDeleteBuffers(1, &uiVertices_);
    if (uiIndices_) glDeleteBuffers(1, &uiIndices_);
    if (atlasTexture_) glDeleteTextures(1, &atlasTexture_);
    releaseMultisampled();
    if (meshProgram_) glDeleteProgram(meshProgram_);
    if (uiProgram_) glDeleteProgram(uiProgram_);
}

// Finds the GPU copy of a mesh by its id, building it on first use, and stamps it with the current
// frame so that releaseUnused() knows it is still drawn. Mesh data is read just once per entry:
// later changes under the same id would not reach the GPU. The reference stays valid while other
// meshes are added, since an unordered_map does not move its elements.
GlRenderer::GpuMesh& GlRenderer::upload(const MeshPtr& mesh) {
    GpuMesh& g = gpuMeshes_[mesh->id()];
    g.lastFrame = frame_;
    if (g.vao) return g;
    // A weak pointer, so the cache does not keep the mesh alive; its expiry is what lets
    // releaseUnused() drop the entry.
    g.mesh = mesh;
    const MeshData& d = mesh->data();
    std::vector<float> interleaved;
    interleaved.reserve(d.positions.size() * 6);
    for (std::size_t i = 0; i < d.positions.size(); ++i) {
        const Vec3& p = d.positions[i];
        // A mesh with fewer normals than positions gets straight up for the rest, which keeps the
        // six-float layout whole.
        const Vec3 n = i < d.normals.size() ? d.normals[i] : Vec3(0, 1, 0);
        interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vertices);
    glGenBuffers(1, &g.indices);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), offsetOf(0));
    glEnableVertexAttribArray(kNormal);
    glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), offsetOf(3 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint32_t)), d.indices.data(),
                 GL_STATIC_DRAW);
    // A divisor of 1 moves these on once per instance instead of once per vertex. Their pointers
    // are left to drawBatch(), because the place of a batch in the instance buffer changes from
    // frame to frame.
    for (GLuint a = kModel; a <= kColor; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    g.indexCount = static_cast<int>(d.indices.size());
    return g;
}

// Draws one batch from its slice of instanceBuffer_, which render() must have filled already.
// `instanceOffset` counts instances, not bytes. An empty mesh or batch draws nothing, yet the
// caller still moves its offset on by the batch's size.
void GlRenderer::drawBatch(const Batch& b, std::size_t instanceOffset) {
    GpuMesh& g = upload(b.mesh);
    if (g.indexCount == 0 || b.instances.empty()) return;
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // ES 3.0 has no draw call that starts at a given instance, so the attribute pointers are moved
    // instead. After a first batch of 3 instances the second starts at byte 3 × 120 = 360; its
    // model columns follow 16 bytes apart and its normal columns 12 apart.
    const std::size_t base = instanceOffset * sizeof(Instance);
    constexpr GLsizei stride = sizeof(Instance);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(kModel + c, 4, GL_FLOAT, GL_FALSE, stride, offsetOf(base + offsetof(Instance, model) + c * 16));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(kNormalMatrix + c, 3, GL_FLOAT, GL_FALSE, stride,
                              offsetOf(base + offsetof(Instance, normalMatrix) + c * 12));
    glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, stride, offsetOf(base + offsetof(Instance, color)));

    const Vec3 emission = linear(b.key.emission);
    glUniform3f(mu_.emission, emission.x, emission.y, emission.z);
    // The shader blends from lit (0) to the plain colour (1). A shading of 0.25 gives 0.75, a
    // quarter of the lit result; unlit gives 1 and skips the lighting altogether.
    const float flat = b.key.unlit ? 1.0f : 1.0f - std::clamp(b.key.shading, 0.0f, 1.0f);
    glUniform4f(mu_.surface, flat, std::clamp(b.key.smoothness, 0.0f, 1.0f), std::clamp(b.key.rim, 0.0f, 1.0f),
                b.key.transparent ? 1.0f : 0.0f);
    // Start and end stay the frame's own; a batch outside the fog only has the switch turned off.
    // With fog from 10 to 50, a point 20 away keeps (50 - 20) / 40 = 0.75 of its colour.
    glUniform3f(mu_.fog, fog_.x, fog_.y, b.key.fogged ? fog_.z : 0.0f);
    // Two-sided surfaces (particles) keep both faces; the shader turns the
    // normal of a back face towards the viewer.
    if (b.key.twoSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    // The view flips z, so outside faces are clockwise on screen; a mirrored
    // model flips them back.
    glFrontFace(b.key.mirrored ? GL_CCW : GL_CW);
    const auto count = static_cast<GLsizei>(b.instances.size());
    glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, count);
    ++stats_.drawCalls;
    ++stats_.batches;
    // Widened before multiplying so that a large mesh with many instances does not overflow an
    // int. 36 indices drawn 10 times count as 120 triangles.
    stats_.triangles += static_cast<std::int64_t>(g.indexCount / 3) * count;
}

// Draws the whole list with one call, in list order, over what is already in the framebuffer. Any
// scissor for the band is set by render() beforehand.
void GlRenderer::drawUi(const gui::DrawList& ui) {
    if (ui.indices.empty() || ui.vertices.empty()) return;
    // The atlas goes up again only when it changed.
    const gui::UiAtlas* atlas = ui.atlas;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    // GL reads width × height bytes from the pixels, so an atlas with fewer is not used. A single
    // white texel then stands in, and shapes come out in their plain vertex colours.
    const bool usable = atlas && atlas->width > 0 && atlas->height > 0 &&
                        atlas->pixels.size() >= static_cast<std::size_t>(atlas->width) * static_cast<std::size_t>(atlas->height);
    // Kept for comparison only and never read through later. It makes another atlas upload even
    // when its version and size happen to be equal.
    const void* source = usable ? static_cast<const void*>(atlas) : nullptr;
    const std::uint64_t version = usable ? atlas->version : 0;
    const int w = usable ? atlas->width : 1, h = usable ? atlas->height : 1;
    if (atlasWidth_ == 0 || source != atlasSource_ || version != atlasVersion_ || w != atlasWidth_ || h != atlasHeight_) {
        static const std::uint8_t white = 255;
        // Rows are packed one byte per texel. Under GL's default alignment of 4, a row 5 wide
        // would be read as 8 bytes and the picture would shear.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, usable ? atlas->pixels.data() : &white);
        atlasSource_ = source;
        atlasVersion_ = version;
        atlasWidth_ = w;
        atlasHeight_ = h;
    }

    // Order in the list decides what is on top, so depth plays no part, and triangles may wind
    // either way.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: alpha 0.5 over 1 gives 0.5
    // + 1 × 0.5 = 1. With the colour factors it would fall to 0.75 and a compositor could show
    // through.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(uiProgram_);
    glUniform2f(uu_.screen, static_cast<float>(std::max(size_.x, 1)), static_cast<float>(std::max(size_.y, 1)));
    glUniform1i(uu_.atlas, 0);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVertices_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.vertices.size() * sizeof(gui::UiVertex)), ui.vertices.data(),
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.indices.size() * sizeof(std::uint32_t)), ui.indices.data(),
                 GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(ui.indices.size()), GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    stats_.triangles += static_cast<std::int64_t>(ui.indices.size() / 3);
}

// Frees meshes that no one owns any more and that have gone undrawn for more than 60 frames; both
// must hold. A mesh that is alive but out of view keeps its buffers.
void GlRenderer::releaseUnused() {
    for (auto it = gpuMeshes_.begin(); it != gpuMeshes_.end();) {
        GpuMesh& m = it->second;
        if (m.mesh.expired() && frame_ - m.lastFrame > 60) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vertices);
            glDeleteBuffers(1, &m.indices);
            it = gpuMeshes_.erase(it);
        } else {
            ++it;
        }
    }
}

// Clears the ids and the size, so a second call does nothing and beginMultisampled() builds anew.
// The `failed` mark is left alone on purpose of its callers, which set it afterwards.
void GlRenderer::releaseMultisampled() {
    if (ms_.fbo) glDeleteFramebuffers(1, &ms_.fbo);
    if (ms_.color) glDeleteRenderbuffers(1, &ms_.color);
    if (ms_.depth) glDeleteRenderbuffers(1, &ms_.depth);
    ms_.fbo = ms_.color = ms_.depth = 0;
    ms_.size = IVec2(0);
}

// Must run while the target is still bound, since the sample and alpha queries describe the bound
// framebuffer. With 4 samples wanted and offered, a target with none gets our framebuffer, while
// one with 4 is drawn into directly and reported as 4. On false the target is still the bound one.
bool GlRenderer::beginMultisampled(int target) {
    frameSamples_ = 1;
    if (wantedSamples_ <= 1 || ms_.failed) return false;
    GLint own = 0, most = 0;
    glGetIntegerv(GL_SAMPLES, &own);
    if (own > 1) frameSamples_ = own;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    const int samples = std::min(wantedSamples_, static_cast<int>(most));
    // The target's own samples serve when there are enough of them.
    if (own >= samples || samples <= 1) return false;
    // The resolve copies colour as it is, so the formats must be the same.
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    const GLenum format = alphaBits > 0 ? GL_RGBA8 : GL_RGB8;
    // The renderbuffers are kept from frame to frame and rebuilt when the size, sample count or
    // format differs, as after a window resize.
    if (!ms_.fbo || ms_.size != size_ || ms_.samples != samples || ms_.colorFormat != format) {
        releaseMultisampled();
        glGenFramebuffers(1, &ms_.fbo);
        glGenRenderbuffers(1, &ms_.color);
        glGenRenderbuffers(1, &ms_.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, ms_.color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, size_.x, size_.y);
        glBindRenderbuffer(GL_RENDERBUFFER, ms_.depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size_.x, size_.y);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, ms_.fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms_.color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ms_.depth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Bound back before the check, so that giving up leaves the frame going into the caller's
        // framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        if (!complete || glGetError() != GL_NO_ERROR) {
            log::warn("no multisampled framebuffer of " + std::to_string(samples) + " samples; drawing with one");
            releaseMultisampled();
            // Nothing here clears this mark again, so a refusal is tried and logged once instead
            // of on every frame.
            ms_.failed = true;
            return false;
        }
        ms_.size = size_;
        ms_.samples = samples;
        ms_.colorFormat = format;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, ms_.fbo);
    frameSamples_ = samples;
    return true;
}

void GlRenderer::resolveMultisampled(int target) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ms_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    // ES 3 resolves samples only between equal rectangles, so no scaling or offset is possible
    // here. Depth stays behind; the target receives colour alone.
    glBlitFramebuffer(0, 0, size_.x, size_.y, 0, 0, size_.x, size_.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // This name binds both reading and drawing, so a readPixels() after the frame reads the
    // resolved target and not the multisampled buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        // A target the resolve cannot copy into: from the next frame on, straight into it.
        log::warn("the multisampled frame cannot be copied to its target (OpenGL error " + std::to_string(e) +
                  "); drawing with one sample");
        releaseMultisampled();
        ms_.failed = true;
    }
}

void GlRenderer::render(World& world, IVec2 framebufferSize, const gui::DrawList* ui) {
    ++frame_;
    // A minimized window may report 0 × 0; at least one pixel keeps the buffer sizes and the
    // aspect divisions valid.
    size_ = glm::max(framebufferSize, IVec2(1));
    stats_ = RenderStats{};
    const FrameView& v = frames_.build(world, size_);
    stats_.clearColor = v.clearColor;
    stats_.objects = v.objects;
    stats_.particles = v.particles;
    stats_.parts = v.parts;

    GLint target = 0;
    // Has to be read before beginMultisampled() binds its own framebuffer, or the resolve would
    // not know where to go.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    const bool multisampled = beginMultisampled(target);
    glViewport(0, 0, size_.x, size_.y);
    // glClear obeys the scissor and the write masks, so whatever the caller left set is undone
    // first; otherwise part of the old frame could remain.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // The screen is opaque whatever the clear colour's alpha.
    glClearColor(v.clearColor.r, v.clearColor.g, v.clearColor.b, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The view and the UI keep to the camera's area; the clear colour shows
    // beside it in a window wider than the game.
    const bool banded = v.area.width < static_cast<float>(size_.x) || v.area.height < static_cast<float>(size_.y);
    const GLint areaX = static_cast<GLint>(v.area.x);
    // The area is measured from the top, GL's viewport from the bottom. In a framebuffer 1000
    // high, an area at y 100 with height 600 starts at 1000 - 700 = 300.
    const GLint areaY = size_.y - static_cast<GLint>(v.area.y + v.area.height);
    const auto areaW = static_cast<GLsizei>(v.area.width), areaH = static_cast<GLsizei>(v.area.height);
    glViewport(areaX, areaY, areaW, areaH);

    // Without a camera or anything to draw, the clear colour and the UI still appear.
    if (v.hasCamera && (!v.opaque.empty() || !v.transparent.empty())) {
        // Every instance of the frame in one buffer, in drawing order.
        instanceData_.clear();
        // Opaque first, then transparent, exactly as the two loops below draw them. `offset` runs
        // on through both, so a change of order here must be made there too.
        for (const auto* list : {&v.opaque, &v.transparent})
            for (const Batch* b : *list) instanceData_.insert(instanceData_.end(), b->instances.begin(), b->instances.end());
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(Instance)), instanceData_.data(),
                     GL_STREAM_DRAW);

        glUseProgram(meshProgram_);
        glUniformMatrix4fv(mu_.viewProjection, 1, GL_FALSE, &v.viewProjection[0][0]);
        glUniform3f(mu_.cameraPosition, v.cameraPosition.x, v.cameraPosition.y, v.cameraPosition.z);
        glUniform3f(mu_.towardLight, v.towardLight.x, v.towardLight.y, v.towardLight.z);
        // The intensity multiplies after the conversion, so doubling it doubles the light itself.
        const Vec3 lightLinear = linear(v.lightColor) * v.lightIntensity;
        glUniform3f(mu_.lightColor, lightLinear.x, lightLinear.y, lightLinear.z);
        const Vec3 ambient = linear(v.ambient);
        glUniform3f(mu_.ambient, ambient.x, ambient.y, ambient.z);
        // Left as a display colour, because the shader mixes fog in after the lighting has been
        // turned back to display colours.
        glUniform3f(mu_.fogColor, v.fogColor.r, v.fogColor.g, v.fogColor.b);
        fog_ = Vec3(v.fogStart, v.fogEnd, v.fog ? 1.0f : 0.0f);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        std::size_t offset = 0;
        for (const Batch* b : v.opaque) {
            drawBatch(*b, offset);
            offset += b->instances.size();
        }
        if (!v.transparent.empty()) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Transparent surfaces are still hidden by opaque ones in front, but write no depth,
            // so they do not cut one another out. How they layer depends on the order of the list.
            glDepthMask(GL_FALSE);
            for (const Batch* b : v.transparent) {
                drawBatch(*b, offset);
                offset += b->instances.size();
            }
            glDepthMask(GL_TRUE);
        }
        // drawBatch() leaves the winding of its last batch; this is GL's default again.
        glFrontFace(GL_CCW);
    }

    // UI positions are pixels of the whole framebuffer, so the viewport widens again and only the
    // scissor holds the UI to the band.
    glViewport(0, 0, size_.x, size_.y);
    if (banded) {
        glScissor(areaX, areaY, areaW, areaH);
        glEnable(GL_SCISSOR_TEST);
    }
    if (ui) drawUi(*ui);
    // The scissor also clips a blit, so it must be off before the resolve, or the strips beside
    // the band would never reach the target.
    glDisable(GL_SCISSOR_TEST);
    if (multisampled) resolveMultisampled(target);

    // Unbound so that buffer calls made elsewhere between frames cannot alter one of our vertex
    // arrays.
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    if (frame_ % 120 == 0) releaseUnused();
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        // Shared by all renderers in the process: after three messages it stays quiet, as a
        // lasting error would otherwise log every frame.
        static int reported = 0;
        if (reported++ < 3) log::error("the renderer hit OpenGL error " + std::to_string(e));
    }
}

// Reads the framebuffer bound for reading at the time of the call, at the last frame's size.
// Before the first frame that size is 0 × 0 and the result is empty.
std::vector<std::uint8_t> GlRenderer::readPixels() const {
    const int w = size_.x, h = size_.y;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (pixels.empty()) return pixels;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows start at the bottom.
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> line(row);
    // Swaps rows from both ends towards the middle through one spare line. With 5 rows, 0 and 4
    // then 1 and 3 change places, and row 2 is already where it belongs.
    for (int y = 0; y < h / 2; ++y) {
        std::uint8_t* a = pixels.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* b = pixels.data() + static_cast<std::size_t>(h - 1 - y) * row;
        std::copy(a, a + row, line.begin());
        std::copy(b, b + row, a);
        std::copy(line.begin(), line.end(), b);
    }
    return pixels;
}

}  // namespace engine::render
