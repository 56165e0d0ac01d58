#include "game/replay/Recording.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "SimulationHash.h"

namespace qv {

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'R', 'P'};
/// The most frames, steps or poses a recording may hold: a million frames
/// are four and a half hours at 60 fps, and a crafted file cannot make a
/// replay take more than some tens of megabytes.
constexpr size_t kMaxRecords = size_t{1} << 20;

// ---- little byte helpers ----

void putVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

void putZigzag(std::string& out, int64_t v) {
  putVarint(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

void putFloat(std::string& out, float f) {
  uint32_t b = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((b >> (8 * i)) & 0xff));
}

void putString(std::string& out, const std::string& s) {
  putVarint(out, s.size());
  out += s;
}

bool same(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

/// Reads what the put* helpers wrote; any read past the end marks it bad.
struct Reader {
  const std::string& s;
  size_t at = 0;
  bool bad = false;

  bool atEnd() const { return at >= s.size(); }
  uint8_t byte() {
    if (at >= s.size()) {
      bad = true;
      return 0;
    }
    return static_cast<uint8_t>(s[at++]);
  }
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b = byte();
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    bad = true;
    return 0;
  }
  /// `base` moved by the next zigzag delta; a file's deltas may overflow,
  /// so the sum wraps (defined) rather than overflows (undefined).
  int64_t plusDelta(int64_t base) {
    return static_cast<int64_t>(static_cast<uint64_t>(base) + static_cast<uint64_t>(zigzag()));
  }
  int64_t zigzag() {
    uint64_t v = varint();
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
  }
  float f32() {
    uint32_t b = 0;
    for (int i = 0; i < 4; ++i) b |= static_cast<uint32_t>(byte()) << (8 * i);
    return std::bit_cast<float>(b);
  }
  std::string str(size_t limit) {
    uint64_t n = varint();
    if (n > limit || n > s.size() - std::min(at, s.size())) {
      bad = true;
      return {};
    }
    std::string out = s.substr(at, n);
    at += n;
    return out;
  }
};

// ---- the frame stream ----
// A frame time is a varint k: k > 0 is k ticks of kFrameTick_s (the window's
// own frame times are such, see kFrameTick_s), 0 means a float follows.
// A token is either an action (0x80 | action) or a frame: a code byte (bit 0:
// a new frame time follows; bits 1-2 the button steering target: 0, +1, -1,
// or 3 = a float follows; bit 3 away; bits 4-6 the run length - 1, where 7
// means a varint of the run length - 8 follows the payload), its payload.

uint8_t axisCode(float a) {
  if (same(a, 0.0f)) return 0;
  if (same(a, 1.0f)) return 1;
  if (same(a, -1.0f)) return 2;
  return 3;
}

// ---- the step stream ----
// A code byte (bits 0-1 drive: 0, +1, -1, or 3 = a float follows; bit 2
// speed press; bit 3 brake; bits 4-5 steering: 0 from the buttons, 1 zero,
// 2 a zigzag varint of the change in 1/kSteerTicksPerDegree degrees since
// the last step coded 1 or 2 (the car steers in such ticks, see CarBase),
// 3 a float follows; bits 6-7 the
// run length - 1, where 3 means a varint of the run length - 4 follows the
// payload), its payload. Short runs, the common case when the controls
// change often, so cost one byte.

uint8_t driveCode(float d) {
  if (same(d, 0.0f)) return 0;
  if (same(d, 1.0f)) return 1;
  if (same(d, -1.0f)) return 2;
  return 3;
}

bool sameStep(const CarControls& a, const CarControls& b) {
  return same(a.drive, b.drive) && a.speedPress == b.speedPress && a.brake == b.brake &&
         a.steerFromButtons == b.steerFromButtons && (a.steerFromButtons || same(a.steer_deg, b.steer_deg));
}

// ---- the pose stream: clock in ms, position in mm, rotation in 1/32767 ----

constexpr float kPositionUnit = 1000.0f;
constexpr float kRotationUnit = 32767.0f;

}  // namespace

// ---- writing ----

void Recording::flushFrameRun() {
  if (frameRun_ == 0) return;
  const uint32_t shortRun = std::min<uint32_t>(frameRun_ - 1, 7);
  frameBytes_.push_back(static_cast<char>(frameCode_ | (shortRun << 4)));
  frameBytes_ += framePayload_;
  if (shortRun == 7) putVarint(frameBytes_, frameRun_ - 8);
  frameRun_ = 0;
}

