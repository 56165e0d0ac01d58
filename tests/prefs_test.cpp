// The preference store on disk: what survives a restart, a killed process and
// a damaged file, and how the game keeps going when it cannot write at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/prefs/PreferenceStore.h"
#include "platform/prefs/SqlitePrefs.h"
#include "platform/services/Log.h"

namespace fs = std::filesystem;
using qv::Log;
using qv::PreferenceStore;
using qv::PrefValue;

namespace {

using Entries = std::map<std::string, PrefValue>;

// The type name leads the text, so an int 1 and a float 1 look different in a failure message.
// Floats also carry their bits, because values that differ can print alike at the stream's default
// precision: 1.0f gives "float 1 (bits 0x3f800000)".
std::string describe(const PrefValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return "int " + std::to_string(*i);
  if (const auto* f = std::get_if<float>(&v)) {
    std::ostringstream s;
    s << "float " << *f << " (bits 0x" << std::hex << std::bit_cast<uint32_t>(*f) << ")";
    return s.str();
  }
  // Reached only when the value is neither an int nor a float; std::get would throw if PrefValue
  // held some fourth type.
  return "text \"" + std::get<std::string>(v) + "\"";
}

// Floats compare by bit pattern so NaN and -0.0 count as round-tripped only
// when they come back exactly.
bool sameValue(const PrefValue& a, const PrefValue& b) {
  // An int 1 and a float 1.0f count as different. This check also guarantees that b holds a float
  // when a does, so the std::get below cannot throw.
  if (a.index() != b.index()) return false;
  if (const auto* fa = std::get_if<float>(&a))
    return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(std::get<float>(b));
  return a == b;
}

::testing::AssertionResult hasExactly(const PreferenceStore& store, const Entries& want) {
  // Differences are gathered in both directions before reporting, so one failure shows them all.
  // With {a: 1} wanted and {a: 2, b: 3} stored, the message lists a wrong 'a' and an unexpected
  // 'b'.
  std::string problems;
  for (const auto& [key, value] : want) {
    const PrefValue* got = store.find(key);
    if (!got)
      problems += "\n  missing '" + key + "'";
    else if (!sameValue(*got, value))
      problems += "\n  '" + key + "' is " + describe(*got) + ", want " + describe(value);
  }
  // The second pass catches keys the first cannot see, such as a deleted key that came back.
  for (const auto& [key, value] : store.entries())
    if (!want.count(key)) problems += "\n  unexpected '" + key + "' = " + describe(value);
  if (problems.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "store differs:" << problems;
}

// A file that cannot be opened yields an empty string, not an error, so two failed reads would
// compare equal. Tests that compare bytes can guard against that by first asserting that the saved
// copy is not empty.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file; empty bytes leave a file of length zero. The stream closes on return,
// so the bytes are in the file before the caller opens it.
void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The sequence of mt19937 is fixed by the C++ standard, so one seed gives the same damage on each
// run and a failing case can be repeated.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

// Runs SQL on the file behind the store's back; returns the error, or "".
std::string rawExec(const fs::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  std::string error;
  // SQLite normally hands back a handle even when opening fails; the error text is read from it,
  // and it still has to be closed below.
  if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) {
    error = sqlite3_errmsg(h);
  } else {
    char* msg = nullptr;
    // The message belongs to SQLite, so it is copied into `error` before sqlite3_free releases it.
    // Execution stops at the first failing statement, and earlier statements outside a transaction
    // stay in effect.
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) error = msg ? msg : "failed";
    sqlite3_free(msg);
  }
  sqlite3_close(h);
  return error;
}

// The first column of the first row, or -1.
int64_t rawInt(const fs::path& db, const char* sql) {
  int64_t out = -1;
  sqlite3* h = nullptr;
  sqlite3_stmt* s = nullptr;
  // Each step runs only if the one before it succeeded, and any failure leaves -1. Opening
  // read-only also keeps a wrong path from creating an empty database.
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    out = sqlite3_column_int64(s, 0);
  // The statement must be finalized before the close, because sqlite3_close refuses to close a
  // connection that still has one. Both calls accept null, so the failed paths need no branches.
  sqlite3_finalize(s);
  sqlite3_close(h);
  return out;
}

// The rows as SQLite sees them, as "type:quoted value".
std::map<std::string, std::string> rawRows(const fs::path& db) {
  // quote() keeps the storage type visible: an int 2 reads as "int:2", while the text 2 reads as
  // "text:'2'". A file that cannot be read gives an empty map, so check the size before comparing
  // two snapshots.
  std::map<std::string, std::string> rows;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT key, type || ':' || quote(value) FROM prefs", -1, &s, nullptr) ==
        SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW)
        rows[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    sqlite3_finalize(s);
  }
  sqlite3_close(h);
  return rows;
}

// A real store with enough rows to span many pages.
void writeLargeStore(const fs::path& p) {
  // 400 rows of 300 characters make 120,000 bytes of text. The store pointer is released on
  // return, before callers start altering the file's bytes.
  auto store = PreferenceStore::openFile(p.string(), nullptr);
  for (int i = 0; i < 400; ++i) store->setString("key" + std::to_string(i), std::string(300, 'a' + i % 26));
  store->flush();
}

[[noreturn]] void childExit(int code) {
  // _exit skips the exit handlers and the stdio buffers copied from the parent, which a forked
  // child must not run or flush a second time. Destructors of locals do not run either, so a store
  // still open here gets no chance to save on the way out.
  _exit(code);
}

