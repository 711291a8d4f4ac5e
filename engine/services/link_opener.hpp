#pragma once
// Opening a link in the platform's handler: the mail application for mailto:,
// the browser for web pages, the store application for store pages. The game
// never learns whether the link opened.
#include <string>
#include <string_view>
#include <vector>

namespace engine::services {

// True for the links the game opens: http://, https://, mailto:, market:
// (Google Play) and itms-apps: (the App Store), the scheme in any case. No
// other scheme, no link without one, and nothing with a control character.
bool isAllowedLink(std::string_view url);

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual void open(const std::string& url) = 0;
    // Every link handed on to the platform in this run, in order.
    virtual const std::vector<std::string>& opened() const = 0;
};

// Headless runs and tests: keeps every link it is asked to open, starts nothing.
class RecordingLinkOpener final : public LinkOpener {
public:
    void open(const std::string& url) override { opened_.push_back(url); }
    const std::vector<std::string>& opened() const override { return opened_; }

private:
    std::vector<std::string> opened_;
};

// The opener the game uses: the one installed, else a built-in recording one.
LinkOpener& linkOpener();
void setLinkOpener(LinkOpener* opener);

}  // namespace engine::services
