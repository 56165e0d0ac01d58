/*
 * Lets a test script play the ad networks' side by turning `ad` lines into calls and flags on the
 * scripted networks. The driver hands a verb and the rest of its line to the installed extension,
 * which splits off one word at a time and throws DriverError for words it does not know. Other
 * verbs pass to the extension that was there before.
 */
#include "ads/AdDriverCommands.h"

#include <string>
#include <utility>

#include "platform/ads/ScriptedAds.h"
#include "platform/core/Runtime.h"
#include "platform/driver/Driver.h"

namespace qv {

namespace {

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

/// The first word of a command's arguments and the rest.
std::pair<std::string, std::string> firstWord(const std::string& s) {
  // Trimming first means the split never yields an empty word before real text: "  video  loaded "
  // gives "video" and "loaded", and a blank line gives two empty strings.
  std::string t = trimmed(s);
  size_t sp = t.find_first_of(" \t");
  if (sp == std::string::npos) return {t, ""};
  return {t.substr(0, sp), trimmed(t.substr(sp + 1))};
}

void adCommand(Runtime& rt, const std::string& rest) {
  auto [what, arg] = firstWord(rest);
  AdNetworks* n = rt.services.ads.get();
  auto* sdk = n ? dynamic_cast<ScriptedAdSdk*>(n->sdk.get()) : nullptr;
  auto* fb = n ? dynamic_cast<ScriptedFallbackNetwork*>(n->fallback.get()) : nullptr;
  // Both networks must be scripted even for a command that touches one; missing ad services leave
  // both pointers null and end here too.
  if (!sdk || !fb) throw DriverError("ad: the ad networks are not the scriptable ones");
  if (what == "video") {
    if (arg != "loaded" && arg != "failed" && arg != "earned" && arg != "closed" && arg != "opening")
      throw DriverError("ad video loaded|failed|earned|closed");
    sdk->videoEvent(arg);
  } else if (what == "fallback") {
    if (arg == "ready")
      fb->ready = true;
    else if (arg == "unready")
      fb->ready = false;
    else if (arg == "finished")
      fb->finish(ShowResult::Finished);
    else if (arg == "skipped")
      fb->finish(ShowResult::Skipped);
    else if (arg == "failed")
      fb->finish(ShowResult::Failed);
    else
      throw DriverError("ad fallback ready|unready|finished|skipped|failed");
  } else if (what == "thread") {
    if (arg != "on" && arg != "off") throw DriverError("ad thread on|off");
    sdk->eventsOnThread = fb->eventsOnThread = arg == "on";
  } else if (what == "banners") {
    if (arg != "fill" && arg != "nofill") throw DriverError("ad banners fill|nofill");
    sdk->bannerLoadsSucceed = arg == "fill";
  } else {
    throw DriverError("ad video|fallback|thread|banners ...");
  }
}

}  // namespace

void addAdCommands(Driver& driver, Runtime& rt) {
  // The old extension is moved into the lambda before the assignment replaces it. The runtime is
  // held by reference, so it must outlive the driver's use of this.
  driver.extension = [&rt, next = std::move(driver.extension)](const std::string& verb,
                                                               const std::string& rest) {
    if (verb == "ad") {
      adCommand(rt, rest);
      return true;
    }
    return next && next(verb, rest);
  };
}

}  // namespace qv
