#include "platform/prefs/SqlitePrefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/prefs/InstanceLock.h"
#include "platform/services/Log.h"

namespace fs = std::filesystem;

namespace qv {

namespace {

// Type tags as stored in the `type` column. The `value` column has no declared
// type, so SQLite keeps integers and texts exactly as bound.
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";
constexpr const char* kTypeText = "text";

constexpr const char* kCreateTable =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)";

// How long to wait for another process (a second copy of the game) to let go
// of the file before giving up on this open or flush.
constexpr int kBusyTimeoutMs = 2000;

bool isCorruptCode(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return true;
    default:
      return false;
  }
}

std::string errorText(sqlite3* db, int rc) {
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

[[noreturn]] void failOpen(sqlite3* db, int rc, const std::string& doing) {
  throw PrefsFileError(doing + ": " + errorText(db, rc), isCorruptCode(rc));
}

[[noreturn]] void badContents(const std::string& what) {
  throw PrefsFileError(what, true);
}

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

StmtPtr prepareForOpen(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc != SQLITE_OK) failOpen(db, rc, "cannot read it");
  return StmtPtr(s);
}

std::string columnString(sqlite3_stmt* s, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  int bytes = sqlite3_column_bytes(s, col);
  return text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

// Runs a statement whose result we do not need, such as a pragma.
void execForOpen(sqlite3* db, const char* sql, const char* doing = "cannot set it up") {
  StmtPtr s = prepareForOpen(db, sql);
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) failOpen(db, rc, doing);
}

// The first read of the file, so this is also where "not a database" shows.
void checkIntegrity(sqlite3* db) {
  StmtPtr s = prepareForOpen(db, "PRAGMA quick_check");
  int rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW) failOpen(db, rc, "integrity check could not run");
  std::string verdict = columnString(s.get(), 0);
  if (verdict != "ok") badContents("integrity check failed: " + verdict);
}

// Returns false for a database with nothing in it yet (a new or empty file).
bool checkSchema(sqlite3* db) {
  StmtPtr count = prepareForOpen(db, "SELECT count(*) FROM sqlite_master");
  int rc = sqlite3_step(count.get());
  if (rc != SQLITE_ROW) failOpen(db, rc, "cannot read its schema");
  if (sqlite3_column_int64(count.get(), 0) == 0) return false;

  // Other objects next to ours are tolerated so a later version can add some
  // without an older one throwing the player's progress away.
  StmtPtr cols = prepareForOpen(db, "PRAGMA table_info(prefs)");
  std::vector<std::pair<std::string, bool>> found;
  while ((rc = sqlite3_step(cols.get())) == SQLITE_ROW)
    found.emplace_back(columnString(cols.get(), 1), sqlite3_column_int(cols.get(), 5) != 0);
  if (rc != SQLITE_DONE) failOpen(db, rc, "cannot read its schema");
  if (found.empty()) badContents("it holds no preference table");
  const std::vector<std::pair<std::string, bool>> expected{{"key", true}, {"type", false}, {"value", false}};
  if (found != expected) badContents("its preference table has unexpected columns");
  return true;
}

// A file this version set up before, in a directory where a new file can
// take a byte now (the journal goes there): the journaled probe write would
// change nothing, and its four syncs are most of a quick start's wait. The
// byte goes to a scratch file of our own, never synced and removed at once;
// whatever fails here (a read-only file or directory, a full disk, a file
// size limit) sends the start through the journaled probe, which reports it.
bool readyAndWritable(sqlite3* db, const std::string& path) {
  StmtPtr v = prepareForOpen(db, "PRAGMA user_version");
  if (sqlite3_step(v.get()) != SQLITE_ROW || sqlite3_column_int(v.get(), 0) != 1) return false;
  if (sqlite3_db_readonly(db, "main") != 0 || access(path.c_str(), W_OK) != 0) return false;
  const std::string scratch = path + "-startcheck-" + std::to_string(getpid());
  int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool wrote = ::write(fd, "q", 1) == 1;
  ::close(fd);
  ::unlink(scratch.c_str());
  return wrote;
}

