#pragma once
// What differs between the platforms the game runs on, in one list. Each
// platform has its own folder below this one (desktop/, web/) whose files fill
// every seam here; the build compiles the folder of the platform it builds for
// and no other. The SDL window (desktop_sdl.hpp) serves both: SDL has a
// backend for each.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace engine::audio {
class Vibrator;
}
namespace engine::services {
class LinkOpener;
class ShareSheet;
class WebProbe;
}  // namespace engine::services

namespace engine::platform {

// Calls `frame` once per displayed frame until it returns false, then calls
// `finished` once. The desktop loops here and returns when it is over; the
// browser owns the loop, so there this returns at once and the frames come
// from the page's animation frames (whatever `frame` needs, it keeps alive).
void runFrames(std::function<bool()> frame, std::function<void()> finished);

// Makes the data folder ready and calls `ready` once it is: at once on the
// desktop; in the browser after the saved files came back from the page's
// persistent storage. From then on every change to the folder is kept there.
void openDataFolder(const std::filesystem::path& dir, std::function<void()> ready);
// Writes the data folder's latest changes through to lasting storage now
// (the browser's; the desktop's files are there already).
void keepDataFolder();

// Before the sound device opens: silences the platform's own sound library
// where it talks on the console by itself.
void quietSoundSystem();

// The platform's own services for a player's run (never for headless runs
// and tests, which use the recording doubles).
std::unique_ptr<services::LinkOpener> makeLinkOpener();
std::unique_ptr<services::ShareSheet> makeShareSheet();
// The device's motor, or nothing where there is none.
std::unique_ptr<audio::Vibrator> makeVibrator();
// The connectivity probe the game uses unless one is installed.
services::WebProbe& systemWebProbe();

// The colour beside the game where the window is wider than the game. The
// browser's canvas is only the game's column, so the page paints its own
// bands (and the phone's status bar) with it; a desktop window draws its
// bands itself and needs nothing.
void showBandColor(float r, float g, float b);

// The state a person or a test may read from outside the game (the page's
// console in the browser): the text `provider` returns, while it is set.
void setStateProvider(std::function<std::string()> provider);

}  // namespace engine::platform