void Recording::addFrame(const FrameSample& f) {
  const bool repeat = frameRun_ > 0 && f.actionsBefore.empty() && same(f.dt_s, lastFrame_.dt_s) &&
                      same(f.axisValue, lastFrame_.axisValue) && f.away == lastFrame_.away;
  if (repeat) {
    ++frameRun_;
    return;
  }
  // The code of the new run says what differs from the record before it.
  const float prevDt = lastFrame_.dt_s;
  const bool first = frameRun_ == 0 && frameBytes_.empty();
  flushFrameRun();
  for (RunAction a : f.actionsBefore)
    frameBytes_.push_back(static_cast<char>(0x80 | static_cast<uint8_t>(a)));
  framePayload_.clear();
  uint8_t code = 0;
  if (first || !same(f.dt_s, prevDt)) {
    code |= 1;
    const long ticks = std::lround(f.dt_s * kFrameTicksPerSecond);
    if (ticks > 0 && ticks < 1 << 20 && same(static_cast<float>(ticks) / kFrameTicksPerSecond, f.dt_s)) {
      putVarint(framePayload_, static_cast<uint64_t>(ticks));
    } else {
      putVarint(framePayload_, 0);
      putFloat(framePayload_, f.dt_s);
    }
  }
  uint8_t ac = axisCode(f.axisValue);
  code |= static_cast<uint8_t>(ac << 1);
  if (ac == 3) putFloat(framePayload_, f.axisValue);
  if (f.away) code |= 8;
  frameCode_ = code;
  lastFrame_ = {f.dt_s, f.axisValue, f.away, {}};
  frameRun_ = 1;
}

void Recording::flushStepRun() {
  if (stepRun_ == 0) return;
  const uint32_t shortRun = std::min<uint32_t>(stepRun_ - 1, 3);
  stepBytes_.push_back(static_cast<char>(stepCode_ | (shortRun << 6)));
  stepBytes_ += stepPayload_;
  if (shortRun == 3) putVarint(stepBytes_, stepRun_ - 4);
  stepRun_ = 0;
}

void Recording::addStep(const CarControls& c) {
  if (stepRun_ > 0 && sameStep(c, lastStep_)) {
    ++stepRun_;
    return;
  }
  flushStepRun();
  stepPayload_.clear();
  uint8_t dc = driveCode(c.drive);
  uint8_t code = dc;
  if (dc == 3) putFloat(stepPayload_, c.drive);
  if (c.speedPress) code |= 4;
  if (c.brake) code |= 8;
  if (c.steerFromButtons) {
    // code 0
  } else if (same(c.steer_deg, 0.0f)) {
    code |= 1 << 4;
    lastSteerTicks_ = 0;
  } else if (const float ticks = std::round(c.steer_deg * kSteerTicksPerDegree);
             std::fabs(ticks) < 1 << 20 && same(ticks / kSteerTicksPerDegree, c.steer_deg)) {
    code |= 2 << 4;
    putZigzag(stepPayload_, static_cast<int64_t>(ticks) - lastSteerTicks_);
    lastSteerTicks_ = static_cast<int64_t>(ticks);
  } else {
    code |= 3 << 4;
    putFloat(stepPayload_, c.steer_deg);
  }
  stepCode_ = code;
  lastStep_ = c;
  stepRun_ = 1;
}

