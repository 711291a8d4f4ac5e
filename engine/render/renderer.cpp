/*
 * Turns a world into a FrameView of instanced batches without any graphics call, and counts what
 * drawing it would cost. FrameBuilder::build resets the last frame, fixes camera, light and fog,
 * then sends meshes, figure parts and particles through batchFor, which hands out pooled batches
 * by surface key; the transparent ones are sorted last. The view points into the builder's pool,
 * so a result holds good only until the next build on the same builder. NullRenderer::render runs
 * one build and sums its stats from the batches.
 */
#include "engine/render/renderer.hpp"

#include <algorithm>
#include <cstring>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/draw_list.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/directional_light.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/part_list.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render_settings.hpp"

namespace engine::render {

// Floats are hashed by their bits. The fourth component of the emission is left out: keys that
// differ only there share a hash, and operator== still tells them apart.
std::size_t FrameBuilder::KeyHash::operator()(const SurfaceKey& k) const {
    auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return static_cast<std::size_t>(u);
    };
    std::size_t h = static_cast<std::size_t>(k.meshId) * 0x9E3779B97F4A7C15ull;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    // Each flag has its own bit, so no two combinations mix in the same number: unlit and mirrored
    // give 1 | 4 = 5.
    mix((k.unlit ? 1u : 0u) | (k.transparent ? 2u : 0u) | (k.mirrored ? 4u : 0u) | (k.twoSided ? 8u : 0u) | (k.fogged ? 16u : 0u));
    mix(bits(k.shading));
    mix(bits(k.smoothness));
    mix(bits(k.rim));
    for (int i = 0; i < 3; ++i) mix(bits(k.emission[i]));
    return h;
}

// Finds the batch of a key, or takes one for it on first use in this frame and lists it for
// drawing. The pool holds pointers, so a batch stays where it is when the pool grows and the lists
// and the map can keep its address.
Batch& FrameBuilder::batchFor(const SurfaceKey& key, const MeshPtr& mesh) {
    Batch*& slot = byKey_[key];
    if (!slot) {
        // used_ counts the batches taken this frame: with 3 in the pool and used_ at 2 the third
        // is reused, with used_ at 3 a fourth is made.
        if (used_ == pool_.size()) pool_.push_back(std::make_unique<Batch>());
        slot = pool_[used_++].get();
        slot->key = key;
        slot->mesh = mesh;
        // Clearing keeps the capacity, so a steady scene stops allocating after its first frames.
        slot->instances.clear();
        slot->farthest = 0;
        (key.transparent ? view_.transparent : view_.opaque).push_back(slot);
    }
    return *slot;
}

