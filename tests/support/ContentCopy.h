// A private copy of the shipped content in a temporary folder, for tests that
// break one file and read what the loader says of it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/GameTypes.h"
#include "platform/content/ContentLibrary.h"

namespace qv::testing {

class ContentCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    registerGameTypes();
    char tmpl[] = "/tmp/quorvel-content-XXXXXX";
    dir = mkdtemp(tmpl);
    freshCopy();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  /// Puts the shipped content back, undoing every edit (for tables of cases).
  void freshCopy() {
    std::filesystem::remove_all(dir);
    std::filesystem::copy(QUORVEL_SOURCE_CONTENT, dir, std::filesystem::copy_options::recursive);
  }
  nlohmann::json read(const std::string& rel) {
    std::ifstream in(dir + "/" + rel);
    return nlohmann::json::parse(in);
  }
  void write(const std::string& rel, const nlohmann::json& j) { std::ofstream(dir + "/" + rel) << j.dump(2); }
  void writeText(const std::string& rel, const std::string& text) {
    std::ofstream(dir + "/" + rel, std::ios::binary) << text;
  }
  void edit(const std::string& rel, const std::function<void(nlohmann::json&)>& fn) {
    nlohmann::json j = read(rel);
    fn(j);
    write(rel, j);
  }
  /// The message of the load's failure ("" when it loads); anything but a
  /// content error escapes and fails the test.
  std::string loadError() {
    ContentLibrary lib;
    try {
      lib.load(dir);
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  }
  /// "" when the content loads into `lib`, else "content error: MESSAGE", or
  /// "escaped: MESSAGE" for any other exception (which a bad file must never raise).
  std::string loadOutcome(ContentLibrary& lib) {
    try {
      lib.load(dir);
    } catch (const ContentError& e) {
      return std::string("content error: ") + e.what();
    } catch (const std::exception& e) {
      return std::string("escaped: ") + e.what();
    }
    return "";
  }

  /// One way of breaking the content, and what the refusal must mention.
  struct BadContent {
    const char* what;
    std::function<void()> breakIt;
    std::vector<std::string> mentions;
  };
  /// Each case on a fresh copy: the load stops with one line, a content
  /// error, that mentions each of the case's words.
  void expectEachRefused(const std::vector<BadContent>& cases) {
    for (const BadContent& c : cases) {
      freshCopy();
      c.breakIt();
      ContentLibrary lib;
      std::string msg = loadOutcome(lib);
      if (msg.rfind("content error: ", 0) != 0) {
        ADD_FAILURE() << c.what << ": " << (msg.empty() ? "accepted" : msg);
        continue;
      }
      EXPECT_EQ(msg.find('\n'), std::string::npos) << "one line: " << msg;
      for (const auto& m : c.mentions) EXPECT_NE(msg.find(m), std::string::npos) << c.what << ": " << msg;
    }
  }

  std::string dir;
};

}  // namespace qv::testing
