/*
 * Runs small web requests to learn whether the network answers, without blocking the caller. A
 * request gets a ticket and its own easy handle, and all of them share one multi handle. Transfers
 * advance only inside start and poll, so a ticket has to be polled repeatedly until it yields a
 * value. One poll may finish several requests; each result waits in the map until its own ticket
 * is asked for, and is then handed out once.
 */
#include "engine/platform/desktop/curl_web_probe.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "engine/core/log.hpp"
#include "engine/services/settings.hpp"

namespace engine::services {
namespace {

void initCurlOnce() {
    // Global setup must run once before other libcurl use, however many probes are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The first bytes of the body prove the answer: the probe stops reading there.
size_t stopAtBody(char*, size_t, size_t, void*) { return 0; }

CURLM* multiOf(void* m) { return static_cast<CURLM*>(m); }
CURL* easyOf(void* e) { return static_cast<CURL*>(e); }

}  // namespace

CurlWebProbe::CurlWebProbe() {
    initCurlOnce();
    multi_ = curl_multi_init();
}

CurlWebProbe::~CurlWebProbe() {
    // Easy handles still in flight must leave the multi handle and be freed before the multi
    // handle itself is cleaned up.
    for (auto& [ticket, r] : requests_) {
        if (!r.easy) continue;
        curl_multi_remove_handle(multiOf(multi_), easyOf(r.easy));
        curl_easy_cleanup(easyOf(r.easy));
    }
    if (multi_) curl_multi_cleanup(multiOf(multi_));
}

WebProbe::Ticket CurlWebProbe::start(const std::string& url, double timeoutSeconds) {
    const Ticket ticket = ++last_;
    // References into a std::map stay valid when other entries are added, so later requests do not
    // disturb this one.
    Request& r = requests_[ticket];
    r.url = url;
    CURL* c = multi_ ? curl_easy_init() : nullptr;
    if (!c) {
        log::warn("the connectivity probe could not start a web request");
        // A request that fails to start still gets a ticket; its first poll returns false.
        r.answer = false;
        return ticket;
    }
    // libcurl reads a timeout of 0 as none at all: the shortest wait is 1 ms,
    // the longest what the settings allow.
    const double bounded = std::min(kMaxProbeTimeoutSeconds, std::max(0.001, timeoutSeconds));
    // libcurl takes whole milliseconds: 2.5 seconds becomes 2500.
    const long ms = static_cast<long>(std::lround(bounded * 1000.0));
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
    // The ticket itself travels in the handle's private pointer, so poll can match a finished
    // transfer to its request. It is a number, not an address, and must not be dereferenced.
    curl_easy_setopt(c, CURLOPT_PRIVATE, reinterpret_cast<char*>(static_cast<std::uintptr_t>(ticket)));
    if (curl_multi_add_handle(multiOf(multi_), c) != CURLM_OK) {
        log::warn("the connectivity probe could not start a web request");
        curl_easy_cleanup(c);
        r.answer = false;
        return ticket;
    }
    // Stored only once the multi handle has accepted it, so a set pointer means the destructor has
    // a handle to remove.
    r.easy = c;
    // The first step (the name lookup begins on libcurl's resolver thread).
    int running = 0;
    curl_multi_perform(multiOf(multi_), &running);
    return ticket;
}

std::optional<bool> CurlWebProbe::poll(Ticket ticket) {
    const auto it = requests_.find(ticket);
    if (it == requests_.end()) return false;  // never started, or answered already
    if (!it->second.answer && multi_) {
        int running = 0;
        curl_multi_perform(multiOf(multi_), &running);
        int left = 0;
        // This drains every finished transfer, not just the one asked about.
        while (CURLMsg* m = curl_multi_info_read(multiOf(multi_), &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            CURL* c = m->easy_handle;
            // The message belongs to the multi handle and is invalid once the easy handle is
            // removed, so everything needed from it is read first.
            const CURLcode result = m->data.result;
            char* priv = nullptr;
            curl_easy_getinfo(c, CURLINFO_PRIVATE, &priv);
            long status = 0;
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            curl_multi_remove_handle(multiOf(multi_), c);
            curl_easy_cleanup(c);
            const auto done = requests_.find(static_cast<Ticket>(reinterpret_cast<std::uintptr_t>(priv)));
            if (done == requests_.end()) continue;
            done->second.easy = nullptr;
            // The status decides, not the result code: stopAtBody makes libcurl report a write
            // error even when a 200 came back. Status 0 means no HTTP response arrived.
            done->second.answer = status > 0;
            if (status <= 0)
                log::info("the connectivity probe of " + done->second.url +
                          " found no answer: " + curl_easy_strerror(result));
        }
    }
    // Copied out before the erase destroys the entry. While the value is empty the entry stays and
    // the caller asks again.
    const std::optional<bool> answer = it->second.answer;
    if (answer) requests_.erase(it);
    return answer;
}

}  // namespace engine::services
