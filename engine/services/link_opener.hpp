#pragma once
// Opening a link in the platform's handler: the mail application for mailto:,
// the browser for web pages, the store application for store pages. The game
// never learns whether the link opened.
#include <string>
#include <string_view>
#include <vector>

namespace engine::services {

// The longest link the game opens: a mail with the device's details in its
// body is well under a kilobyte; a link of megabytes is a broken setting.
inline constexpr std::size_t kMaxLinkBytes = 8192;

// True for the links the game opens: http://, https://, mailto:, market:
// (Google Play) and itms-apps: (the App Store), the scheme in any case; a
// web link with a host after its "//"; at most kMaxLinkBytes. No other
// scheme, no link without one, and nothing with a control character.
bool isAllowedLink(std::string_view url);

// True for a mail address as the settings give one, to put after "mailto:":
// name@domain, no spaces or control characters, and nothing that would end
// the address and start the link's own fields ("?", "&", "#", ",", ...).
bool isMailAddress(std::string_view address);

// Every opener (the desktop's, the headless recorder, the web page's) takes
// its links through open(), which hands on only what isAllowedLink allows,
// so what a headless run records is what a window would open.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // A refused link logs one line and goes nowhere.
    void open(const std::string& url);
    // Every link handed on to the platform in this run, in order.
    virtual const std::vector<std::string>& opened() const = 0;

protected:
    // An allowed link, to hand on.
    virtual void openAllowed(const std::string& url) = 0;
};

// The opener the game uses: the one installed, else a built-in recording one.
LinkOpener& linkOpener();
void setLinkOpener(LinkOpener* opener);

}  // namespace engine::services
