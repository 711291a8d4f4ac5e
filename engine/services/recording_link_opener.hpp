#pragma once
// RecordingLinkOpener: the recording double of LinkOpener (tests, headless runs), kept out of the interface's header.
#include <sys/types.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services/link_opener.hpp"

namespace engine::services {

// Headless runs and tests: keeps every link it is asked to open, starts nothing.
class RecordingLinkOpener final : public LinkOpener {
public:
    const std::vector<std::string>& opened() const override { return opened_; }

private:
    void openAllowed(const std::string& url) override { opened_.push_back(url); }
    std::vector<std::string> opened_;
};

}  // namespace engine::services
