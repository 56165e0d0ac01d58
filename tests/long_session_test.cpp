// A long session: what the game keeps in memory for the driver (log lines,
// analytics events, sound records) stays bounded however long it runs, and
// the analytics file is rotated instead of growing without limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/vehicle/EngineSound.h"
#include "platform/audio/Audio.h"
#include "platform/services/Analytics.h"
#include "support/GameFixture.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

using LongSession = GameFixture;

// Far more entries than any history keeps; what the driver's log, events and
// sounds need is only what happened since they last asked.
TEST_F(LongSession, HistoriesKeepTheLatestEntriesAndOnlyWhatIsNewIsDrained) {
  play(1, 1);
  frames(2);
  ASSERT_NE(EngineSound::Instance, nullptr);
  AudioSource* source = EngineSound::Instance->gameObject()->getComponent<AudioSource>();
  ASSERT_NE(source, nullptr);
  ASSERT_NE(EngineSound::Instance->EngineClip, nullptr);
  log().drain();
  rt().services.analytics->drain();
  rt().services.audio->drain();

  constexpr int kMany = 40000;
  for (int i = 0; i < kMany; ++i) {
    log().info("line " + std::to_string(i));
    rt().services.analytics->customEvent("tick", {{"i", Value(i)}});
    source->PlayOneShot(EngineSound::Instance->EngineClip, 0.5f);
  }
  EXPECT_LE(log().all().size(), static_cast<size_t>(kMany / 2));
  EXPECT_LE(rt().services.analytics->all().size(), static_cast<size_t>(kMany / 2));
  EXPECT_LE(rt().services.audio->all().size(), static_cast<size_t>(kMany / 2));

  const auto lines = log().drain();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "line " + std::to_string(kMany - 1));
  EXPECT_EQ(lines.front(), "line " + std::to_string(kMany - static_cast<int>(lines.size())))
      << "the kept lines are the latest, in order";
  const auto events = rt().services.analytics->drain();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().values.at("i").toInt(), kMany - 1);
  const auto sounds = rt().services.audio->drain();
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.back().kind, "oneshot");

  log().info("after");
  EXPECT_EQ(log().drain(), std::vector<std::string>{"after"});
  EXPECT_TRUE(rt().services.analytics->drain().empty());
  EXPECT_TRUE(log().contains("after"));
}

class AnalyticsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-analytics-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr) << std::strerror(errno);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<nlohmann::json> linesOf(const fs::path& p) {
    std::vector<nlohmann::json> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);)
      out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
  }

  fs::path dir_;
};

// Several megabytes of events through a real game on a data directory: the
// file stays under its limit, the previous one is kept beside it, and both
// hold whole lines with the latest event last.
TEST_F(AnalyticsFile, IsRotatedAtItsLimitKeepingOnePreviousFile) {
  GameOptions opts;
  opts.contentDir = QUORVEL_SOURCE_CONTENT;
  opts.dataDir = dir_.string();
  Services s = Services::headless();
  s.log->echoToStderr = false;
  Game game(opts, std::move(s));
  Analytics& analytics = *game.runtime().services.analytics;
  const std::string padding(1000, 'p');
  constexpr int kEvents = 6000;  // about 6 MB
  for (int i = 0; i < kEvents; ++i)
    analytics.customEvent("level_start1", {{"level_index", Value(i)}, {"note", Value(padding)}});

  const fs::path current = dir_ / "analytics.jsonl";
  const fs::path previous = dir_ / "analytics.jsonl.1";
  ASSERT_TRUE(fs::exists(current));
  ASSERT_TRUE(fs::exists(previous));
  EXPECT_LE(fs::file_size(current), Analytics::kDefaultFileLimit);
  EXPECT_LE(fs::file_size(previous), Analytics::kDefaultFileLimit);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    files += e.path().filename().string().rfind("analytics", 0) == 0;
  EXPECT_EQ(files, 2u);

  const auto before = linesOf(previous);
  const auto now = linesOf(current);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(now.empty());
  for (const auto* lines : {&before, &now})
    for (const auto& j : *lines) ASSERT_FALSE(j.is_discarded()) << "a torn line";
  EXPECT_EQ(now.back()["values"]["level_index"], kEvents - 1);
  EXPECT_EQ(before.back()["values"]["level_index"].get<int>() + 1,
            now.front()["values"]["level_index"].get<int>())
      << "no event lost at the rotation";
}

}  // namespace
}  // namespace qv