std::map<std::string, PrefValue> readRows(sqlite3* db) {
  StmtPtr s = prepareForOpen(db, "SELECT key, type, value FROM prefs");
  std::map<std::string, PrefValue> out;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    if (sqlite3_column_type(s.get(), 0) != SQLITE_TEXT || sqlite3_column_type(s.get(), 1) != SQLITE_TEXT)
      badContents("a row has a key or type that is not text");
    std::string key = columnString(s.get(), 0);
    std::string type = columnString(s.get(), 1);
    int valueType = sqlite3_column_type(s.get(), 2);
    if (type == kTypeInt && valueType == SQLITE_INTEGER) {
      sqlite3_int64 v = sqlite3_column_int64(s.get(), 2);
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        badContents("an integer row is out of range");
      out.emplace(std::move(key), static_cast<int32_t>(v));
    } else if (type == kTypeFloat && valueType == SQLITE_INTEGER) {
      sqlite3_int64 bits = sqlite3_column_int64(s.get(), 2);
      if (bits < 0 || bits > std::numeric_limits<uint32_t>::max()) badContents("a float row is out of range");
      out.emplace(std::move(key), std::bit_cast<float>(static_cast<uint32_t>(bits)));
    } else if (type == kTypeText && valueType == SQLITE_TEXT) {
      out.emplace(std::move(key), columnString(s.get(), 2));
    } else {
      badContents("a row has a value of the wrong type");
    }
  }
  if (rc != SQLITE_DONE) failOpen(db, rc, "cannot read its rows");
  return out;
}

// The stored value of the row `s` is on (type in column `col`, value in
// `col` + 1), or false when the row is not one of ours.
bool decodeValue(sqlite3_stmt* s, int col, PrefValue& out) {
  if (sqlite3_column_type(s, col) != SQLITE_TEXT) return false;
  const std::string type = columnString(s, col);
  const int valueType = sqlite3_column_type(s, col + 1);
  if (type == kTypeInt && valueType == SQLITE_INTEGER) {
    sqlite3_int64 v = sqlite3_column_int64(s, col + 1);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
  }
  if (type == kTypeFloat && valueType == SQLITE_INTEGER) {
    sqlite3_int64 bits = sqlite3_column_int64(s, col + 1);
    if (bits < 0 || bits > std::numeric_limits<uint32_t>::max()) return false;
    out = std::bit_cast<float>(static_cast<uint32_t>(bits));
    return true;
  }
  if (type == kTypeText && valueType == SQLITE_TEXT) {
    out = columnString(s, col + 1);
    return true;
  }
  return false;
}

// SQLite would open a FIFO in the store's (or its journal's) place and wait
// for ever for a writer; a directory or device is no store either.
void requireRegularFiles(const std::string& path) {
  for (const std::string& p : {path, path + "-journal"}) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      throw PrefsNotAFileError(p + " is not a regular file");
  }
}

DbPtr openDb(const std::string& path, int flags) {
  requireRegularFiles(path);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  DbPtr db(raw);
  if (rc != SQLITE_OK) failOpen(db.get(), rc, "cannot open it");
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  return db;
}

// --- writing ---------------------------------------------------------------

[[noreturn]] void failWrite(sqlite3* db, int rc) {
  throw std::runtime_error(std::string("cannot save preferences: ") + errorText(db, rc));
}

void execForWrite(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) failWrite(db, rc);
}