void Recording::addPose(const PoseSample& p) {
  Quat q = p.rotation;
  // q and -q are the same turn: keep the one nearer the last sample, so the
  // deltas stay small and the ghost interpolates along the short way.
  const Quat& l = lastPose_.rotation;
  if (!poseBytes_.empty() && q.x * l.x + q.y * l.y + q.z * l.z + q.w * l.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  const int32_t now[8] = {static_cast<int32_t>(std::lround(p.t_s * 1000.0f)),
                          static_cast<int32_t>(std::lround(p.position.x * kPositionUnit)),
                          static_cast<int32_t>(std::lround(p.position.y * kPositionUnit)),
                          static_cast<int32_t>(std::lround(p.position.z * kPositionUnit)),
                          static_cast<int32_t>(std::lround(q.x * kRotationUnit)),
                          static_cast<int32_t>(std::lround(q.y * kRotationUnit)),
                          static_cast<int32_t>(std::lround(q.z * kRotationUnit)),
                          static_cast<int32_t>(std::lround(q.w * kRotationUnit))};
  for (int i = 0; i < 8; ++i) putZigzag(poseBytes_, int64_t{now[i]} - lastQuant_[i]);
  std::memcpy(lastQuant_, now, sizeof now);
  lastPose_ = {p.t_s, p.position, q};
}

void Recording::finish() {
  flushFrameRun();
  flushStepRun();
}

// ---- reading ----

Recording::Tape Recording::tape() const {
  Tape t;
  {
    Reader r{frameBytes_};
    FrameSample cur;
    std::vector<RunAction> actions;
    while (!r.atEnd() && !r.bad) {
      uint8_t code = r.byte();
      if (code & 0x80) {
        uint8_t a = code & 0x7f;
        if (a < 1 || a > 6) return {};
        actions.push_back(static_cast<RunAction>(a));
        continue;
      }
      if (code & 1) {
        const uint64_t ticks = r.varint();
        cur.dt_s = ticks == 0 ? r.f32() : static_cast<float>(ticks) / kFrameTicksPerSecond;
      }
      switch ((code >> 1) & 3) {
        case 0:
          cur.axisValue = 0;
          break;
        case 1:
          cur.axisValue = 1;
          break;
        case 2:
          cur.axisValue = -1;
          break;
        default:
          cur.axisValue = r.f32();
      }
      cur.away = code & 8;
      uint64_t run = ((code >> 4) & 7) + 1;
      if (run == 8) run += r.varint();
      if (r.bad || run > kMaxRecords - t.frames.size()) return {};
      for (uint64_t i = 0; i < run; ++i) {
        t.frames.push_back(cur);
        if (i == 0) t.frames.back().actionsBefore = std::move(actions);
        actions.clear();
      }
    }
    if (r.bad) return {};
  }
  {
    Reader r{stepBytes_};
    CarControls cur;
    int64_t lastTicks = 0;
    while (!r.atEnd() && !r.bad) {
      uint8_t code = r.byte();
      switch (code & 3) {
        case 0:
          cur.drive = 0;
          break;
        case 1:
          cur.drive = 1;
          break;
        case 2:
          cur.drive = -1;
          break;
        default:
          cur.drive = r.f32();
      }
      cur.speedPress = code & 4;
      cur.brake = code & 8;
      cur.steerFromButtons = false;
      switch ((code >> 4) & 3) {
        case 0:
          cur.steerFromButtons = true;
          cur.steer_deg = 0;
          break;
        case 1:
          cur.steer_deg = 0;
          lastTicks = 0;
          break;
        case 2:
          lastTicks = r.plusDelta(lastTicks);
          cur.steer_deg = static_cast<float>(lastTicks) / kSteerTicksPerDegree;
          break;
        default:
          cur.steer_deg = r.f32();
      }
      uint64_t run = ((code >> 6) & 3) + 1;
      if (run == 4) run += r.varint();
      if (r.bad || run > kMaxRecords - t.steps.size()) return {};
      t.steps.insert(t.steps.end(), run, cur);
    }
    if (r.bad) return {};
  }
  {
    Reader r{poseBytes_};
    int64_t q[8] = {};
    while (!r.atEnd() && !r.bad && t.poses.size() < kMaxRecords) {
      for (int64_t& v : q) v = r.plusDelta(v);
      if (r.bad) return {};
      PoseSample p;
      p.t_s = static_cast<float>(q[0]) / 1000.0f;
      p.position = {q[1] / kPositionUnit, q[2] / kPositionUnit, q[3] / kPositionUnit};
      Quat rot{q[4] / kRotationUnit, q[5] / kRotationUnit, q[6] / kRotationUnit, q[7] / kRotationUnit};
      float n = std::sqrt(rot.x * rot.x + rot.y * rot.y + rot.z * rot.z + rot.w * rot.w);
      p.rotation = n > 1e-6f ? Quat{rot.x / n, rot.y / n, rot.z / n, rot.w / n} : Quat::identity();
      t.poses.push_back(p);
    }
  }
  return t;
}

std::optional<PoseSample> poseAt(const std::vector<PoseSample>& track, float t_s) {
  if (track.empty()) return std::nullopt;
  if (t_s <= track.front().t_s) return track.front();
  if (t_s >= track.back().t_s) return track.back();
  // The first sample after t; the one before it is at or before t.
  size_t lo = 0, hi = track.size() - 1;
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    (track[mid].t_s <= t_s ? lo : hi) = mid;
  }
  const PoseSample& a = track[lo];
  const PoseSample& b = track[hi];
  float span = b.t_s - a.t_s;
  float k = span > 1e-6f ? (t_s - a.t_s) / span : 1.0f;
  return PoseSample{t_s, lerp(a.position, b.position, k), Quat::slerp(a.rotation, b.rotation, k)};
}

