#pragma once
// The desktop's connectivity probe: plain GETs with libcurl on one multi
// handle, bounded by the timeout for the connection and the whole request
// alike. Starting a request and asking for its answer both return at once;
// the transfers move on each time an answer is asked for.
#include <map>
#include <optional>
#include <string>

#include "engine/services/web_probe.hpp"

namespace engine::services {

// Online means some web server answered the request, whatever its status:
// a 404 or a redirect still came over the network. A refused connection, a
// name that does not resolve, a timeout or an address that is not http:// or
// https:// is offline. Redirects are not followed; the first answer is enough.
class CurlWebProbe final : public WebProbe {
public:
    CurlWebProbe();
    ~CurlWebProbe() override;
    CurlWebProbe(const CurlWebProbe&) = delete;
    CurlWebProbe& operator=(const CurlWebProbe&) = delete;

    Ticket start(const std::string& url, double timeoutSeconds) override;
    std::optional<bool> poll(Ticket ticket) override;

private:
    struct Request {
        void* easy = nullptr;  // CURL*
        std::string url;
        std::optional<bool> answer;
    };
    void* multi_ = nullptr;  // CURLM*
    Ticket last_ = 0;
    std::map<Ticket, Request> requests_;
};

}  // namespace engine::services
