#include "platform/prefs/PreferenceStore.h"

#include <exception>

#include "platform/services/Log.h"

namespace qv {

PreferenceStore::PreferenceStore(std::unique_ptr<PrefsBackend> backend) : backend_(std::move(backend)) {
  if (backend_) values_ = backend_->loadAll();
}

const PrefValue* PreferenceStore::find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

int32_t PreferenceStore::getInt(const std::string& key, int32_t defaultValue) const {
  const PrefValue* v = find(key);
  return v && std::holds_alternative<int32_t>(*v) ? std::get<int32_t>(*v) : defaultValue;
}

float PreferenceStore::getFloat(const std::string& key, float defaultValue) const {
  const PrefValue* v = find(key);
  return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : defaultValue;
}

std::string PreferenceStore::getString(const std::string& key, const std::string& defaultValue) const {
  const PrefValue* v = find(key);
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : defaultValue;
}

void PreferenceStore::set(const std::string& key, PrefValue v) {
  values_[key] = v;
  changed_[key] = std::move(v);
  deleted_.erase(key);
}

void PreferenceStore::setInt(const std::string& key, int32_t value) { set(key, value); }
void PreferenceStore::setFloat(const std::string& key, float value) { set(key, value); }
void PreferenceStore::setString(const std::string& key, const std::string& value) { set(key, value); }

bool PreferenceStore::hasKey(const std::string& key) const { return values_.count(key) > 0; }

void PreferenceStore::deleteKey(const std::string& key) {
  values_.erase(key);
  changed_.erase(key);
  deleted_.insert(key);
}

void PreferenceStore::flush() {
  if (!hasUnflushedWrites()) return;
  if (!backend_) {
    // A store without a file has nowhere else to keep its writes.
    changed_.clear();
    deleted_.clear();
    return;
  }
  try {
    backend_->commit(changed_, deleted_);
    changed_.clear();
    deleted_.clear();
  } catch (const std::exception& e) {
    if (log_) log_->info(std::string("Preference store: flush failed, will retry: ") + e.what());
  }
}

}  // namespace qv
