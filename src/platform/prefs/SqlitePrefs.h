// The preference store's file: one SQLite table of (key, type, value) rows.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/prefs/PreferenceStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

/// Why a store file could not be used. A corrupt file is ours to move aside;
/// anything else (no permission, locked, disk trouble) leaves the file alone,
/// because it may still hold the player's progress.
class PrefsFileError : public std::runtime_error {
 public:
  PrefsFileError(const std::string& what, bool corrupt) : std::runtime_error(what), corrupt_(corrupt) {}
  bool corrupt() const { return corrupt_; }

 private:
  bool corrupt_;
};

/// The store's path (or its journal's) names something other than a regular
/// file: a FIFO, a device, a directory. It is never opened, since opening a
/// FIFO would wait for ever, and never moved aside, since it is not ours.
class PrefsNotAFileError : public PrefsFileError {
 public:
  explicit PrefsNotAFileError(const std::string& what) : PrefsFileError(what, false) {}
};

class SqlitePrefsBackend : public PrefsBackend {
 public:
  /// Opens the store at `path`, creating it if missing, and checks and reads
  /// it whole. Throws PrefsFileError if it cannot be used for reading and
  /// writing.
  explicit SqlitePrefsBackend(const std::string& path);
  ~SqlitePrefsBackend() override;
  SqlitePrefsBackend(const SqlitePrefsBackend&) = delete;
  SqlitePrefsBackend& operator=(const SqlitePrefsBackend&) = delete;

  /// The first call hands over what was read at open; later calls re-read.
  std::map<std::string, PrefValue> loadAll() override;
  /// One transaction, which re-reads each changed key's stored row before
  /// writing it; throws std::runtime_error and leaves the file as it was.
  std::map<std::string, PrefValue> commit(const std::map<std::string, PrefValue>& changed,
                                          const std::set<std::string>& deleted,
                                          const Resolve& resolve) override;

  /// Reads a store without writing anything next to it, for when its
  /// directory or the file itself cannot be written, or while another copy
  /// of the game holds it. Throws PrefsFileError.
  static std::map<std::string, PrefValue> readOnly(const std::string& path);

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  std::map<std::string, PrefValue> loaded_;
  bool loadedTaken_ = false;
};

}  // namespace qv
