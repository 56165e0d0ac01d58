// The real game, killed at random moments while it saves progress: every
// save it reported finished is on disk afterwards, no save is half there,
// and the store opens clean, with no line in the log and nothing moved aside.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"
#include "support/KilledRun.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeys = 8;
constexpr size_t kBlobBytes = 4000;  // spans pages, so a save rewrites several

std::string blobFor(int32_t gen) {
  return std::string(kBlobBytes, static_cast<char>('a' + gen % 26));
}

// Saves generation after generation: every key and the blob get the new
// generation, then setting the coin balance flushes them in one save, and the
// `get` right after answers only once that save has finished.
std::string savingScript(int32_t firstGen, int count) {
  std::string s;
  for (int32_t gen = firstGen; gen < firstGen + count; ++gen) {
    for (int k = 0; k < kKeys; ++k)
      s += "pref set k" + std::to_string(k) + " int " + std::to_string(gen) + "\n";
    s += "pref set blob text " + blobFor(gen) + "\n";
    s += "set SaveData::Coins " + std::to_string(gen) + "\n";
    s += "get SaveData::Coins\n";
  }
  return s;
}

class PrefsDurability : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-durability-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr) << std::strerror(errno);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(PrefsDurability, EverySaveTheGameFinishedSurvivesAKillAtARandomMoment) {
  constexpr int kTrials = 30;
  constexpr int kGensPerTrial = 400;
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> delayUs(0, 60000);
  int32_t firstGen = 1;
  int killedMidRun = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path script = dir_ / "save.qvs";
    std::ofstream(script) << savingScript(firstGen, kGensPerTrial);

    int32_t lastSaved = -1;
    auto run = qv::testing::runAndKill(
        script.string(), (dir_ / "data").string(), std::chrono::microseconds(delayUs(rng)),
        [&](const nlohmann::json& j) {
          if (j.contains("get") && j["value"].is_number_integer()) lastSaved = j["value"];
        },
        [&] { return lastSaved >= firstGen; });
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ready) << "the game saved nothing";
    killedMidRun += run.killedMidRun;

    qv::Log log;
    log.echoToStderr = false;
    auto store = qv::PreferenceStore::openFile((dir_ / "data" / "prefs.db").string(), &log);
    EXPECT_TRUE(log.all().empty()) << log.all().front();
    const int32_t found = store->getInt("coins", -1);
    EXPECT_GE(found, lastSaved) << "a save the game reported finished was lost";
    EXPECT_LE(found, lastSaved + 1);
    for (int k = 0; k < kKeys; ++k) EXPECT_EQ(store->getInt("k" + std::to_string(k), -1), found) << "k" << k;
    EXPECT_TRUE(store->getString("blob") == blobFor(found)) << "the blob is from another save";
    firstGen = found + 1;
  }
  for (const auto& e : fs::directory_iterator(dir_ / "data"))
    EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
  EXPECT_GE(killedMidRun, kTrials * 3 / 4) << "most kills should land while the game is still saving";
  RecordProperty("trials", kTrials);
  RecordProperty("killedMidRun", killedMidRun);
}

}  // namespace
