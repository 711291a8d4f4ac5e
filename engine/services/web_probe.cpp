#include "engine/services/web_probe.hpp"

#include "engine/platform/platform.hpp"

namespace engine::services {
namespace {
WebProbe* installed = nullptr;
}  // namespace

WebProbe& webProbe() {
    return installed ? *installed : platform::systemWebProbe();
}

void setWebProbe(WebProbe* probe) { installed = probe; }

}  // namespace engine::services
