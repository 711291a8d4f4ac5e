/*
 * Registers the parser that fills a Gradient from a JSON array, going through the keys in order
 * and failing via the context at the first bad one. An empty array leaves a gradient with no keys.
 */
#include "engine/content/gradient.hpp"

#include <nlohmann/json.hpp>

#include "engine/content/custom_kind.hpp"
#include "engine/core/gradient.hpp"

namespace engine::content {

void registerGradientKind() {
    registerCustomKind(kGradientKind, [](const nlohmann::json& v, void* field, CustomContext& ctx) {
        auto& g = *static_cast<Gradient*>(field);
        g.keys.clear();
        if (!v.is_array()) ctx.fail("expected an array of colour keys, got " + snippet(v));
        const std::size_t n = v.size();
        for (std::size_t i = 0; i < n; ++i) {
            const nlohmann::json& k = v[i];
            GradientKey key;
            // The default time follows the index among all keys, timed or not: of five keys, the
            // second gets 1 / 4 = 0.25. A single key gets 0, avoiding 0 / 0.
            key.time = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
            if (k.is_object()) {
                for (const auto& [name, value] : k.items())
                    if (name != "color" && name != "time")
                        ctx.fail("key " + std::to_string(i) + " has an unknown field \"" + name + "\"");
                // This has to precede k["color"], as operator[] on a const object requires the key
                // to exist.
                if (!k.contains("color")) ctx.fail("key " + std::to_string(i) + " has no \"color\"");
                key.color = readColor(k["color"], ctx);
                if (k.contains("time")) key.time = readFloat(k["time"], ctx);
                if (key.time < 0 || key.time > 1) ctx.fail("key " + std::to_string(i) + " has a time outside 0..1");
            } else {
                key.color = readColor(k, ctx);
            }
            // Equal times pass. Default times count too: of three keys, a first at 0.8 makes a
            // bare second, at 0.5, fail.
            if (!g.keys.empty() && key.time < g.keys.back().time)
                ctx.fail("key " + std::to_string(i) + " comes before the key ahead of it");
            g.keys.push_back(key);
        }
    });
}

}  // namespace engine::content
