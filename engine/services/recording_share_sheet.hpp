#pragma once
// RecordingShareSheet: the recording double of ShareSheet (tests, headless runs), kept out of the interface's header.
#include <string>
#include <vector>

#include "engine/services/share_sheet.hpp"

namespace engine::services {

// Headless runs and tests: records, and confirms as the desktop would.
class RecordingShareSheet final : public ShareSheet {
public:
    void share(const std::string& subject, const std::string& text) override {
        record(subject, text, kCopiedConfirmation);
    }
};

}  // namespace engine::services
