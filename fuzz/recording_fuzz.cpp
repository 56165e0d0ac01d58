// The recording reader on mutated recordings, as --replay reads a file from
// anyone: the input is the whole file. Reading must refuse it or give a
// recording whose streams decode within bounds, and such a recording must
// write back to bytes that read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/replay/Recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  std::optional<qv::Recording> rec = qv::Recording::decode(bytes, &why);
  if (!rec) {
    if (why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  qv::Recording::Tape tape = rec->tape();
  std::optional<qv::Recording> again = qv::Recording::decode(rec->encode());
  if (!again || again->encode() != rec->encode()) std::abort();
  qv::Recording::Tape back = again->tape();
  if (back.frames.size() != tape.frames.size() || back.steps.size() != tape.steps.size()) std::abort();
  (void)qv::poseAt(tape.poses, 1.0f);
  return 0;
}