// Runs `body` in a child process without root's power to ignore permissions;
// `body` returns what went wrong, or "" when all was as expected.
std::string runUnprivileged(const std::function<std::string()>& body, bool& skipped) {
  // The child has its own copy of memory, so whatever `body` changes through captured references
  // is lost; only the returned text comes back, through the pipe. Callers must look at `skipped`
  // before the result, since a skipped run also returns "".
  skipped = false;
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == -1) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    std::string result;
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. A process that is not root already lacks the power in question and runs `body` as
    // it is.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      result = "SKIP";
    } else {
      // An exception that left this block would unwind into the child's copy of the test runner,
      // which would then carry on with the tests a second time. It is turned into text for the
      // parent instead.
      try {
        result = body();
      } catch (const std::exception& e) {
        result = std::string("threw: ") + e.what();
      } catch (...) {
        result = "threw";
      }
    }
    if (write(fds[1], result.data(), result.size()) < 0) childExit(4);
    childExit(0);
  }
  // The parent has to give up its own write end, or the read loop would never see the end of the
  // pipe once the child is gone.
  close(fds[1]);
  // The pipe is emptied before waitpid. In the other order, a child with more text than the pipe
  // can hold would wait for a reader while the parent waited for the child.
  std::string result;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A crash or a non-zero exit counts as the problem itself, whatever text arrived before it.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child died, status " + std::to_string(status);
  if (result == "SKIP") skipped = true;
  return skipped ? "" : result;
}

// Failures gathered as plain text, because a gtest expectation that fails in a forked child marks
// only the child's copy of the test. The text can be sent through a pipe, and an empty string
// means every check passed.
struct Problems {
  std::string text;
  void check(bool ok, const std::string& what) {
    if (!ok) text += what + "; ";
  }
};

// Gives each test a temporary directory, a store path inside it and a log that stays off stderr.
// Tests usually write through one store, release it, open the path again and compare. Log lines
// pile up in `log_` across opens until a test drains them, so the counts depend on where the
// drains are. TearDown has to cope with whatever permissions a test left behind.
class PrefsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // pointer to a literal. It creates the directory for the owner alone, which is why permissions
    // are widened below.
    char tmpl[] = "/tmp/quorvel-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr) << std::strerror(errno);
    dir_ = tmpl;
    // Traversable by the unprivileged child some tests run.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    path_ = dir_ / "prefs.db";
    log_.echoToStderr = false;
  }

  void TearDown() override {
    std::error_code ec;
    // Tests take rights away from files and directories, and removal could fail without them. The
    // iterator is advanced with increment(ec) because a plain ++ throws on error.
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    // The error_code form keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  // Uses `path_` as it stands at the call, so a test can point it elsewhere first. Release the
  // previous store before calling this again: a second store on a path still open acts as another
  // copy of the game and logs a line.
  std::shared_ptr<PreferenceStore> open() { return PreferenceStore::openFile(path_.string(), &log_); }

  // A journal that was moved aside counts too, since its name holds the same marker. Directory
  // order is unspecified, so the sort makes the indexes stable and puts a file before its own
  // "-journal".
  std::vector<fs::path> asideFiles() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
  fs::path path_;
  Log log_;
};

// --- surviving a restart ---------------------------------------------------

using PrefsRoundTrip = PrefsFileTest;

TEST_F(PrefsRoundTrip, EveryValueComesBackExactlyAfterReopen) {
  // These are values that a detour through decimal text, a C string or SQLite's type conversion
  // could change. The text "42" must not turn into a number, and the NUL case passes its length (6
  // + 1 + 5 = 12) because the constructor would otherwise stop at the NUL.
  const Entries values{
      {"int.zero", int32_t{0}},
      {"int.negative", int32_t{-1}},
      {"int.min", std::numeric_limits<int32_t>::min()},
      {"int.max", std::numeric_limits<int32_t>::max()},
      {"float.tenth", 0.1f},
      {"float.negative-zero", -0.0f},
      {"float.denormal", std::numeric_limits<float>::denorm_min()},
      {"float.max", std::numeric_limits<float>::max()},
      {"float.lowest", std::numeric_limits<float>::lowest()},
      {"float.inf", std::numeric_limits<float>::infinity()},
      {"float.nan", std::numeric_limits<float>::quiet_NaN()},
      {"float.integral", 3.0f},
      {"text.empty", std::string()},
      {"text.quotes", std::string("it's \"quoted\"")},
      {"text.injection", std::string("'); DROP TABLE prefs; --")},
      {"text.newlines", std::string("line one\nline two\r\n")},
      {"text.utf8", std::string("Parkplatz \xc3\xbc \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x9a\x97")},
      {"text.nul", std::string("before\0after", 12)},
      {"text.looks-like-number", std::string("42")},
      {"", std::string("empty key")},
      {"key with 'quote' and\nnewline", int32_t{7}},
  };
  auto store = open();
  for (const auto& [key, value] : values) {
    if (const auto* i = std::get_if<int32_t>(&value)) store->setInt(key, *i);
    if (const auto* f = std::get_if<float>(&value)) store->setFloat(key, *f);
    if (const auto* s = std::get_if<std::string>(&value)) store->setString(key, *s);
  }
  store->flush();
  EXPECT_FALSE(store->hasUnflushedWrites());
  store.reset();

  // The first store is gone by now, so what is compared next was read from the file and not from
  // memory.
  store = open();
  EXPECT_TRUE(hasExactly(*store, values));
  EXPECT_TRUE(log_.all().empty());
}

TEST_F(PrefsRoundTrip, ReadOfAnotherTypeGivesTheDefaultAfterReopen) {
  auto store = open();
  // A store that ignored the type tag could return 1.0 for getFloat("i"). The default -9 matches
  // no stored value, so a returned default cannot be mistaken for a conversion.
  store->setInt("i", 1065353216);  // the bit pattern of 1.0f
  store->setFloat("f", 1.0f);
  store->setString("s", "1.5");
  store->flush();
  store.reset();

  store = open();
  EXPECT_EQ(store->getInt("i", -9), 1065353216);
  EXPECT_EQ(store->getFloat("i", -9.0f), -9.0f);
  EXPECT_EQ(store->getString("i", "dflt"), "dflt");

  EXPECT_EQ(store->getFloat("f", -9.0f), 1.0f);
  EXPECT_EQ(store->getInt("f", -9), -9);
  EXPECT_EQ(store->getString("f", "dflt"), "dflt");

  EXPECT_EQ(store->getString("s", "dflt"), "1.5");
  EXPECT_EQ(store->getInt("s", -9), -9);
  EXPECT_EQ(store->getFloat("s", -9.0f), -9.0f);
}

