#pragma once
// The share sheet: the game hands it a subject and a text and learns nothing
// back. The desktop has no share sheet, so it copies both to the clipboard and
// leaves a short confirmation the game may show.
#include <string>
#include <vector>

namespace engine::services {

struct SharedText {
    std::string subject;
    std::string text;
    bool operator==(const SharedText&) const = default;
};

inline constexpr const char* kCopiedConfirmation = "Copied to the clipboard";

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual void share(const std::string& subject, const std::string& text) = 0;
    // What the last share asks the game to show ("" when there is nothing to say).
    const std::string& lastConfirmation() const { return confirmation_; }
    // Every share of this run, in order.
    const std::vector<SharedText>& shared() const { return shared_; }

protected:
    void record(const std::string& subject, const std::string& text, std::string confirmation) {
        shared_.push_back({subject, text});
        confirmation_ = std::move(confirmation);
    }

private:
    std::string confirmation_;
    std::vector<SharedText> shared_;
};

// The desktop's: subject, a blank line and the text on the clipboard, when
// SDL's video is running (there is no clipboard without it; one log line).
class ClipboardShareSheet final : public ShareSheet {
public:
    void share(const std::string& subject, const std::string& text) override;
};

// The share sheet the game uses: the one installed, else a built-in recording one.
ShareSheet& shareSheet();
void setShareSheet(ShareSheet* sheet);

}  // namespace engine::services
