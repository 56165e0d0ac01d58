// The preference store's file reader on mutated store files: the input is
// the whole file. Opening must give a usable store (the file's rows, or an
// empty store with the bad file moved aside) and a write and flush after it
// must not crash; the outcome is logged, never thrown.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"

namespace fs = std::filesystem;

namespace {
fs::path dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/quorvel-prefs-fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  const fs::path file = dir / "prefs.db";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  qv::Log log;
  log.echoToStderr = false;
  auto store = qv::PreferenceStore::openFile(file.string(), &log);
  for (const auto& [key, value] : store->entries()) (void)store->getString(key);
  store->setInt("levels1", 2);
  store->setInt("coins", 50);
  store->setString("level10", "00:12");
  store->flush();
  return 0;
}