TEST_F(PrefsRoundTrip, LaterFlushReplacesValueAndType) {
  auto store = open();
  store->setInt("x", 1);
  store->setFloat("y", 2.0f);
  store->flush();
  // Type and value have to change together. If only the value of "y" were replaced, the row would
  // hold 5 under the old float tag and read back as a float.
  store->setString("x", "now text");
  store->setInt("y", 5);
  store->flush();
  store.reset();

  // The temporary pointer from open() lives until the end of the full expression, so the reference
  // given to hasExactly stays valid while it is used.
  EXPECT_TRUE(hasExactly(*open(), {{"x", std::string("now text")}, {"y", int32_t{5}}}));
}

TEST_F(PrefsRoundTrip, DeletionsPersist) {
  auto store = open();
  store->setInt("deleted", 1);
  store->setInt("deleted-then-set", 2);
  store->setInt("kept", 3);
  store->flush();
  // Three orders are covered: a saved key deleted, a saved key deleted and set again before the
  // flush, where the last call wins, and below a key set and deleted without ever reaching the
  // disk.
  store->deleteKey("deleted");
  store->deleteKey("deleted-then-set");
  store->setInt("deleted-then-set", 20);
  store->setInt("never-flushed", 4);
  store->deleteKey("never-flushed");
  store->flush();
  store.reset();

  store = open();
  EXPECT_TRUE(hasExactly(*store, {{"deleted-then-set", int32_t{20}}, {"kept", int32_t{3}}}));
  EXPECT_FALSE(store->hasKey("deleted"));
}

TEST_F(PrefsRoundTrip, CreatesMissingDirectoriesSilently) {
  // Two directory levels are missing here, so creating just the last one would not be enough.
  path_ = dir_ / "profile" / "saves" / "prefs.db";
  auto store = open();
  EXPECT_TRUE(store->entries().empty());
  store->setInt("level", 3);
  store->flush();
  store.reset();

  EXPECT_TRUE(hasExactly(*open(), {{"level", int32_t{3}}}));
  EXPECT_TRUE(log_.all().empty());
}

// Files that look odd but are not damage: an empty file (killed right after
// creating it) and a store a later version added a table to.
TEST_F(PrefsRoundTrip, FilesThatAreNotDamageOpenQuietly) {
  // SQLite treats a file of zero bytes as a valid empty database, so nothing is moved aside or
  // logged.
  writeBytes(path_, "");
  auto store = open();
  EXPECT_TRUE(store->entries().empty());
  store->setInt("a", 1);
  store->flush();
  store.reset();

  // An additional table beside a proper prefs table is accepted. A database with no prefs table at
  // all is treated as damage; see the ForeignDatabase case.
  ASSERT_EQ(rawExec(path_, "CREATE TABLE garage (car TEXT)"), "");
  EXPECT_TRUE(hasExactly(*open(), {{"a", int32_t{1}}}));
  EXPECT_TRUE(log_.all().empty());
  EXPECT_TRUE(asideFiles().empty());
}

// --- flushing --------------------------------------------------------------

using PrefsFlush = PrefsFileTest;

