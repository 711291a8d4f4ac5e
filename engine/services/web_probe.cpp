#include "engine/services/web_probe.hpp"

namespace engine::services {
namespace {

WebProbe* installed = nullptr;

// Until the libcurl probe lands, an uninstalled probe says the game is offline.
class OfflineProbe final : public WebProbe {
public:
    bool reachable(const std::string&, double) override { return false; }
};

}  // namespace

WebProbe& webProbe() {
    static OfflineProbe fallback;
    return installed ? *installed : fallback;
}

void setWebProbe(WebProbe* probe) { installed = probe; }

}  // namespace engine::services