const FrameView& FrameBuilder::build(World& world, IVec2 size) {
    FrameView& v = view_;
    v.opaque.clear();
    v.transparent.clear();
    v.objects = 0;
    v.particles = 0;
    v.parts = 0;
    // Goes together with used_ = 0: an entry left from the last frame would return its batch with
    // the old instances still in it, and in neither drawing list.
    byKey_.clear();
    used_ = 0;

    const Vec2 screen(static_cast<float>(std::max(size.x, 1)), static_cast<float>(std::max(size.y, 1)));
    Camera::setScreenSize(screen);
    Camera* camera = Camera::main(world);
    v.hasCamera = camera != nullptr;
    v.area = camera ? camera->area(screen) : ScreenArea{0, 0, screen.x, screen.y};
    // Without a camera the lists are empty and the matrices, light and fog keep their earlier
    // values, so a reader has to look at hasCamera first.
    if (!camera) {
        v.clearColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
        return v;
    }
    v.clearColor = camera->clearColor;
    v.view = camera->viewMatrix();
    v.cameraPosition = camera->object().position();
    const Vec3 forward = glm::normalize(camera->object().forward());
    if (const Vec3 n = camera->viewNudge; n != Vec3(0.0f)) {
        // The view looks down -z: the eye moving along its own axes moves the world the other way.
        v.view = glm::translate(Mat4(1.0f), Vec3(-n.x, -n.y, n.z)) * v.view;
        const Object& eye = camera->object();
        // The position takes the same shift, so depths agree with the nudged view: with n.z = 2, a
        // point 10 ahead is now 8 ahead in both.
        v.cameraPosition += glm::normalize(eye.right()) * n.x + glm::normalize(eye.up()) * n.y + forward * n.z;
    }
    // The aspect ratio is that of the camera's area, which may be a band of the window.
    v.projection = camera->projectionMatrix(v.area.width / std::max(v.area.height, 1.0f));
    v.viewProjection = v.projection * v.view;

    if (DirectionalLight* light = DirectionalLight::main(world)) {
        v.towardLight = -light->direction();
        v.lightColor = light->color;
        v.lightIntensity = std::max(light->intensity, 0.0f);
    } else {
        // towardLight is not reset here; an intensity of 0 is what says there is no light.
        v.lightColor = Color(0.0f);
        v.lightIntensity = 0;
    }
    if (RenderSettings* s = RenderSettings::active(world)) {
        v.ambient = s->ambientLight;
        v.fog = s->fog;
        v.fogColor = s->fogColor;
        v.fogStart = s->fogStartDistance;
        v.fogEnd = s->fogEndDistance;
        if (camera->clearWithFog && s->fog) v.clearColor = Color(Vec3(s->fogColor), 1.0f);
    } else {
        v.ambient = Color(0.5f, 0.5f, 0.55f, 1.0f);
        v.fog = false;
    }

    static const Material plain;
    // One instance of a mesh: false when it is squashed flat and shows nothing.
    auto add = [&](const MeshPtr& mesh, const Material& m, const Mat4& model, const Color& color) {
        const glm::mat3 linear(model);
        const float det = glm::determinant(linear);
        // A scale such as (1, 0, 1) has determinant 0 and no inverse, which the normal matrix
        // below needs.
        if (det == 0.0f) return false;

        SurfaceKey key;
        key.meshId = mesh->id();
        key.unlit = m.unlit;
        key.transparent = m.transparent;
        // A scale of (-1, 1, 1) has determinant -1 and turns the winding round, so mirrored
        // objects can't share a draw with the others.
        key.mirrored = det < 0.0f;
        key.smoothness = m.smoothness;
        key.rim = m.rim;
        key.emission = m.emissionColor();

        Batch& batch = batchFor(key, mesh);
        Instance& in = batch.instances.emplace_back();
        in.model = model;
        // The inverse transpose keeps normals at right angles to a stretched surface: a scale of 2
        // along x scales the normal's x by 0.5.
        in.normalMatrix = glm::transpose(glm::inverse(linear));
        in.color = color;
        // Measured to the model's origin along the view, with a sign: 10 ahead gives 10, 3 behind
        // gives -3.
        in.depth = glm::dot(Vec3(model[3]) - v.cameraPosition, forward);
        batch.farthest = std::max(batch.farthest, in.depth);
        return true;
    };
    for (MeshRenderer* r : MeshRenderer::live().items()) {
        if (!r->mesh || &r->object().world() != &world) continue;
        const Material& m = r->drawMaterial() ? *r->drawMaterial() : plain;
        if (add(r->mesh, m, r->object().worldMatrix(), r->drawColor())) ++v.objects;
    }
    // Jointed figures: each part joins the batch of its mesh.
    for (const PartList* list : PartList::live().items()) {
        if (list->world() != &world) continue;
        // Runs before the material and the parts are read, so what it changes in them shows in
        // this same frame.
        if (list->beforeDrawn) list->beforeDrawn();
        const Material& m = list->material ? *list->material : plain;
        for (const PartList::Part& p : list->parts)
            if (p.mesh && add(p.mesh, m, p.model, p.color)) ++v.parts;
    }
    // Particles: every system of the same shading in one batch.
    for (ParticleSystem* p : ParticleSystem::drawing().items()) {
        // Systems with no live particles stop here, before batchFor could list an empty batch for
        // them.
        if (p->liveCount() == 0 || &p->object().world() != &world) continue;
        Batch& batch = batchFor(p->surfaceKey(), ParticleSystem::quadMesh());
        p->appendInstances(batch.instances, v.cameraPosition, forward, batch.farthest);
        v.particles += static_cast<int>(p->liveCount());
    }
    // Meshes that left the scene are let go with their batch.
    for (std::size_t i = used_; i < pool_.size(); ++i) pool_[i]->mesh.reset();

    for (Batch* b : v.transparent) {
        auto& list = b->instances;
        std::sort(list.begin(), list.end(), [](const Instance& a, const Instance& c) { return a.depth > c.depth; });
    }
    // Whole batches go by their deepest instance: one with depths 9 and 1 is drawn before one with
    // 5. The sort is stable, so batches of equal depth stay in the order they were first met.
    std::stable_sort(v.transparent.begin(), v.transparent.end(),
                     [](const Batch* a, const Batch* b) { return a->farthest > b->farthest; });
    return v;
}

void NullRenderer::render(World& world, IVec2 framebufferSize, const gui::DrawList* ui) {
    const FrameView& v = frames_.build(world, framebufferSize);
    stats_ = RenderStats{};
    stats_.clearColor = v.clearColor;
    stats_.objects = v.objects;
    stats_.particles = v.particles;
    stats_.parts = v.parts;
    for (const auto* list : {&v.opaque, &v.transparent}) {
        for (const Batch* b : *list) {
            ++stats_.drawCalls;
            ++stats_.batches;
            // A mesh of 12 triangles with 100 instances counts 1200, though it is one draw call.
            stats_.triangles += static_cast<std::int64_t>(b->mesh->data().triangleCount() * b->instances.size());
        }
    }
    if (ui && !ui->indices.empty()) {
        ++stats_.drawCalls;
        stats_.triangles += static_cast<std::int64_t>(ui->indices.size() / 3);
    }
}

}  // namespace engine::render
