/*
 * Puts shared text on the SDL clipboard and picks the sheet the game talks to, recording failed
 * copies as well as successful ones.
 */
#include "engine/services/share_sheet.hpp"

#include <SDL.h>

#include "engine/core/log.hpp"
#include "engine/services/recording_share_sheet.hpp"

namespace engine::services {
namespace {
ShareSheet* installed = nullptr;
}  // namespace

void ClipboardShareSheet::share(const std::string& subject, const std::string& text) {
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) {
        log::warn("nothing shared: there is no clipboard without a window");
        // The empty confirmation replaces one left by an earlier successful share.
        record(subject, text, "");
        return;
    }
    if (SDL_SetClipboardText((subject + "\n\n" + text).c_str()) != 0) {
        log::warn(std::string("nothing shared: the clipboard refused the text: ") + SDL_GetError());
        record(subject, text, "");
        return;
    }
    record(subject, text, kCopiedConfirmation);
}

ShareSheet& shareSheet() {
    static RecordingShareSheet recording;
    return installed ? *installed : recording;
}

// Not owned: the sheet must outlive its use here, and null brings back the recording one.
void setShareSheet(ShareSheet* sheet) { installed = sheet; }

}  // namespace engine::services
