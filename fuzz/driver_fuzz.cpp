// The driver's script reader and command parser on mutated scripts, run
// against one headless game on the shipped content (kept across inputs, with
// its store in memory). A script ends at its first error with one answer
// line; anything else (a crash, an escaped exception, a hang) is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "ads/AdDriverCommands.h"
#include "app/Game.h"
#include "platform/driver/Driver.h"
#include "platform/services/Log.h"

namespace {

/// Swallows the answers.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

qv::Game* game = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::GameOptions opts;
  opts.contentDir = QUORVEL_CONTENT_DIR;
  opts.persistent = false;
  qv::Services services = qv::Services::headless();
  services.log->echoToStderr = false;
  game = new qv::Game(opts, std::move(services));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NullBuffer sink;
  static std::ostream out(&sink);
  qv::Driver driver(game->runtime(), out);
  qv::addAdCommands(driver, game->runtime());
  // A script of a few kilobytes could otherwise ask for hours of play; the
  // fuzzer wants many scripts a second, not long ones.
  driver.maxFramesPerCommand = 8;
  std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
  driver.run(script);
  game->runtime().services.log->drain();
  return 0;
}
