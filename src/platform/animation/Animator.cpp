#include "platform/animation/Animator.h"

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/ui/UI.h"

namespace qv {

Vec3 AnimationTrack::sample(float t) const {
  if (keys.empty()) return {};
  if (t <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const Keyframe& a = keys[i - 1];
      const Keyframe& b = keys[i];
      float span = b.time - a.time;
      float f = span > 0 ? (t - a.time) / span : 1.0f;
      return a.value + (b.value - a.value) * f;
    }
  }
  return keys.back().value;
}

QV_DEFINE_COMPONENT(Animator, Component)
void Animator::reflect(ClassBuilder<Animator>& r) {
  r.field("controller", &Animator::controller)
      .field("speed", &Animator::speed)
      .method("SetTrigger", &Animator::SetTrigger)
      .method("ResetTrigger", &Animator::ResetTrigger)
      .method("SetBool", &Animator::SetBool)
      .method("GetBool", &Animator::GetBool)
      .method("Play", &Animator::Play)
      .property("currentState", &Animator::currentState)
      .property("stateTime", &Animator::stateTime);
}

void Animator::SetTrigger(const std::string& name) {
  triggers_[name] = true;
  anyTriggerSet_ = true;
  history_.push_back(name);
}

void Animator::ResetTrigger(const std::string& name) {
  triggers_[name] = false;
}

void Animator::SetBool(const std::string& name, bool value) {
  bools_[name] = value;
}