// ---- bytes ----

std::string Recording::encode() const {
  std::string out(kMagic, 4);
  out.push_back(static_cast<char>(header.formatVersion));
  putString(out, header.build);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((header.contentHash >> (8 * i)) & 0xff));
  putVarint(out, static_cast<uint32_t>(header.mode));
  putVarint(out, static_cast<uint32_t>(header.level));
  putVarint(out, static_cast<uint32_t>(header.car));
  putVarint(out, static_cast<uint32_t>(header.controlScheme));
  putVarint(out, static_cast<uint32_t>(header.speedMode));
  out.push_back(static_cast<char>((header.completed ? 1 : 0) | (header.failed ? 2 : 0)));
  putFloat(out, header.seconds);
  // Open runs are written as if finished: encoding never changes the recording.
  Recording closed = *this;
  closed.finish();
  putString(out, closed.frameBytes_);
  putString(out, closed.stepBytes_);
  putString(out, closed.poseBytes_);
  return out;
}

std::optional<Recording> Recording::decode(const std::string& bytes, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Recording> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (bytes.size() < 5 || std::memcmp(bytes.data(), kMagic, 4) != 0) return fail("not a recording");
  Reader r{bytes, 4};
  Recording rec;
  rec.header.formatVersion = r.byte();
  if (rec.header.formatVersion != RecordingHeader::kFormatVersion)
    return fail("a recording of another format version");
  rec.header.build = r.str(256);
  for (int i = 0; i < 8; ++i) rec.header.contentHash |= static_cast<uint64_t>(r.byte()) << (8 * i);
  rec.header.mode = static_cast<int32_t>(r.varint());
  rec.header.level = static_cast<int32_t>(r.varint());
  rec.header.car = static_cast<int32_t>(r.varint());
  rec.header.controlScheme = static_cast<int32_t>(r.varint());
  rec.header.speedMode = static_cast<int32_t>(r.varint());
  uint8_t flags = r.byte();
  rec.header.completed = flags & 1;
  rec.header.failed = flags & 2;
  rec.header.seconds = r.f32();
  rec.frameBytes_ = r.str(bytes.size());
  rec.stepBytes_ = r.str(bytes.size());
  rec.poseBytes_ = r.str(bytes.size());
  if (r.bad || !r.atEnd()) return fail("a damaged recording");
  if (rec.header.mode < 1 || rec.header.mode > 2 || rec.header.level < 1 || rec.header.controlScheme < 0 ||
      rec.header.controlScheme > 2 || rec.header.speedMode < 0 || rec.header.speedMode > 2)
    return fail("a damaged recording");
  return rec;
}

// ---- base64 ----

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string toBase64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kAlphabet[n & 63] : '=');
  }
  return out;
}

std::optional<std::string> fromBase64(const std::string& text) {
  if (text.size() % 4) return std::nullopt;
  auto value = [](char c) -> int {
    const char* p = std::strchr(kAlphabet, c);
    return c && p ? static_cast<int>(p - kAlphabet) : -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    for (int k = 0; k < 4; ++k) v[k] = text[i + k] == '=' ? 0 : value(text[i + k]);
    if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0) return std::nullopt;
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((n >> 16) & 0xff));
    if (text[i + 2] != '=') out.push_back(static_cast<char>((n >> 8) & 0xff));
    if (text[i + 3] != '=') out.push_back(static_cast<char>(n & 0xff));
  }
  return out;
}

std::string buildVersion() {
  return std::string(QUORVEL_VERSION) + "+sim." + QUORVEL_SIMULATION_HASH;
}

}  // namespace qv
