// The window's front end as one table of entry points. On the desktop it is
// built as a module of its own (libquorvel_front.so) that the executable
// opens only when it shows a window: SDL, its sound and display libraries,
// FreeType, libepoxy and libpng are some sixty shared libraries, and loading
// them was most of the time a headless start takes. In the browser the table
// is linked in.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/window/WindowApp.h"

namespace qv {

class Driver;
class Runtime;

struct FrontEnd {
  int (*runWindowed)(Runtime& rt, const PlayOptions& options);
  int (*runScriptInWindow)(Runtime& rt, std::istream& script, std::ostream& out, const WindowOptions& window,
                           const std::function<void(Driver&)>& extend);
  void (*connectDesktopServices)(Runtime& rt, const std::vector<std::string>& messengers);
};

/// The module's file name, found beside the executable (a build tree) or in
/// PREFIX/lib/quorvel (installed).
constexpr const char* kFrontEndModule = "libquorvel_front.so";
/// The symbol the executable looks up in the module.
constexpr const char* kFrontEndEntry = "quorvel_front_end";

}  // namespace qv

extern "C" const qv::FrontEnd* quorvel_front_end();