bool Animator::GetBool(const std::string& name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

bool Animator::isTriggerSet(const std::string& name) const {
  if (!anyTriggerSet_) return false;
  auto it = triggers_.find(name);
  return it != triggers_.end() && it->second;
}

GameObject* Animator::resolve(const std::string& path) {
  GameObject* o = gameObject();
  size_t start = 0;
  while (o && start < path.size()) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    GameObject* next = nullptr;
    for (int i = 0; i < o->childCount(); ++i)
      if (o->child(i)->name == part) next = o->child(i);
    o = next;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return o;
}

void Animator::awake() {
  if (!controller) return;
  // The rest pose of every animated object: keys are offsets from it.
  for (auto& [name, clip] : controller->states) {
    for (const AnimationTrack& tr : clip.tracks) {
      if (rest_.count(tr.path)) continue;
      GameObject* t = resolve(tr.path);
      if (!t) continue;
      rest_[tr.path] = {t, t->localPosition(), t->localScale(), t->localRotation()};
    }
  }
  enter(controller->initial);
}

void Animator::enter(const std::string& state) {
  state_ = state;
  stateTime_ = 0;
  bind();
}

void Animator::bind() {
  bound_.of = controller;
  bound_.clip = nullptr;
  bound_.tracks.clear();
  bound_.transitions.clear();
  bound_.leavesUntriggered = false;
  bound_.hasAlpha = false;
  bound_.paintedAt = Binding::kNever;
  if (!controller) return;
  for (const AnimationTransition& tr : controller->transitions) {
    uint8_t how = 0;
    if (tr.from == "*" || tr.from == state_) how |= kLeaves;
    if (tr.to == state_ && tr.from == "*") how |= kRestartsFromAny;
    bound_.transitions.push_back(how);
    if ((how & kLeaves) && !(how & kRestartsFromAny) && (!tr.boolName.empty() || tr.atEnd))
      bound_.leavesUntriggered = true;
  }
  auto it = controller->states.find(state_);
  if (it == controller->states.end()) return;
  bound_.clip = &it->second;
  for (const AnimationTrack& tr : bound_.clip->tracks) {
    auto r = rest_.find(tr.path);
    if (r == rest_.end() || !r->second.target) continue;
    Property p;
    if (tr.property == "position")
      p = Property::Position;
    else if (tr.property == "rotation")
      p = Property::Rotation;
    else if (tr.property == "scale")
      p = Property::Scale;
    else if (tr.property == "alpha")
      p = Property::Alpha;
    else
      continue;
    bound_.tracks.push_back({&tr, &r->second, p});
    if (p == Property::Alpha) bound_.hasAlpha = true;
  }
}

void Animator::bindPainted() {
  // Components come and go rarely; a fade would otherwise search its
  // target's components every frame.
  const Runtime* rt = gameObject()->runtime();
  const uint64_t now = rt ? rt->structureVersion() : Binding::kNever;
  if (now == bound_.paintedAt && now != Binding::kNever) return;
  for (BoundTrack& b : bound_.tracks) {
    if (b.property != Property::Alpha) continue;
    b.image = b.rest->target->getComponent<Image>();
    b.text = b.rest->target->getComponent<Text>();
  }
  bound_.paintedAt = now;
}

void Animator::Play(const std::string& state) {
  if (!controller || !controller->states.count(state)) return;
  enter(state);
  applyPose();
}

void Animator::applyPose() {
  if (!controller) return;
  if (bound_.of != controller) bind();
  if (!bound_.clip) return;
  if (bound_.hasAlpha) bindPainted();
  const AnimationClip& clip = *bound_.clip;
  float t =
      clip.loop && clip.length > 0 ? std::fmod(stateTime_, clip.length) : std::min(stateTime_, clip.length);
  // Gather per-object values first: one object may have several tracks.
  for (const BoundTrack& b : bound_.tracks) {
    const Rest& rest = *b.rest;
    Vec3 v = b.track->sample(t);
    GameObject* o = rest.target;
    switch (b.property) {
      case Property::Position:
        o->setLocalPosition(rest.position + v);
        break;
      case Property::Rotation:
        o->setLocalRotation(rest.rotation * Quat::euler(v));
        break;
      case Property::Scale:
        o->setLocalScale(qv::scale(rest.scale, v));
        break;
      case Property::Alpha:
        if (b.image) b.image->color.a = v.x;
        if (b.text) b.text->color.a = v.x;
        break;
    }
  }
}

void Animator::update() {
  if (!controller) return;
  // Transitions first, so a trigger set this frame shows this frame. A move
  // taken on a trigger may be followed by another in the same frame, so
  // "stop" then "play" restarts a clip at once; a move on a boolean or on a
  // clip's end takes at most one step per frame. Every trigger taken is
  // consumed, so each move on a trigger ends after at most as many passes as
  // there are triggers set.
  if (bound_.of != controller) bind();
  // Most frames no trigger is set and the state leaves only on one (or not
  // at all, as a turning platform's loop): no transition can fire, and the
  // controller's list is not looked at.
  for (bool again = anyTriggerSet_ || bound_.leavesUntriggered; again;) {
    again = false;
    const std::vector<AnimationTransition>& transitions = controller->transitions;
    for (size_t i = 0; i < transitions.size(); ++i) {
      const AnimationTransition& tr = transitions[i];
      const uint8_t how = bound_.transitions[i];
      if (!(how & kLeaves)) continue;
      const bool byTrigger = !tr.trigger.empty() && isTriggerSet(tr.trigger);
      // From any state into the current one: a trigger asks for a restart of
      // that state; a boolean or a clip's end would restart it every frame.
      if (!byTrigger && (how & kRestartsFromAny)) continue;
      bool fire = false;
      if (byTrigger) {
        triggers_[tr.trigger] = false;
        fire = true;
      } else if (!tr.boolName.empty() && GetBool(tr.boolName) == tr.boolValue) {
        fire = true;
      } else if (tr.atEnd) {
        fire = bound_.clip && !bound_.clip->loop && stateTime_ >= bound_.clip->length;
      }
      if (fire) {
        enter(tr.to);
        again = byTrigger;
        break;
      }
    }
  }
  // A trigger no transition could take now is dropped: left pending it would
  // fire some later, unrelated state change.
  if (anyTriggerSet_) {
    for (auto& [name, set] : triggers_) set = false;
    anyTriggerSet_ = false;
  }
  stateTime_ += runtime().time.deltaTime * speed;
  applyPose();
}

}  // namespace qv
