#include "engine/platform/desktop/curl_web_probe.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "engine/core/log.hpp"
#include "engine/services/settings.hpp"

namespace engine::services {
namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The first bytes of the body prove the answer: the probe stops reading there.
size_t stopAtBody(char*, size_t, size_t, void*) { return 0; }

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

bool CurlWebProbe::reachable(const std::string& url, double timeoutSeconds) {
    initCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        log::warn("the connectivity probe could not start a web request");
        return false;
    }
    // libcurl reads a timeout of 0 as none at all: the shortest wait is 1 ms,
    // the longest what the settings allow.
    const double bounded = std::min(kMaxProbeTimeoutSeconds, std::max(0.001, timeoutSeconds));
    const long ms = static_cast<long>(std::lround(bounded * 1000.0));
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ms);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
    // No SIGALRM for name lookups: the game's process keeps its signals.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, stopAtBody);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Crumblo/" CRUMBLO_VERSION);

    const CURLcode result = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) return true;
    log::info("the connectivity probe of " + url + " found no answer: " + curl_easy_strerror(result));
    return false;
}

}  // namespace engine::services