// The trigger makes the write of "poison" fail after "b" was already written
// in the same flush, so a flush that is not one transaction leaves "b" behind.
TEST_F(PrefsFlush, FailedFlushChangesNothingAndIsRetried) {
  auto store = open();
  store->setInt("a", 1);
  store->setInt("b", 2);
  store->flush();
  // The trigger goes in through a second connection while the store stays open, so the store meets
  // it at its next flush.
  ASSERT_EQ(rawExec(path_,
                    "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'poison' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            "");
  const auto before = rawRows(path_);
  // Without this, two failed reads would give two empty maps, and the comparison after the flush
  // would pass for nothing.
  ASSERT_EQ(before.size(), 2u);

  store->deleteKey("a");
  store->setInt("b", 20);
  store->setInt("poison", 1);
  store->setInt("z", 26);
  store->flush();
  // The failed batch stays pending as a whole, including the deletion of "a". Draining the log
  // here lets the check at the end count only lines written after this point.
  EXPECT_TRUE(store->hasUnflushedWrites());
  EXPECT_EQ(rawRows(path_), before);
  EXPECT_EQ(log_.drain().size(), 1u);

  ASSERT_EQ(rawExec(path_, "DROP TRIGGER refuse"), "");
  // No value is set again before the retry, so everything that lands now comes from what the store
  // kept after the failure.
  store->flush();
  EXPECT_FALSE(store->hasUnflushedWrites());
  store.reset();
  EXPECT_TRUE(hasExactly(*open(), {{"b", int32_t{20}}, {"poison", int32_t{1}}, {"z", int32_t{26}}}));
  EXPECT_TRUE(log_.drain().empty());
}

// --- a start that changes nothing ----------------------------------------

using PrefsQuietStart = PrefsFileTest;

// Opening checks that the file can be written; a start that then changes
// nothing must leave the file exactly as it was (no journaled write, no
// syncs), while a file the game cannot write is still found out at open.
TEST_F(PrefsQuietStart, ReopeningAndFlushingNothingLeavesTheFileAsItWas) {
  auto store = open();
  store->setInt("coins", 150);
  store->setString("car", "red");
  store->flush();
  store.reset();
  // SQLite changes a counter in the file header when it commits a change, so even rewriting the
  // same rows would show up in a comparison of the bytes.
  const std::string saved = readBytes(path_);
  ASSERT_FALSE(saved.empty());
  // The second pass starts from a file that the first start only opened, so it also covers a quiet
  // start after a quiet start.
  for (int start = 0; start < 2; ++start) {
    store = open();
    EXPECT_EQ(store->getInt("coins"), 150);
    store->flush();
    store.reset();
    EXPECT_TRUE(readBytes(path_) == saved) << "start " << start << " rewrote the file";
    EXPECT_FALSE(fs::exists(path_.string() + "-journal"));
  }
  EXPECT_TRUE(log_.drain().empty());
}

TEST_F(PrefsQuietStart, AWriteAfterAQuietStartLasts) {
  auto store = open();
  store->setInt("lap", 1);
  store->flush();
  store.reset();
  store = open();
  store->setInt("lap", 2);
  // Deleting a key that was never there must neither fail the flush nor stay behind as an unsaved
  // change.
  store->deleteKey("missing");
  store->setString("car", "blue");
  store->flush();
  EXPECT_FALSE(store->hasUnflushedWrites());
  store.reset();
  EXPECT_TRUE(hasExactly(*open(), {{"lap", int32_t{2}}, {"car", std::string("blue")}}));
  EXPECT_TRUE(log_.drain().empty());
}

// --- killed processes ------------------------------------------------------

using PrefsKilled = PrefsFileTest;

TEST_F(PrefsKilled, KeepsExactlyTheFlushedValues) {
  // The child does all the writing and dies by its own hand, so the parent finds only what had
  // reached the disk.
  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    Log childLog;
    childLog.echoToStderr = false;
    auto store = PreferenceStore::openFile(path_.string(), &childLog);
    store->setInt("a", 1);
    store->setString("b", "two");
    store->setFloat("c", 3.5f);
    store->setInt("gone", 4);
    store->flush();
    store->deleteKey("gone");
    store->flush();
    if (store->hasUnflushedWrites() || !childLog.all().empty()) childExit(2);
    // None of these are flushed: an overwrite, a new key, a deletion and a large text. Any of them
    // found later would mean that changes reach the file before a flush.
    store->setInt("a", 100);
    store->setInt("new", 7);
    store->deleteKey("b");
    store->setString("big", std::string(100000, 'x'));
    // SIGKILL cannot be caught, so no destructor or exit handler gets to save the pending changes.
    // The exit below runs only if raising the signal failed, and the parent's check for SIGKILL
    // then reports it.
    raise(SIGKILL);
    childExit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

  auto store = open();
  EXPECT_TRUE(hasExactly(*store, {{"a", int32_t{1}}, {"b", std::string("two")}, {"c", 3.5f}}));
  EXPECT_TRUE(log_.all().empty());
  EXPECT_TRUE(asideFiles().empty());
  // Opening cleanly after a kill is not enough; the store must also still be able to save.
  store->setInt("after", 1);
  store->flush();
  store.reset();
  EXPECT_TRUE(open()->hasKey("after"));
}

// Each flush writes one generation to every key; a kill landing inside a
// flush must leave all keys on the same generation, and no older than the
// last flush the child reported as finished. The kill waits a little longer
// each round so it lands at different points of a flush.
TEST_F(PrefsKilled, KillDuringFlushesLeavesOneWholeFlush) {
  constexpr int kKeys = 40;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      close(fds[0]);
      Log childLog;
      childLog.echoToStderr = false;
      auto store = PreferenceStore::openFile(path_.string(), &childLog);
      // Counting resumes from the generation left by the round before, so numbers keep rising over
      // the rounds and an old value cannot pass for a new one. In the first round the key is
      // missing, getInt gives 0 and counting starts at 1.
      for (int32_t gen = store->getInt("k0") + 1;; ++gen) {
        for (int k = 0; k < kKeys; ++k) store->setInt("k" + std::to_string(k), gen);
        store->setString("blob", std::string(3000, static_cast<char>('a' + gen % 26)));
        store->flush();
        if (store->hasUnflushedWrites() || !childLog.all().empty()) childExit(2);
        // The number is sent only after its flush has finished, so whatever the parent reads is a
        // lower bound for what must be on disk. The next generation does not begin until this
        // write returns.
        if (write(fds[1], &gen, sizeof gen) != sizeof gen) childExit(3);
      }
    }
    // With the parent's write end closed, the read loops stop once the child is dead instead of
    // waiting forever.
    close(fds[1]);
    int32_t reported = 0;
    int32_t gen = 0;
    // Three finished flushes show that the child is well into its loop before the kill. If it dies
    // early, read returns 0 and the loop ends.
    for (int seen = 0; seen < 3 && read(fds[0], &gen, sizeof gen) == sizeof gen; ++seen) reported = gen;
    // The wait grows with the square of the round: 0, 400, 1600 and so on up to 19,600
    // microseconds in round 7.
    usleep(static_cast<useconds_t>(round * round * 400));
    // Reports still in the pipe are read after the kill. Without that, `reported` could lag behind
    // the disk by more than one generation and the upper bound below would fail for no reason.
    kill(pid, SIGKILL);
    while (read(fds[0], &gen, sizeof gen) == sizeof gen) reported = gen;
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    ASSERT_GT(reported, 0);

    auto store = open();
    EXPECT_TRUE(log_.drain().empty());
    const int32_t found = store->getInt("k0", -1);
    // The store may be one ahead of the last report, when the kill falls between the commit and
    // the write to the pipe. With 57 reported, 57 or 58 is right: 56 would be a lost save, and 59
    // could not have started.
    EXPECT_GE(found, reported);
    EXPECT_LE(found, reported + 1);
    int32_t mixed = 0;
    // Adds 1 for each key on another generation, so a torn flush gives one failure with a count
    // instead of up to 40.
    for (int k = 0; k < kKeys; ++k) mixed += store->getInt("k" + std::to_string(k), -1) != found;
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(store->getString("blob"), std::string(3000, static_cast<char>('a' + found % 26)));
  }
  EXPECT_TRUE(asideFiles().empty());
}

// --- damaged files ---------------------------------------------------------

struct DamageCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // characters that gtest allows there.
  const char* name;
  // Creates the bad file at the given path. It must not leave it empty, because the test asserts
  // that there are bytes to preserve.
  std::function<void(const fs::path&)> make;
};

// gtest finds this by argument lookup and prints the case's name; otherwise it would dump the raw
// bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class PrefsDamaged : public PrefsFileTest, public ::testing::WithParamInterface<DamageCase> {};

// A table the store accepts, with one good row, so the row added by the caller is the only reason
// to refuse the file. The good row is not salvaged: the store is expected to start empty. `value`
// has no declared type, so SQLite keeps what is inserted as it is, be it text, a real or a number
// too big for 32 bits.
std::string ourTable(const std::string& rows) {
  return "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value);"
         "INSERT INTO prefs VALUES ('fine', 'int', 1);" +
         rows;
}

