#include "platform/window/WindowScript.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <filesystem>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "platform/ads/HouseAds.h"
#include "platform/android/AndroidBridge.h"
#include "platform/core/Runtime.h"
#include "platform/driver/Driver.h"
#include "platform/gl/GameView.h"
#include "platform/services/Log.h"
#include "platform/window/Screenshot.h"

namespace qv {

namespace {

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

/// The window's side of a scripted run: it shows what the driver advanced.
class ScriptedWindow {
 public:
  ScriptedWindow(Window& window, GameView& view) : window_(window), view_(view) {}

  /// Draws the game as it stands and shows it.
  void present() {
    drawCurrent();
    window_.swap();
  }

  /// Draws the game as it stands and writes that picture; the size drawn.
  void shot(const std::string& path, int* width, int* height) {
    drawCurrent();
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::string err;
    RgbImage image = readFramebuffer(width_, height_);
    window_.swap();
    if (!writePng(path, image, &err)) throw DriverError("shot: " + err);
    *width = image.width;
    *height = image.height;
  }

 private:
  void drawCurrent() {
    // The window's own events keep it alive; none of them reaches the game:
    // the script is its only input.
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) throw DriverError("the window was closed");
    window_.drawableSize(&width_, &height_);
    view_.layout(width_, height_);
    view_.draw(width_, height_);
  }

  Window& window_;
  GameView& view_;
  int width_ = 0, height_ = 0;
};

}  // namespace

int runScriptInWindow(Runtime& rt, std::istream& script, std::ostream& out, const WindowOptions& options,
                      const std::function<void(Driver&)>& extend) {
  std::string error;
  WindowOptions wo = options;
  wo.vsync = false;  // the script sets the pace, not the display
  std::unique_ptr<Window> window = Window::open(wo, &error);
  if (!window) {
    std::fprintf(stderr, "quorvel: %s (use --headless to run the script without a window)\n", error.c_str());
    return 2;
  }
  logInfo("Window: " + window->glDescription());
  GameView view(rt);
  std::string warning;
  if (!view.init(&error, &warning)) {
    std::fprintf(stderr, "quorvel: the renderer cannot start: %s\n", error.c_str());
    return 2;
  }
  if (!warning.empty()) logInfo("Renderer: " + warning);

  ScriptedWindow shown(*window, view);
  Driver driver(rt, out);
  if (extend) extend(driver);
  driver.afterFrame = [&] { shown.present(); };
  driver.extension = [&](const std::string& verb, const std::string& rest) {
    if (verb == "desktop") {
      // What play in the window shows besides the game: the house ads'
      // banners and video overlay (the scripted networks show nothing) and
      // a share's on-screen notice. Links still open nothing.
      if (!trimmed(rest).empty()) throw DriverError("desktop takes no value");
      rt.services.ads = makeHouseAdNetworks();
      if (auto* bridge = dynamic_cast<DesktopAndroidBridge*>(rt.services.android.get()))
        bridge->installedPackages.push_back("com.whatsapp");
      return true;
    }
    if (verb != "shot") return false;
    std::string path = unquote(rest);
    if (path.empty()) throw DriverError("shot FILE");
    int w = 0, h = 0;
    shown.shot(path, &w, &h);
    out << nlohmann::json({{"shot", path}, {"size", {w, h}}})
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
        << '\n'
        << std::flush;
    return true;
  };
  shown.present();
  int rc = driver.run(script);
  out << std::flush;
  return rc;
}

}  // namespace qv
