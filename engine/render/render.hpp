#pragma once
// The renderer module: meshes, materials, the components that put things on
// screen, and the renderers that draw a world.
//
//   MeshRenderer      a mesh with a material on an object (mesh_renderer.hpp)
//   Camera            the view; the main camera is the one tagged "MainCamera" (camera.hpp)
//   DirectionalLight  the sun; it shines along its object's forward axis (directional_light.hpp)
//   RenderSettings    ambient light and linear fog, one per scene (render_settings.hpp)
//   ParticleSystem    bursts of tumbling confetti quads (particles.hpp)
//   Renderer          NullRenderer (headless) and GlRenderer (GL ES 3) (renderer.hpp, gl_renderer.hpp)
#include "engine/render/camera.hpp"
#include "engine/render/directional_light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/renderer.hpp"

namespace engine::render {

// The content kinds of the module's fields (engine/content/custom_kind.hpp):
inline constexpr const char* kMeshKind = "mesh";                    // a mesh name, or null
inline constexpr const char* kMaterialKind = "material";            // a material name, or null
inline constexpr const char* kOptionalColorKind = "optionalColor";  // a colour, or null

// Registers the components under their content names ("MeshRenderer",
// "Camera", "DirectionalLight", "RenderSettings", "ParticleSystem") and the
// content kinds above and in particles.hpp.
// Calling it again is harmless. Materials are looked up while content loads,
// so loadMaterials(contentDir) comes before the content is loaded.
void registerTypes();

}  // namespace engine::render
