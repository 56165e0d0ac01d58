#include "platform/web/BrowserLoop.h"

#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Reflection.h"
#include "platform/core/Runtime.h"
#include "platform/driver/Driver.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "platform/ui/UILayout.h"

namespace qv {

namespace {

struct BrowserPlay {
  Runtime* rt = nullptr;
  std::function<bool()> frame;
  std::function<void()> finish;
  std::function<const UILayout*()> layout;
  std::ostringstream driverOut;
  std::unique_ptr<Driver> driver;
  std::string reply;
  bool stopped = false;
  double pendingSinceMs = -1;  ///< when the store last got writes it has not flushed
};

BrowserPlay* play = nullptr;  // lives as long as the page

/// A tab can be closed at any moment without a word to the page: writes to
/// the store reach its file within this time, not only at the game's own
/// flushes (a scene change, a purchase), and the file then goes to the
/// browser's storage.
constexpr double kFlushDelayMs = 1000;

void flushWhenDue() {
  PreferenceStore* prefs = play->rt->services.prefs.get();
  if (!prefs || !prefs->hasUnflushedWrites()) {
    play->pendingSinceMs = -1;
    return;
  }
  double now = emscripten_get_now();
  if (play->pendingSinceMs < 0) {
    play->pendingSinceMs = now;
  } else if (now - play->pendingSinceMs >= kFlushDelayMs) {
    prefs->flush();  // a failed flush keeps the writes: tried again after the delay
    play->pendingSinceMs = -1;
  }
}

void stop() {
  if (play->stopped) return;
  play->stopped = true;
  emscripten_cancel_main_loop();
  if (play->finish) play->finish();
  // What was saved up to here reaches the browser's storage.
  if (play->rt->services.prefs) play->rt->services.prefs->flush();
  syncStorageIfChanged();
  EM_ASM({
    if (Module.onGameStopped) Module.onGameStopped();
  });
}

void oneFrame(void*) {
  if (play->stopped) return;
  bool more = false;
  try {
    more = play->frame();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel: the window stopped on an unexpected error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "quorvel: the window stopped on an unexpected error: an unknown error\n");
  }
  if (!more) {
    stop();
    return;
  }
  flushWhenDue();
  syncStorageIfChanged();
}

}  // namespace

void syncStorageIfChanged() {
  EM_ASM({
    if (Module.syncStorageIfChanged) Module.syncStorageIfChanged();
  });
}

/// Hands the level being played to the autopilot from here on: it drives
/// with the player's own controls (the pedals and the left/right buttons of
/// the button scheme), as `--autopilot` does on the desktop. The component
/// is made by its registered type name: the platform knows no game classes.
static void startAutopilot(const std::string& rest) {
  if (!rest.empty()) throw DriverError("autopilot takes no argument");
  const TypeInfo* type = TypeRegistry::instance().find("Autopilot");
  if (!type || !type->factory) throw DriverError("this game has no autopilot");
  play->rt->createObject("Autopilot")->addComponent(type->factory());
  play->rt->runPendingStarts();
  play->driverOut << nlohmann::json({{"autopilot", "driving"}}).dump() << '\n';
}

/// The page's own driver commands, beside those of --script:
///   screen EXPR   where the UI object EXPR was drawn last frame:
///                 {"screen": EXPR, "rect": [x0, y0, x1, y1], "size": [w, h]}
///                 in the canvas's pixels, origin at the bottom left (as
///                 touches are); "rect" is null when it was not drawn.
///   autopilot     the autopilot drives the current level from here on
///                 (with the button scheme chosen): {"autopilot": "driving"}
/// A browser test taps where a player would, finding the spot this way.
static bool pageCommand(const std::string& verb, const std::string& rest) {
  if (verb == "autopilot") {
    startAutopilot(rest);
    return true;
  }
  if (verb != "screen") return false;
  Value v = play->driver->evaluate(rest);
  GameObject* o = nullptr;
  if (v.is<Ref<GameObject>>()) o = v.as<Ref<GameObject>>().get();
  if (v.is<Ref<Component>>())
    if (Component* c = v.as<Ref<Component>>().get()) o = c->gameObject();
  if (!o) throw DriverError("'" + rest + "' is no object");
  const UILayout* layout = play->layout ? play->layout() : nullptr;
  const UIElement* e = layout ? layout->find(o) : nullptr;
  nlohmann::json rect = nullptr;
  if (e && e->visible) rect = {e->clip.x0, e->clip.y0, e->clip.x1, e->clip.y1};
  nlohmann::json size = {layout ? layout->width() : 0, layout ? layout->height() : 0};
  play->driverOut << nlohmann::json({{"screen", rest}, {"rect", rect}, {"size", size}}).dump() << '\n';
  return true;
}

void runFramesInBrowser(Runtime& rt, std::function<bool()> frame, std::function<void()> finish,
                        std::function<const UILayout*()> layout) {
  play = new BrowserPlay();
  play->rt = &rt;
  play->frame = std::move(frame);
  play->finish = std::move(finish);
  play->layout = std::move(layout);
  play->driver = std::make_unique<Driver>(rt, play->driverOut);
  play->driver->extension = pageCommand;
  EM_ASM({
    if (Module.onGameStarted) Module.onGameStarted();
  });
  // 0: at the display's rate. The last argument leaves this function by an
  // exception the browser catches, so the caller's stack is never returned to.
  emscripten_set_main_loop_arg(oneFrame, nullptr, 0, 1);
}

}  // namespace qv

extern "C" {

/// Runs one line of the automation driver (the commands of --script) and
/// gives its answer: the JSON lines it printed, or {"error": ...}.
EMSCRIPTEN_KEEPALIVE const char* quorvel_driver(const char* line) {
  using qv::play;
  if (!play) return "{\"error\": \"the game is not running\"}\n";
  play->driverOut.str("");
  play->driverOut.clear();
  try {
    play->driver->execute(line ? line : "");
  } catch (const std::exception& e) {
    play->driverOut << nlohmann::json({{"error", e.what()}})
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                    << '\n';
  }
  play->reply = play->driverOut.str();
  qv::syncStorageIfChanged();
  return play->reply.c_str();
}

/// The page went out of sight (another tab, the phone's home screen) or is
/// being closed: the game pauses as a minimised window does, and every
/// pending write reaches the store and the browser's storage now, since a
/// tab may be closed without any further notice.
EMSCRIPTEN_KEEPALIVE void quorvel_page_hidden() {
  using qv::play;
  if (!play || play->stopped) return;
  try {
    play->rt->setPaused(true);
    if (play->rt->services.prefs) play->rt->services.prefs->flush();
  } catch (const std::exception& e) {
    qv::logInfo(std::string("Page hidden: ") + e.what());
  }
  qv::syncStorageIfChanged();
}

/// The phone's accelerometer, in g along the screen's axes as the game reads
/// it (x: tilted right is positive; lying face up reads z = -1). The page
/// turns devicemotion's readings to the screen's orientation first.
EMSCRIPTEN_KEEPALIVE void quorvel_motion(float x, float y, float z) {
  using qv::play;
  if (!play || play->stopped) return;
  play->rt->services.input->setAcceleration({x, y, z});
}

EMSCRIPTEN_KEEPALIVE void quorvel_page_shown() {
  using qv::play;
  if (!play || play->stopped) return;
  play->rt->setPaused(false);
}

}  // extern "C"
