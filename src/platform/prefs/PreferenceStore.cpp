#include "platform/prefs/PreferenceStore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>

#include "platform/services/Log.h"

namespace qv {

bool isUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xbf;  // the allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      if (c == 0xe0) lo = 0xa0;  // no overlong forms
      if (c == 0xed) hi = 0x9f;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      if (c == 0xf0) lo = 0x90;
      if (c == 0xf4) hi = 0x8f;  // nothing past U+10FFFF
    } else {
      return false;
    }
    if (i + len > n) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xc0) != 0x80) return false;
    i += len;
  }
  return true;
}

namespace {

bool sameValue(const PrefValue& a, const PrefValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* fa = std::get_if<float>(&a))
    return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(std::get<float>(b));
  return a == b;
}

bool hasNumberAfter(const std::string& key, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (key.size() <= n || key.compare(0, n, prefix) != 0) return false;
  return std::all_of(key.begin() + static_cast<long>(n), key.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Levels reached ("levels" + mode) and cars owned ("vehicle" + car index)
// only ever rise in the game, so the higher of two writers' values is right.
bool isRisingProgress(const std::string& key) {
  return hasNumberAfter(key, "levels") || hasNumberAfter(key, "vehicle");
}

// Another writer (a second copy of the game without the lock, an older
// version) may have changed a row since this process last read or wrote it.
// Progress it raised is kept; a coin balance both changed gets both changes.
// A row nobody else touched takes this process's value, lower or not.
PrefValue resolveWrite(const std::string& key, const PrefValue* base, const PrefValue* stored,
                       const PrefValue& mine) {
  const bool changedElsewhere = stored ? !base || !sameValue(*base, *stored) : false;
  const auto* m = std::get_if<int32_t>(&mine);
  const auto* s = stored ? std::get_if<int32_t>(stored) : nullptr;
  if (!changedElsewhere || !m || !s) return mine;
  if (isRisingProgress(key)) return std::max(*m, *s);
  const auto* b = base ? std::get_if<int32_t>(base) : nullptr;
  if (key == "coins" && b) {
    int64_t merged = int64_t{*s} + (int64_t{*m} - int64_t{*b});
    merged = std::clamp<int64_t>(merged, *m >= 0 ? 0 : std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(merged);
  }
  return mine;
}

}  // namespace

PreferenceStore::PreferenceStore(std::unique_ptr<PrefsBackend> backend) : backend_(std::move(backend)) {
  if (backend_) values_ = backend_->loadAll();
  base_ = values_;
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
  const auto* text = std::get_if<std::string>(&v);
  if (!isUtf8(key) || (text && !isUtf8(*text))) {
    // Such a value could not be shown or exported later; it never gets in.
    if (log_) log_->info("Preference store: refused a write whose key or text is not valid UTF-8");
    return;
  }
  values_[key] = v;
  changed_[key] = std::move(v);
  deleted_.erase(key);
}

void PreferenceStore::setInt(const std::string& key, int32_t value) {
  set(key, value);
}
void PreferenceStore::setFloat(const std::string& key, float value) {
  set(key, value);
}
void PreferenceStore::setString(const std::string& key, const std::string& value) {
  set(key, value);
}

bool PreferenceStore::hasKey(const std::string& key) const {
  return values_.count(key) > 0;
}

void PreferenceStore::deleteKey(const std::string& key) {
  values_.erase(key);
  changed_.erase(key);
  deleted_.insert(key);
}

bool PreferenceStore::tryReopen() {
  Reopened r;
  try {
    r = reopen_();
  } catch (const std::exception&) {
    return false;  // still out of reach; said once at open
  }
  if (!r.backend) return false;
  r.backend->loadAll();
  backend_ = std::move(r.backend);
  keepAlive_ = std::move(r.keepAlive);
  reopen_ = nullptr;
  if (log_)
    log_->info("Preference store: the store file can be written again; this session's changes are saved");
  return true;
}

void PreferenceStore::flush() {
  // Writing back what the file already held would only undo another
  // writer's newer value.
  for (auto it = changed_.begin(); it != changed_.end();) {
    auto b = base_.find(it->first);
    if (b != base_.end() && sameValue(b->second, it->second))
      it = changed_.erase(it);
    else
      ++it;
  }
  if (!hasUnflushedWrites()) return;
  if (!backend_) {
    // A store without a file has nowhere else to keep its writes.
    changed_.clear();
    deleted_.clear();
    return;
  }
  if (reopen_ && !tryReopen()) return;
  try {
    const auto written = backend_->commit(
        changed_, deleted_, [this](const std::string& key, const PrefValue* stored, const PrefValue& mine) {
          auto b = base_.find(key);
          return resolveWrite(key, b == base_.end() ? nullptr : &b->second, stored, mine);
        });
    for (const auto& [key, value] : written) {
      values_[key] = value;
      base_[key] = value;
    }
    for (const std::string& key : deleted_) base_.erase(key);
    changed_.clear();
    deleted_.clear();
  } catch (const std::exception& e) {
    if (log_) log_->info(std::string("Preference store: flush failed, will retry: ") + e.what());
  }
}

}  // namespace qv