// The cases go from files SQLite cannot make sense of, through databases with broken pages, to
// sound databases whose tables or rows are not what the store writes. All are held to the same
// outcome. The out-of-range int, 4294967296, is 2 to the 32nd and would quietly become 0 if it
// were cut to 32 bits.
const DamageCase kDamageCases[] = {
    {"RandomBytes", [](const fs::path& p) { writeBytes(p, randomBytes(8192, 1)); }},
    {"TruncatedStore",
     [](const fs::path& p) {
       writeLargeStore(p);
       fs::resize_file(p, fs::file_size(p) / 2);
     }},
    {"TruncatedMidPage",
     [](const fs::path& p) {
       writeLargeStore(p);
       // The extra 777 bytes put the cut inside a page instead of on its edge.
       fs::resize_file(p, fs::file_size(p) / 3 + 777);
     }},
    {"OverwrittenPages",
     [](const fs::path& p) {
       writeLargeStore(p);
       std::string bytes = readBytes(p);
       const std::string junk = randomBytes(bytes.size() / 2, 2);
       // The junk covers the middle half, so 8000 bytes would be overwritten from 2000 to 5999.
       // The size and the header stay as they were, so the file still looks like a database until
       // the damaged pages are read.
       bytes.replace(bytes.size() / 4, junk.size(), junk);
       writeBytes(p, bytes);
     }},
    // Rows read fine through the table; only the key index is broken, which
    // the first flush that replaces a key would trip over.
    {"DamagedKeyIndex",
     [](const fs::path& p) {
       writeLargeStore(p);
       const int64_t pageSize = rawInt(p, "PRAGMA page_size");
       const int64_t root = rawInt(p, "SELECT rootpage FROM sqlite_master WHERE type = 'index'");
       std::string bytes = readBytes(p);
       // SQLite numbers its pages from 1, so the root page starts at (root - 1) * pageSize: with
       // pages of 4096 bytes, page 3 begins at byte 8192. Exactly one page is replaced, and the
       // file keeps its length.
       bytes.replace(static_cast<size_t>((root - 1) * pageSize), static_cast<size_t>(pageSize),
                     randomBytes(static_cast<size_t>(pageSize), 4));
       writeBytes(p, bytes);
     }},
    {"ForeignDatabase",
     [](const fs::path& p) {
       rawExec(p, "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('ann', 3);");
     }},
    {"TableWithOtherColumns",
     [](const fs::path& p) {
       rawExec(p, "CREATE TABLE prefs (key TEXT PRIMARY KEY, value); INSERT INTO prefs VALUES ('a', 1);");
     }},
    {"IntRowHoldingText",
     [](const fs::path& p) { rawExec(p, ourTable("INSERT INTO prefs VALUES ('k', 'int', 'x');")); }},
    {"IntRowOutOfRange",
     [](const fs::path& p) { rawExec(p, ourTable("INSERT INTO prefs VALUES ('k', 'int', 4294967296);")); }},
    {"FloatRowHoldingReal",
     [](const fs::path& p) { rawExec(p, ourTable("INSERT INTO prefs VALUES ('k', 'float', 1.5);")); }},
    {"UnknownTypeTag",
     [](const fs::path& p) { rawExec(p, ourTable("INSERT INTO prefs VALUES ('k', 'double', 1);")); }},
    {"NullKey",
     [](const fs::path& p) {
       // SQLite accepts NULL in a primary key that is neither an integer key nor declared NOT
       // NULL, so the insert works and it is left to the store to refuse the row.
       rawExec(p,
               "CREATE TABLE prefs (key TEXT PRIMARY KEY, type TEXT NOT NULL, value);"
               "INSERT INTO prefs VALUES (NULL, 'int', 1);");
     }},
};

TEST_P(PrefsDamaged, StartsEmptyAndMovesTheFileAside) {
  GetParam().make(path_);
  // Taken before the store touches the file, so it is the reference for the copy moved aside.
  const std::string original = readBytes(path_);
  ASSERT_FALSE(original.empty());

  auto store = open();
  EXPECT_TRUE(store->entries().empty());
  const auto lines = log_.drain();
  ASSERT_EQ(lines.size(), 1u);
  const auto aside = asideFiles();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(readBytes(aside[0]) == original) << "the bad copy must be kept as it was";
  // The one line has to name both the store and the copy, so that a player can find the old file,
  // and say that progress starts over. It must hold no line break, even if an error text from
  // elsewhere is part of it.
  EXPECT_NE(lines[0].find(path_.string()), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(aside[0].string()), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("starts empty"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find('\n'), std::string::npos) << lines[0];

  // The same path must work as a normal store again, and the next open must not complain or move
  // anything a second time.
  store->setInt("after", 9);
  store->setString("name", "new");
  store->flush();
  store.reset();
  EXPECT_TRUE(hasExactly(*open(), {{"after", int32_t{9}}, {"name", std::string("new")}}));
  EXPECT_TRUE(log_.drain().empty());
  EXPECT_EQ(asideFiles().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, PrefsDamaged, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& instance) {
                           // Names each instance after its case, so a failure shows
                           // "TruncatedStore" and not an index.
                           return instance.param.name;
                         });

using PrefsDamagedFile = PrefsFileTest;

TEST_F(PrefsDamagedFile, TwoBadFilesInOneSecondKeepBothCopies) {
  for (unsigned seed : {10u, 11u}) {
    writeBytes(path_, randomBytes(4096, seed));
    // Released at once, so the next writeBytes replaces a file that no store holds open. The seeds
    // differ so that the two copies can be told apart below.
    open().reset();
  }
  const auto aside = asideFiles();
  ASSERT_EQ(aside.size(), 2u);
  EXPECT_TRUE(readBytes(aside[0]) != readBytes(aside[1]));
  EXPECT_EQ(log_.drain().size(), 2u);
}

// Leaves a hot journal beside the store, as a flush killed half-way does: the
// cache is too small for the rewrite, so changed pages reach the file before
// the commit, and the journal holds what they were.
void leaveHotJournal(const fs::path& db) {
  // Runs in a child because the transaction must be cut off by the death of its process; closing
  // the connection normally would roll it back and clean up the journal.
  pid_t pid = fork();
  if (pid == 0) {
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) childExit(2);
    // There is no COMMIT, and the update touches every row, far more than two cached pages can
    // hold. None of the results are checked here; the caller asserts that a journal with content
    // exists.
    sqlite3_exec(h, "PRAGMA cache_size = 2; BEGIN; UPDATE prefs SET value = value || 'changed'", nullptr,
                 nullptr, nullptr);
    raise(SIGKILL);
    childExit(3);
  }
  waitpid(pid, nullptr, 0);
}

