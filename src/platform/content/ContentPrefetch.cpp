#include "platform/content/ContentPrefetch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/content/ContentLibrary.h"

namespace qv {

namespace fs = std::filesystem;

namespace {
std::string normal(const std::string& path) {
  return fs::path(path).lexically_normal().string();
}
}  // namespace

ContentPrefetch::ContentPrefetch(const std::vector<std::string>& jsonFiles,
                                 const std::vector<std::string>& modelFiles, int workers) {
  if (workers <= 0) return;
  // A vector of atomics cannot grow: sized once, filled in place.
  jobs_ = std::vector<Job>(jsonFiles.size() + modelFiles.size());
  size_t n = 0;
  auto add = [&](const std::string& path, bool model) {
    if (!(model ? modelIndex_ : jsonIndex_).emplace(normal(path), n).second) return;
    Job& job = jobs_[n++];
    job.path = path;
    job.model = model;
    std::error_code ec;
    job.bytes = fs::file_size(path, ec);
  };
  for (const std::string& f : jsonFiles) add(f, false);
  for (const std::string& f : modelFiles) add(f, true);
  // The longest reads first, so that none is left to start last; the
  // loader reads a file nobody has started yet itself instead of waiting.
  order_.resize(n);
  for (size_t i = 0; i < n; ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
    // A model costs about twice a JSON file of its size (its JSON, then its geometry).
    auto cost = [&](size_t i) { return jobs_[i].bytes * (jobs_[i].model ? 2 : 1); };
    return cost(a) > cost(b);
  });
  jsonResults_.resize(jobs_.size());
  modelResults_.resize(jobs_.size());
  for (size_t i = 0; i < jobs_.size(); ++i) {
    if (jobs_[i].model)
      modelResults_[i] = jobs_[i].data.get_future();
    else
      jsonResults_[i] = jobs_[i].json.get_future();
  }
  workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(workers), n));
  try {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // No more threads: the ones started read everything between them.
  }
  if (threads_.empty()) {
    // Nothing will read them: the loader reads every file itself.
    jsonIndex_.clear();
    modelIndex_.clear();
  }
}

ContentPrefetch::~ContentPrefetch() {
  stop_ = true;
  for (std::thread& t : threads_) t.join();
}

void ContentPrefetch::work() {
  while (!stop_) {
    size_t k = next_.fetch_add(1);
    if (k >= order_.size()) return;
    run(order_[k]);
  }
}

void ContentPrefetch::run(size_t i) {
  Job& job = jobs_[i];
  if (job.claimed.exchange(true)) return;
  try {
    if (job.model)
      job.data.set_value(loadModel(job.path));
    else
      job.json.set_value(readJsonFile(job.path));
  } catch (...) {
    if (job.model)
      job.data.set_exception(std::current_exception());
    else
      job.json.set_exception(std::current_exception());
  }
}

template <class T>
void ContentPrefetch::waitHelping(std::future<T>& result) {
  // A worker has it: rather than sit idle (its thread may not even be
  // running on a busy machine), read the next file nobody has started.
  while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    size_t k = next_.fetch_add(1);
    if (k >= order_.size()) {
      result.wait();
      return;
    }
    run(order_[k]);
  }
}

std::optional<nlohmann::json> ContentPrefetch::takeJson(const std::string& path) {
  // The loader spells most paths as they were listed: the same text first.
  auto it = jsonIndex_.find(path);
  if (it == jsonIndex_.end()) it = jsonIndex_.find(normal(path));
  if (it == jsonIndex_.end()) return std::nullopt;
  size_t i = it->second;
  jsonIndex_.erase(it);
  run(i);
  waitHelping(jsonResults_[i]);
  return jsonResults_[i].get();
}

std::optional<std::shared_ptr<const ModelData>> ContentPrefetch::takeModel(const std::string& path) {
  // The loader spells most paths as they were listed: the same text first.
  auto it = modelIndex_.find(path);
  if (it == modelIndex_.end()) it = modelIndex_.find(normal(path));
  if (it == modelIndex_.end()) return std::nullopt;
  size_t i = it->second;
  modelIndex_.erase(it);
  run(i);
  waitHelping(modelResults_[i]);
  return modelResults_[i].get();
}

int ContentPrefetch::defaultWorkers() {
#ifdef __EMSCRIPTEN__
  return 0;  // the browser build runs without threads
#else
  // Three beside the loader take a start's reading off its path on a
  // desktop; more threads than cores only queue behind one another.
  unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : static_cast<int>(std::min(3u, cores - 1));
#endif
}

}  // namespace qv
