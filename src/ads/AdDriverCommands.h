// The driver's `ad` commands: a script plays the scripted ad networks' part
// (a video loads, fails, pays, closes; the fallback network is ready or not;
// events arrive on a thread; banners fill or not). They are an extension of
// the driver that whoever makes one adds, so the driver knows no ad network.
#pragma once

namespace qv {

class Driver;
class Runtime;

/// Adds the `ad` commands, acting on the runtime's ad networks, to the
/// driver, in front of any extension it has.
void addAdCommands(Driver& driver, Runtime& rt);

}  // namespace qv