int byteCount(const std::string& s) {
  if (s.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::runtime_error("cannot save preferences: a key or text is too long");
  return static_cast<int>(s.size());
}

// The strings outlive the step, so SQLite need not copy them.
void bindText(sqlite3* db, sqlite3_stmt* s, int index, const std::string& text) {
  int rc = sqlite3_bind_text(s, index, text.data(), byteCount(text), SQLITE_STATIC);
  if (rc != SQLITE_OK) failWrite(db, rc);
}

void stepOnce(sqlite3* db, sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (rc != SQLITE_DONE) failWrite(db, rc);
}

// --- falling back ----------------------------------------------------------

/// Holds values for a session whose file cannot be written: the store keeps
/// working and the game does not notice.
class MemoryPrefsBackend : public PrefsBackend {
 public:
  explicit MemoryPrefsBackend(std::map<std::string, PrefValue> values) : values_(std::move(values)) {}
  std::map<std::string, PrefValue> loadAll() override { return values_; }
  std::map<std::string, PrefValue> commit(const std::map<std::string, PrefValue>& changed,
                                          const std::set<std::string>& deleted,
                                          const Resolve& resolve) override {
    std::map<std::string, PrefValue> written;
    for (const std::string& key : deleted) values_.erase(key);
    for (const auto& [key, value] : changed) {
      auto it = values_.find(key);
      PrefValue v = resolve ? resolve(key, it == values_.end() ? nullptr : &it->second, value) : value;
      values_[key] = v;
      written.emplace(key, std::move(v));
    }
    return written;
  }

 private:
  std::map<std::string, PrefValue> values_;
};

std::shared_ptr<PreferenceStore> memoryStore(std::map<std::string, PrefValue> values = {}) {
  return std::make_shared<PreferenceStore>(std::make_unique<MemoryPrefsBackend>(std::move(values)));
}

bool existsAt(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A file we may not even read is as lost to the player as a corrupt one.
bool existsButUnreadable(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) != 0;
}

// Renames the file and the journal files SQLite may have left beside it, so
// the bad copy stays openable for a post-mortem and, above all, a leftover
// journal is not played back into the fresh file as if it belonged to it.
// Returns the new name, or an empty string with `error` set.
std::string moveAside(const std::string& path, std::string& error) {
  const std::string base = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string aside = base;
  for (int n = 2; existsAt(aside); ++n) aside = base + "-" + std::to_string(n);

  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec) {
    error = ec.message();
    return {};
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string from = path + suffix;
    if (!existsAt(from)) continue;
    fs::rename(from, aside + suffix, ec);
    if (ec) fs::remove(from, ec);
    if (ec) {
      error = "could not clear " + from + ": " + ec.message();
      return {};
    }
  }
  return aside;
}

std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// A store that could not be written at open is tried again at each flush:
// the directory or space may come back while the game runs (a full disk
// cleared), and the session's writes then land after all.
// The lock, when this process got it, stays held meanwhile.
void retryAtFlush(PreferenceStore& store, const std::string& path, std::shared_ptr<InstanceLock> held) {
  store.retryWith([path, held] {
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::shared_ptr<InstanceLock> lock = held;
    if (!lock) {
      InstanceLock::Outcome outcome;
      lock = InstanceLock::tryTake(path + ".lock", outcome);
      if (outcome == InstanceLock::Outcome::TakenByAnother) return PreferenceStore::Reopened{};
    }
    return PreferenceStore::Reopened{std::make_unique<SqlitePrefsBackend>(path), std::move(lock)};
  });
}