// A file the player's account may not even read is as lost as a corrupt one:
// it is moved aside and a fresh store takes its place. Its journal must go
// with it, or opening the fresh file would "roll back" the old pages into it.
TEST_F(PrefsDamagedFile, UnreadableFileIsMovedAsideWithItsJournal) {
  writeLargeStore(path_);
  leaveHotJournal(path_);
  const fs::path journal = path_.string() + "-journal";
  ASSERT_TRUE(fs::exists(journal) && fs::file_size(journal) > 0) << "needs a killed flush's journal";
  // The journal is made usable by everyone, so that the child could really roll it back if it were
  // left beside the fresh file. The store itself loses all permissions, and the directory is
  // opened up so that the child can rename and create files in it.
  fs::permissions(journal, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  fs::permissions(path_, fs::perms::none);
  fs::permissions(dir_, fs::perms::all);

  bool skipped = false;
  const std::string problems = runUnprivileged(
      [&] {
        Problems p;
        Log log;
        log.echoToStderr = false;
        auto store = PreferenceStore::openFile(path_.string(), &log);
        p.check(store && store->entries().empty(), "store missing or not empty");
        p.check(log.all().size() == 1, "expected one log line");
        if (!store) return p.text;
        store->setInt("fresh", 1);
        store->flush();
        store.reset();
        // The reopen is where a leftover journal would do its harm, so the store must still hold
        // just "fresh". The log is the same one, so its count staying at 1 means the second open
        // was quiet.
        store = PreferenceStore::openFile(path_.string(), &log);
        p.check(hasExactly(*store, {{"fresh", int32_t{1}}}),
                "fresh store does not hold exactly its own writes");
        p.check(log.all().size() == 1, "reopening the fresh store logged");
        return p.text;
      },
      skipped);
  if (skipped) GTEST_SKIP() << "cannot drop root privileges";
  EXPECT_EQ(problems, "");
  const auto aside = asideFiles();
  ASSERT_EQ(aside.size(), 2u);
  // SQLite looks for a journal under the database's name plus "-journal". Keeping that pairing
  // lets the moved copy still be recovered together with its journal.
  EXPECT_EQ(aside[1], aside[0].string() + "-journal");
}

// --- places that cannot be written -----------------------------------------

// What every in-memory session must do: exactly one line, and then the store
// takes writes and flushes without complaint.
void checkKeepsRunningInMemory(Problems& p, PreferenceStore& store, Log& log) {
  // `log` must belong to this store alone and hold nothing but the lines from opening it, because
  // the count is checked here and again after the flushes.
  p.check(log.all().size() == 1, "expected one log line, got " + std::to_string(log.all().size()));
  if (!log.all().empty()) p.check(log.all()[0].find("memory") != std::string::npos, "line: " + log.all()[0]);
  store.setInt("lap", 4);
  store.setString("car", "red");
  store.flush();
  // The second flush shows that a session in memory does not complain each time it fails to save.
  store.flush();
  p.check(store.getInt("lap") == 4 && store.getString("car") == "red", "writes not visible");
  p.check(log.all().size() == 1, "flushing logged again");
}

using PrefsUnwritable = PrefsFileTest;

TEST_F(PrefsUnwritable, ParentThatIsAFileKeepsRunningInMemory) {
  writeBytes(dir_ / "blocker", "not a directory");
  // A path below a regular file fails for root as well, so this case needs no unprivileged child.
  path_ = dir_ / "blocker" / "prefs.db";
  auto store = open();
  ASSERT_NE(store, nullptr);
  Problems p;
  checkKeepsRunningInMemory(p, *store, log_);
  EXPECT_EQ(p.text, "");
}

TEST_F(PrefsUnwritable, ReadOnlyDirectoryKeepsRunningInMemory) {
  // Nobody may write here, but root ignores that, so the store is opened in the unprivileged
  // child. TearDown gives the owner the rights back.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  bool skipped = false;
  const std::string problems = runUnprivileged(
      [&] {
        Problems p;
        Log log;
        log.echoToStderr = false;
        auto store = PreferenceStore::openFile(path_.string(), &log);
        p.check(store && store->entries().empty(), "store missing or not empty");
        if (store) checkKeepsRunningInMemory(p, *store, log);
        p.check(!fs::exists(path_), "a file appeared in the read-only directory");
        return p.text;
      },
      skipped);
  if (skipped) GTEST_SKIP() << "cannot drop root privileges";
  EXPECT_EQ(problems, "");
}

// Saved progress the game cannot write to is still shown, and the file is
// left exactly as it was rather than treated as damage.
struct LockedCase {
  const char* name;
  // SQLite creates its rollback journal beside the database, so a directory closed to writing
  // blocks saving even when the file itself is writable.
  fs::perms dirPerms;
  fs::perms filePerms;
};

void PrintTo(const LockedCase& c, std::ostream* os) {
  *os << c.name;
}

class PrefsLockedFile : public PrefsFileTest, public ::testing::WithParamInterface<LockedCase> {};

constexpr fs::perms kReadExecAll = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kReadAll = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Each case takes away just one of the two rights that saving needs and leaves the other in place.
const LockedCase kLockedCases[] = {
    {"ReadOnlyDirectory", kReadExecAll,
     kReadAll | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write},
    {"ReadOnlyFile", fs::perms::all, kReadAll},
};

TEST_P(PrefsLockedFile, ShowsSavedProgressAndLeavesTheFileAlone) {
  {
    // The block ends the store's life before permissions change, so the child opens a file that no
    // other store holds.
    auto store = open();
    store->setInt("level", 12);
    store->setFloat("volume", 0.25f);
    store->flush();
  }
  const std::string original = readBytes(path_);
  fs::permissions(path_, GetParam().filePerms);
  fs::permissions(dir_, GetParam().dirPerms);

  bool skipped = false;
  const std::string problems = runUnprivileged(
      [&] {
        Problems p;
        Log log;
        log.echoToStderr = false;
        auto store = PreferenceStore::openFile(path_.string(), &log);
        p.check(store && hasExactly(*store, {{"level", int32_t{12}}, {"volume", 0.25f}}),
                "saved progress not shown");
        if (store) checkKeepsRunningInMemory(p, *store, log);
        return p.text;
      },
      skipped);
  if (skipped) GTEST_SKIP() << "cannot drop root privileges";
  EXPECT_EQ(problems, "");

  // Rights are given back so that this process can open the store normally. The values written in
  // memory, "lap" and "car", must not turn up in it.
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(asideFiles().empty());
  EXPECT_TRUE(readBytes(path_) == original) << "the file must be left as it was";
  EXPECT_TRUE(hasExactly(*open(), {{"level", int32_t{12}}, {"volume", 0.25f}}));
  EXPECT_TRUE(log_.all().empty());
}

INSTANTIATE_TEST_SUITE_P(Perms, PrefsLockedFile, ::testing::ValuesIn(kLockedCases),
                         [](const ::testing::TestParamInfo<LockedCase>& instance) {
                           return instance.param.name;
                         });

}  // namespace

