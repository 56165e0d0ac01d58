// The persistent key-value store of 32-bit integers, 32-bit floats and texts.
//
// Reads come from memory (some behaviours read it every frame); a write is
// visible at once and reaches the disk at the next flush. A read with a type
// other than the stored one gives the reader's default.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace qv {

class Log;

using PrefValue = std::variant<int32_t, float, std::string>;

/// Where flushed values live. The store talks to it only at open and flush.
class PrefsBackend {
 public:
  virtual ~PrefsBackend() = default;
  virtual std::map<std::string, PrefValue> loadAll() = 0;
  /// Writes the changed keys and removes the deleted ones, all or nothing.
  virtual void commit(const std::map<std::string, PrefValue>& changed,
                      const std::set<std::string>& deleted) = 0;
};

class PreferenceStore {
 public:
  /// A store that keeps nothing beyond the process.
  PreferenceStore() = default;
  explicit PreferenceStore(std::unique_ptr<PrefsBackend> backend);
  /// Opens (or creates) the store file. A missing, unreadable or corrupt file
  /// gives an empty store; a bad file is moved aside and one line logged.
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
  /// writes stay pending for the next flush.
  void flush();
  bool hasUnflushedWrites() const { return !changed_.empty() || !deleted_.empty(); }

  const std::map<std::string, PrefValue>& entries() const { return values_; }
  const PrefValue* find(const std::string& key) const;
  void setLog(Log* log) { log_ = log; }

 private:
  void set(const std::string& key, PrefValue v);

  std::map<std::string, PrefValue> values_;
  std::map<std::string, PrefValue> changed_;
  std::set<std::string> deleted_;
  std::unique_ptr<PrefsBackend> backend_;
  Log* log_ = nullptr;
};

}  // namespace qv
