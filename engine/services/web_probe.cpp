/*
 * Selects the process-wide connectivity probe through one replaceable pointer.
 */
#include "engine/services/web_probe.hpp"

#include "engine/services/curl_web_probe.hpp"

namespace engine::services {
namespace {
WebProbe* installed = nullptr;
}  // namespace

WebProbe& webProbe() {
    static CurlWebProbe curl;
    return installed ? *installed : curl;
}

// The caller keeps ownership of `probe`; nullptr brings back the curl one.
void setWebProbe(WebProbe* probe) { installed = probe; }

}  // namespace engine::services