namespace {

// --- two copies of the game on one store ------------------------------------

using PrefsTwoCopies = PrefsFileTest;

// A second window of the game shows the saved progress, plays on, and says so
// once; what it changes must not roll back what the first one saves.
TEST_F(PrefsTwoCopies, TheSecondCopyShowsTheProgressButWritesNothing) {
  auto first = open();
  first->setInt("levels1", 3);
  first->setInt("coins", 400);
  first->flush();

  // A log of its own shows which copy spoke: the second must log one line and the first none.
  Log secondLog;
  secondLog.echoToStderr = false;
  auto second = PreferenceStore::openFile(path_.string(), &secondLog);
  EXPECT_TRUE(hasExactly(*second, {{"levels1", int32_t{3}}, {"coins", int32_t{400}}}));
  ASSERT_EQ(secondLog.all().size(), 1u);
  EXPECT_NE(secondLog.all()[0].find("another copy"), std::string::npos) << secondLog.all()[0];

  // The first copy saves after the second has loaded, so the second now holds outdated numbers. If
  // its flush reached the file, 7 and 900 would fall back to 4 and 450.
  first->setInt("levels1", 7);
  first->setInt("coins", 900);
  first->flush();
  second->setInt("levels1", 4);
  second->setInt("coins", 450);
  second->flush();
  EXPECT_EQ(second->getInt("coins"), 450) << "the second copy still plays with its own values";
  EXPECT_EQ(secondLog.all().size(), 1u);
  // Both copies are released before the reopen: the second so that a late save by it would be
  // caught, the first so that the new store is not itself taken for another copy.
  second.reset();
  first.reset();

  EXPECT_TRUE(hasExactly(*open(), {{"levels1", int32_t{7}}, {"coins", int32_t{900}}}));
  EXPECT_TRUE(log_.all().empty());
}

// Without the lock (another version of the game, a file system without
// locks) the other writer's rows are written behind the store's back; a
// flush re-reads them and never lowers progress the other one raised.
TEST_F(PrefsTwoCopies, AFlushNeverLowersProgressAnotherWriterRaised) {
  {
    auto seed = open();
    seed->setInt("levels1", 2);
    seed->setInt("levels2", 1);
    seed->setInt("vehicle0", 1);
    seed->setInt("coins", 100);
    seed->setInt("speedSet", 0);
    seed->flush();
  }
  // This copy is loaded before the outside changes, so its idea of what was on disk is the seed:
  // coins 100, levels1 2 and no vehicle3.
  auto store = open();
  ASSERT_EQ(rawExec(path_,
                    "UPDATE prefs SET value = 9 WHERE key = 'levels1';"
                    "UPDATE prefs SET value = 5 WHERE key = 'levels2';"
                    "UPDATE prefs SET value = 600 WHERE key = 'coins';"
                    "UPDATE prefs SET value = 2 WHERE key = 'speedSet';"
                    "INSERT INTO prefs VALUES ('vehicle3', 'int', 1);"),
            "");
  store->setInt("levels1", 3);   // completed level 3 on its stale copy
  store->setInt("levels2", 8);   // and got further in mode 2 than the other
  store->setInt("vehicle0", 1);  // the menu's start-up write of the first car
  store->setInt("vehicle3", 0);  // a stale "not owned"
  store->setInt("coins", 150);   // earned 50
  store->setInt("speedSet", 0);  // a setting set back to what it read
  store->flush();
  EXPECT_FALSE(store->hasUnflushedWrites());
  // Progress takes the higher value: levels1 is 9 over 3, levels2 is 8 over 5, vehicle3 is 1 over
  // 0. Coins add this session's gain to the other writer's total: 600 + (150 - 100) = 650.
  // speedSet was set to the value it was read with, so it counts as unchanged and the other
  // writer's 2 stays.
  const Entries want{{"levels1", int32_t{9}},  {"levels2", int32_t{8}}, {"vehicle0", int32_t{1}},
                     {"vehicle3", int32_t{1}}, {"coins", int32_t{650}}, {"speedSet", int32_t{2}}};
  // The merged values must reach memory as well, or the session would go on with numbers that the
  // file no longer holds.
  for (const char* key : {"levels1", "levels2", "vehicle3", "coins"})
    EXPECT_TRUE(sameValue(*store->find(key), want.at(key))) << key << " in memory after the flush";
  store.reset();
  EXPECT_TRUE(hasExactly(*open(), want));

  // Rows nobody else touched take this process's value, lower or not.
  store = open();
  // Both values are lower than the saved 9 and 650. With no other writer since the load, they are
  // this player's own changes, such as coins spent, and must be kept.
  store->setInt("levels1", 4);
  store->setInt("coins", 20);
  store->flush();
  store.reset();
  store = open();
  EXPECT_EQ(store->getInt("levels1"), 4);
  EXPECT_EQ(store->getInt("coins"), 20);
}

// --- files that are not files -----------------------------------------------

struct NotAFileCase {
  const char* name;
  // Puts something other than a regular file where the store or its journal belongs.
  std::function<void(const fs::path&)> make;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) {
  *os << c.name;
}

class PrefsNotAFile : public PrefsFileTest, public ::testing::WithParamInterface<NotAFileCase> {};

const NotAFileCase kNotAFileCases[] = {
    {"FifoAsTheStore", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    {"FifoAsTheJournal",
     [](const fs::path& p) {
       // The store itself is sound here; the FIFO in the journal's place alone must be enough to
       // keep the session in memory.
       writeLargeStore(p);
       ASSERT_EQ(mkfifo((p.string() + "-journal").c_str(), 0644), 0);
     }},
    {"DirectoryAsTheStore", [](const fs::path& p) { fs::create_directory(p); }},
};

// Opening runs in a child so a store that waits for a FIFO's writer fails
// the test instead of hanging it.
TEST_P(PrefsNotAFile, IsRefusedWithOneLineAndTheGameKeepsRunning) {
  GetParam().make(path_);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    close(fds[0]);
    Problems p;
    Log log;
    log.echoToStderr = false;
    auto store = PreferenceStore::openFile(path_.string(), &log);
    p.check(store != nullptr, "no store");
    if (store) checkKeepsRunningInMemory(p, *store, log);
    if (!log.all().empty())
      p.check(log.all()[0].find("not a regular file") != std::string::npos, log.all()[0]);
    if (write(fds[1], p.text.data(), p.text.size()) < 0) childExit(4);
    childExit(0);
  }
  close(fds[1]);
  int status = 0;
  pid_t done = 0;
  // WNOHANG returns 0 while the child is still running, so this polls up to 500 times, 10 ms
  // apart, for about five seconds. `done` stays 0 if the time runs out.
  for (int waited = 0; waited < 500 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++waited) usleep(10000);
  if (done == 0) {
    // A stuck child is killed and reaped first, which also closes its end of the pipe; the read
    // below would otherwise hang in its place.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // The text is read only after the child has ended, so it must fit in the pipe's buffer, which a
  // few short sentences do.
  std::string problems;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) problems.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  // Asserted after the pipe is read and closed, so a failure leaves neither a descriptor nor a
  // child behind.
  ASSERT_NE(done, 0) << "opening the store blocked";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(problems, "");
  EXPECT_TRUE(asideFiles().empty()) << "what is not a store file is not ours to move";
}

INSTANTIATE_TEST_SUITE_P(Files, PrefsNotAFile, ::testing::ValuesIn(kNotAFileCases),
                         [](const ::testing::TestParamInfo<NotAFileCase>& instance) {
                           return instance.param.name;
                         });

// --- a store that could not be written at start -------------------------------

// A file size limit of 0 bytes fails every write as a full disk does; lifting
// it is the space coming back. The session's writes must land at the next
// flush, with no line per failed flush.
TEST_F(PrefsUnwritable, WritesOfASessionThatStartedOnAFullDiskLandOnceSpaceReturns) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing store" : "no store yet");
    // Clears the store saved by the pass before, so that each pass starts from what its trace
    // says.
    fs::remove(path_);
    if (existing) {
      auto seed = open();
      seed->setInt("levels1", 3);
      seed->flush();
    }
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
      // limit fails with an error, which is the situation the store has to handle.
      signal(SIGXFSZ, SIG_IGN);
      rlimit lim{};
      getrlimit(RLIMIT_FSIZE, &lim);
      const rlim_t roomy = lim.rlim_cur;
      // Only the soft limit is lowered, because a process without privileges may raise it again up
      // to the hard limit. The change stays within the child.
      lim.rlim_cur = 0;
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) childExit(5);
      Log log;
      log.echoToStderr = false;
      auto store = PreferenceStore::openFile(path_.string(), &log);
      // The exit codes tell the parent which step failed: 2 for the open, 3 for the flushes
      // without space, 5 for setting the limit and 6 for the last flush.
      if (log.all().size() != 1 || store->getInt("levels1") != (existing ? 3 : 0)) childExit(2);
      store->setInt("coins", 50);
      store->flush();
      store->setString("level10", "00:12");
      store->flush();
      // Two failed flushes add no line to the one from the open, and the writes still count as
      // unsaved.
      if (log.all().size() != 1 || !store->hasUnflushedWrites()) childExit(3);
      lim.rlim_cur = roomy;
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) childExit(5);
      store->flush();
      if (store->hasUnflushedWrites()) childExit(6);
      // Leaves without destroying the store, so what the parent finds was written by the flush
      // above and not by a save on closing.
      childExit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);

    Entries want{{"coins", int32_t{50}}, {"level10", std::string("00:12")}};
    // Progress from before the full disk must survive beside the new writes, so a retry that
    // replaced the file with the session's own values would fail here.
    if (existing) want["levels1"] = int32_t{3};
    EXPECT_TRUE(hasExactly(*open(), want));
    EXPECT_TRUE(asideFiles().empty());
  }
}

// --- texts that are not UTF-8 ----------------------------------------------

TEST_F(PrefsRoundTrip, KeysAndTextsThatAreNotUtf8AreRefused) {
  // These break UTF-8 in different ways, among them a lead byte with nothing after it, an encoded
  // surrogate, an overlong form and a code point past the end of Unicode. A check of lead bytes
  // alone would let some of them through.
  const std::string bad[] = {"caf\xe9", "\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"};
  auto store = open();
  store->setString("ok", "fine");
  for (const std::string& b : bad) {
    store->setString("text", b);
    store->setInt(b, 1);
  }
  // Each bad string is tried once as a value and once as a key, and each refusal logs a line: 6
  // strings give 12.
  EXPECT_EQ(log_.drain().size(), 2 * std::size(bad));
  // Refused writes must not hold up the good one, so the flush still saves "ok" and nothing else.
  store->flush();
  store.reset();
  EXPECT_TRUE(hasExactly(*open(), {{"ok", std::string("fine")}}));
}

}  // namespace
