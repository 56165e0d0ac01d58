// The platform services game code talks to. Each is a small interface or
// data model with a headless implementation; the desktop build swaps in
// window, sound and physics backends without game code knowing.
#pragma once

#include <memory>

namespace qv {

class Log;
class Analytics;
class Device;
class Input;
class AudioSystem;
class UISystem;
class PreferenceStore;
class PhysicsWorld;
class AndroidBridge;
struct AdNetworks;

struct Services {
  std::shared_ptr<Log> log;
  std::shared_ptr<Analytics> analytics;
  std::shared_ptr<Device> device;
  std::shared_ptr<Input> input;
  std::shared_ptr<AudioSystem> audio;
  std::shared_ptr<UISystem> ui;
  std::shared_ptr<PreferenceStore> prefs;
  std::shared_ptr<PhysicsWorld> physics;
  std::shared_ptr<AndroidBridge> android;  ///< the host system's Java classes
  std::shared_ptr<AdNetworks> ads;         ///< the ad network and its fallback

  /// Everything in memory: no files, no window, no sound device. Defined
  /// beside the models it builds (platform/headless, in the platform_sim
  /// layer): a caller links that layer.
  static Services headless();
};

}  // namespace qv