std::shared_ptr<PreferenceStore> openOrRecover(const std::string& path, Log* log) {
  auto say = [log](const std::string& line) {
    if (log) log->info(oneLine("Preference store: " + line));
  };
  const std::string keptInMemory = "changes are kept in memory for this session only";

  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  // A failure here shows up as a failure to open, which is reported there.
  if (!parent.empty()) fs::create_directories(parent, ec);

  try {
    requireRegularFiles(path);
  } catch (const PrefsNotAFileError& e) {
    say("refusing " + path + " (" + e.what() + "); progress starts empty and " + keptInMemory);
    return memoryStore();
  }

  // One copy of the game writes the store at a time. A second one (a second
  // window) shows the saved progress and plays on, but does not write: its
  // older copy of the values would undo what the first one saves.
  InstanceLock::Outcome lockOutcome;
  std::shared_ptr<InstanceLock> lock = InstanceLock::tryTake(path + ".lock", lockOutcome);
  if (lockOutcome == InstanceLock::Outcome::TakenByAnother) {
    std::map<std::string, PrefValue> values;
    std::string unreadNote;
    try {
      if (existsAt(path)) values = SqlitePrefsBackend::readOnly(path);
    } catch (const std::exception& readError) {
      unreadNote = "; its saved progress could not be read (" + std::string(readError.what()) + ")";
    }
    say("another copy of the game is using " + path + "; this copy shows the saved progress, but its " +
        keptInMemory + unreadNote);
    return memoryStore(std::move(values));
  }

  try {
    auto store = std::make_shared<PreferenceStore>(std::make_unique<SqlitePrefsBackend>(path));
    store->hold(std::move(lock));
    return store;
  } catch (const PrefsNotAFileError& e) {
    say("refusing " + path + " (" + e.what() + "); progress starts empty and " + keptInMemory);
    return memoryStore();
  } catch (const PrefsFileError& e) {
    if (!e.corrupt() && !existsButUnreadable(path)) {
      // The file may be fine and only out of our reach (read-only directory,
      // a full disk): keep it, and show what it holds.
      std::map<std::string, PrefValue> values;
      std::string unreadNote;
      if (existsAt(path)) {
        try {
          values = SqlitePrefsBackend::readOnly(path);
        } catch (const PrefsFileError& readError) {
          unreadNote =
              "; its saved progress could not be read either (" + std::string(readError.what()) + ")";
        }
      }
      say("cannot write " + path + " (" + e.what() + "); " +
          (values.empty() ? "progress starts empty and " : "saved progress is loaded but ") + keptInMemory +
          " unless it can be written later" + unreadNote);
      auto store = memoryStore(std::move(values));
      retryAtFlush(*store, path, std::move(lock));
      return store;
    }

    std::string moveError;
    const std::string aside = moveAside(path, moveError);
    if (aside.empty()) {
      say(path + " was unreadable (" + e.what() + ") and could not be moved aside (" + moveError +
          "); progress starts empty and " + keptInMemory);
      return memoryStore();
    }
    try {
      auto fresh = std::make_shared<PreferenceStore>(std::make_unique<SqlitePrefsBackend>(path));
      fresh->hold(std::move(lock));
      say(path + " was unreadable (" + e.what() + "); the bad copy is now " + aside +
          "; progress starts empty");
      return fresh;
    } catch (const std::exception& freshError) {
      say(path + " was unreadable (" + e.what() + "); the bad copy is now " + aside +
          "; a fresh file could not be created (" + freshError.what() + "), so progress starts empty and " +
          keptInMemory + " unless it can be written later");
      auto store = memoryStore();
      retryAtFlush(*store, path, std::move(lock));
      return store;
    }
  }
}

}  // namespace

// Journal: the rollback journal (DELETE mode) with synchronous=FULL. A flush
// first saves the pages it will change to the journal and syncs it, and only
// then rewrites the file; whoever opens the file after a kill finds the
// journal and puts the old pages back. So a killed flush leaves the old state
// or the new one, never a mix. FULL costs a few fsyncs per flush, which is
// nothing at the rate the game flushes (level end, settings screen), and keeps
// a finished flush through a power cut too, not only a crash. The
// write-ahead log would do fewer syncs, but a WAL file cannot even be read
// from a directory we may not write to (it needs its shared-memory file), and
// it keeps two more files beside ours; neither trade is worth it here.
SqlitePrefsBackend::SqlitePrefsBackend(const std::string& path) {
  DbPtr db = openDb(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // Everything is checked and read before anything writes, so a bad file is
  // moved aside as it was found.
  checkIntegrity(db.get());
  bool hasTable = checkSchema(db.get());
  if (hasTable) loaded_ = readRows(db.get());
  execForOpen(db.get(), "PRAGMA journal_mode=DELETE");
  execForOpen(db.get(), "PRAGMA synchronous=FULL");
  if (!hasTable || !readyAndWritable(db.get(), path)) {
    // A real journaled write, so a read-only file or directory shows up here,
    // once, and not as a failure at every flush. Closing the connection on a
    // failure rolls it back.
    const char* writing = "cannot write to it";
    execForOpen(db.get(), "BEGIN IMMEDIATE", writing);
    if (!hasTable) execForOpen(db.get(), kCreateTable, writing);
    execForOpen(db.get(), "PRAGMA user_version = 1", writing);
    execForOpen(db.get(), "COMMIT", writing);
  }

  StmtPtr upsert =
      prepareForOpen(db.get(), "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)");
  StmtPtr remove = prepareForOpen(db.get(), "DELETE FROM prefs WHERE key = ?1");
  StmtPtr select = prepareForOpen(db.get(), "SELECT type, value FROM prefs WHERE key = ?1");
  db_ = db.release();
  upsert_ = upsert.release();
  remove_ = remove.release();
  select_ = select.release();
}

SqlitePrefsBackend::~SqlitePrefsBackend() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(remove_);
  sqlite3_finalize(select_);
  sqlite3_close_v2(db_);
}

