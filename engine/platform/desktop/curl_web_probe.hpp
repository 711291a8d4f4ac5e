#pragma once
// The desktop's connectivity probe: one plain GET with libcurl, on the
// calling thread, bounded by the timeout for the connection and the whole
// request alike.
#include <string>

#include "engine/services/web_probe.hpp"

namespace engine::services {

// Online means some web server answered the request, whatever its status:
// a 404 or a redirect still came over the network. A refused connection, a
// name that does not resolve, a timeout or an address that is not http:// or
// https:// is offline. Redirects are not followed; the first answer is enough.
class CurlWebProbe final : public WebProbe {
public:
    bool reachable(const std::string& url, double timeoutSeconds) override;
};

}  // namespace engine::services
