// The persistent key-value store of 32-bit integers, 32-bit floats and texts.
//
// Reads come from memory (some behaviours read it every frame); a write is
// visible at once and reaches the disk at the next flush. A read with a type
// other than the stored one gives the reader's default. Keys and texts are
// UTF-8; a write of anything else is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace qv {

class Log;

using PrefValue = std::variant<int32_t, float, std::string>;

/// Whether `s` is well-formed UTF-8.
bool isUtf8(const std::string& s);

/// Where flushed values live. The store talks to it only at open and flush.
class PrefsBackend {
 public:
  /// What a flush writes for a changed key, given what the file holds for it
  /// at the moment of writing (null: nothing usable) and this process's value.
  using Resolve =
      std::function<PrefValue(const std::string& key, const PrefValue* stored, const PrefValue& mine)>;

  virtual ~PrefsBackend() = default;
  virtual std::map<std::string, PrefValue> loadAll() = 0;
  /// Writes the changed keys (each as `resolve` says) and removes the deleted
  /// ones, all or nothing. Returns the values written.
  virtual std::map<std::string, PrefValue> commit(const std::map<std::string, PrefValue>& changed,
                                                  const std::set<std::string>& deleted,
                                                  const Resolve& resolve) = 0;
};

class PreferenceStore {
 public:
  /// A store that keeps nothing beyond the process.
  PreferenceStore() = default;
  explicit PreferenceStore(std::unique_ptr<PrefsBackend> backend);
  /// Opens (or creates) the store file. A missing, unreadable or corrupt file
  /// gives an empty store; a bad file is moved aside and one line logged. A
  /// file that is not a regular file is refused, with one line. While another
  /// copy of the game holds the store, this one shows the saved progress but
  /// keeps its changes in memory. A store that cannot be written at open
  /// (a full disk, a read-only place) is tried again at every flush.
  static std::shared_ptr<PreferenceStore> openFile(const std::string& path, Log* log);

  int32_t getInt(const std::string& key, int32_t defaultValue = 0) const;
  float getFloat(const std::string& key, float defaultValue = 0.0f) const;
  std::string getString(const std::string& key, const std::string& defaultValue = "") const;
  void setInt(const std::string& key, int32_t value);
  void setFloat(const std::string& key, float value);
  void setString(const std::string& key, const std::string& value);
  bool hasKey(const std::string& key) const;
  void deleteKey(const std::string& key);
  /// Persists every write since the last flush; a failure is logged, and the
  /// writes stay pending for the next flush. A key set back to the value the
  /// file had is not written, and progress another writer raised in the file
  /// meanwhile ("levels" and "vehicle" keys, coins) is never lowered.
  void flush();
  bool hasUnflushedWrites() const { return !changed_.empty() || !deleted_.empty(); }

  const std::map<std::string, PrefValue>& entries() const { return values_; }
  const PrefValue* find(const std::string& key) const;
  void setLog(Log* log) { log_ = log; }

  /// What a reopening at flush time gives: the file's backend and whatever
  /// must live as long as it (the instance lock).
  struct Reopened {
    std::unique_ptr<PrefsBackend> backend;
    std::shared_ptr<void> keepAlive;
  };
  /// Keeps `keepAlive` for the store's life.
  void hold(std::shared_ptr<void> keepAlive) { keepAlive_ = std::move(keepAlive); }
  /// Flushes first call `reopen` until it gives a backend; until then the
  /// writes stay pending.
  void retryWith(std::function<Reopened()> reopen) { reopen_ = std::move(reopen); }

 private:
  void set(const std::string& key, PrefValue v);
  bool tryReopen();

  std::map<std::string, PrefValue> values_;
  std::map<std::string, PrefValue> changed_;
  std::set<std::string> deleted_;
  /// The values as last read from or written to the backend.
  std::map<std::string, PrefValue> base_;
  std::unique_ptr<PrefsBackend> backend_;
  std::function<Reopened()> reopen_;
  std::shared_ptr<void> keepAlive_;
  Log* log_ = nullptr;
};

}  // namespace qv