std::map<std::string, PrefValue> SqlitePrefsBackend::loadAll() {
  if (!loadedTaken_) {
    loadedTaken_ = true;
    return std::move(loaded_);
  }
  return readRows(db_);
}

std::map<std::string, PrefValue> SqlitePrefsBackend::commit(const std::map<std::string, PrefValue>& changed,
                                                            const std::set<std::string>& deleted,
                                                            const Resolve& resolve) {
  // IMMEDIATE takes the write lock up front, so waiting for another writer
  // happens here under the busy timeout rather than failing half-way; what
  // the rows hold is read under the same lock, so no writer slips in between.
  execForWrite(db_, "BEGIN IMMEDIATE");
  std::map<std::string, PrefValue> written;
  try {
    for (const std::string& key : deleted) {
      bindText(db_, remove_, 1, key);
      stepOnce(db_, remove_);
    }
    for (const auto& [key, mine] : changed) {
      PrefValue value = mine;
      if (resolve) {
        bindText(db_, select_, 1, key);
        int rc = sqlite3_step(select_);
        PrefValue stored;
        const bool found = rc == SQLITE_ROW && decodeValue(select_, 0, stored);
        sqlite3_reset(select_);
        sqlite3_clear_bindings(select_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) failWrite(db_, rc);
        value = resolve(key, found ? &stored : nullptr, mine);
      }
      bindText(db_, upsert_, 1, key);
      if (const auto* i = std::get_if<int32_t>(&value)) {
        sqlite3_bind_text(upsert_, 2, kTypeInt, -1, SQLITE_STATIC);
        sqlite3_bind_int64(upsert_, 3, *i);
      } else if (const auto* f = std::get_if<float>(&value)) {
        // Stored as the bit pattern: SQLite turns a NaN into NULL and may fold
        // -0.0 into 0, and a float must come back exactly as it was set.
        sqlite3_bind_text(upsert_, 2, kTypeFloat, -1, SQLITE_STATIC);
        sqlite3_bind_int64(upsert_, 3, std::bit_cast<uint32_t>(*f));
      } else {
        sqlite3_bind_text(upsert_, 2, kTypeText, -1, SQLITE_STATIC);
        bindText(db_, upsert_, 3, std::get<std::string>(value));
      }
      stepOnce(db_, upsert_);
      written.emplace(key, std::move(value));
    }
    execForWrite(db_, "COMMIT");
  } catch (...) {
    sqlite3_reset(upsert_);
    sqlite3_reset(remove_);
    sqlite3_reset(select_);
    sqlite3_clear_bindings(upsert_);
    sqlite3_clear_bindings(remove_);
    sqlite3_clear_bindings(select_);
    // A failed COMMIT may already have rolled back by itself.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return written;
}

std::map<std::string, PrefValue> SqlitePrefsBackend::readOnly(const std::string& path) {
  DbPtr db = openDb(path, SQLITE_OPEN_READONLY);
  checkIntegrity(db.get());
  return checkSchema(db.get()) ? readRows(db.get()) : std::map<std::string, PrefValue>{};
}

std::shared_ptr<PreferenceStore> PreferenceStore::openFile(const std::string& path, Log* log) {
  std::shared_ptr<PreferenceStore> store;
  try {
    store = openOrRecover(path, log);
  } catch (const std::exception& e) {
    if (log)
      log->info(oneLine("Preference store: cannot open " + path + " (" + e.what() + "); " +
                        "progress starts empty and changes are kept in memory for this session only"));
    store = memoryStore();
  }
  store->setLog(log);
  return store;
}

}  // namespace qv
