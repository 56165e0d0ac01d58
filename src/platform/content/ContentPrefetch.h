// Reads and parses the content's files on worker threads ahead of the loader.
//
// Building objects from content has to run in order on one thread (a
// template's references, the byte and object budgets, which error comes
// first), but reading a file and parsing its JSON, or decoding a model, does
// not depend on anything loaded before it. A start spends most of its time
// there, so the loader names the files it will read and takes each result
// when it gets to it: a file's error is kept and thrown at that point, so a
// broken folder reports the same first error as a load on one thread, with
// the same file and place.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/Model.h"

namespace qv {

class ContentPrefetch {
 public:
  /// Starts reading `jsonFiles` (with readJsonFile) and `modelFiles` (with
  /// loadModel) on up to `workers` threads; none (the browser build, or a
  /// machine that will not start a thread) leaves every file to the loader.
  ContentPrefetch(const std::vector<std::string>& jsonFiles, const std::vector<std::string>& modelFiles,
                  int workers);
  /// Stops handing out files and waits for the ones being read.
  ~ContentPrefetch();
  ContentPrefetch(const ContentPrefetch&) = delete;
  ContentPrefetch& operator=(const ContentPrefetch&) = delete;

  /// The parsed JSON of `path`, waiting for it; nullopt when it was not
  /// prefetched (or was taken already). Throws the file's own error.
  std::optional<nlohmann::json> takeJson(const std::string& path);
  /// The model at `path`, as takeJson; throws the model's ModelError.
  std::optional<std::shared_ptr<const ModelData>> takeModel(const std::string& path);

  /// Worker threads that suit this machine for a load (0: read on the loader's thread).
  static int defaultWorkers();

 private:
  struct Job {
    std::string path;
    bool model = false;
    uintmax_t bytes = 0;
    std::atomic<bool> claimed{false};  ///< by a worker, or by the loader needing it now
    std::promise<nlohmann::json> json;
    std::promise<std::shared_ptr<const ModelData>> data;
  };
  void work();
  /// Reads job `i` on this thread unless another thread has it already.
  void run(size_t i);
  /// Waits for a result another thread is reading, reading others meanwhile.
  template <class T>
  void waitHelping(std::future<T>& result);

  std::vector<Job> jobs_;
  std::vector<size_t> order_;                             ///< the workers' order: the largest files first
  std::map<std::string, size_t> jsonIndex_, modelIndex_;  ///< lexically normal path -> job
  std::vector<std::future<nlohmann::json>> jsonResults_;
  std::vector<std::future<std::shared_ptr<const ModelData>>> modelResults_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace qv
