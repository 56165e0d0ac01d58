// The content loader on one mutated file: the input is a path inside the
// content folder, a newline, and the text that stands in for that file; the
// rest of the shipped content is read as it is. Any outcome but a load or
// one ContentError is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/GameTypes.h"
#include "platform/content/ContentLibrary.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::registerGameTypes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  if (nl == std::string::npos || nl == 0) return -1;  // not worth keeping in the corpus
  const std::string file = input.substr(0, nl);
  const std::string text = input.substr(nl + 1);
  qv::ContentLibrary library;
  try {
    library.loadWithFile(QUORVEL_CONTENT_DIR, file, text);
  } catch (const qv::ContentError&) {
  }
  return 0;
}
