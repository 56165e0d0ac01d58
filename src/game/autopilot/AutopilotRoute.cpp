/*
 * Turns the text steps stored on a level object into typed records and checks them. parseRouteStep
 * reads one text and reports trouble as a returned string; parsed() runs it over the list in order
 * and throws at the first such string; validateLevelRoute catches that and returns a message
 * naming the object. In both functions that return a string, an empty one means success.
 */
#include "game/autopilot/AutopilotRoute.h"

#include <sstream>
#include <stdexcept>

namespace qv {

QV_DEFINE_COMPONENT(AutopilotRoute, Component)
void AutopilotRoute::reflect(ClassBuilder<AutopilotRoute>& r) {
  r.field("steps", &AutopilotRoute::steps).field("timeLimit", &AutopilotRoute::timeLimit, unit("s"), min(0));
}

std::string parseRouteStep(const std::string& text, RouteStep& out) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  std::vector<float> n;
  std::string tok;
  while (in >> tok) {
    try {
      // std::stof stops at the first character it cannot use, so "3.5m" would pass as 3.5;
      // comparing the characters used with the token's length rejects it. The throw lands in the
      // same catch as stof's own errors.
      size_t used = 0;
      n.push_back(std::stof(tok, &used));
      if (used != tok.size()) throw std::invalid_argument(tok);
    } catch (const std::exception&) {
      return "\"" + text + "\": \"" + tok + "\" is not a number";
    }
  }
  auto arity = [&](size_t lo, size_t hi) { return n.size() >= lo && n.size() <= hi; };
  // Clears whatever the caller's record held, so fields a step does not set keep their defaults. A
  // bad number returns earlier and leaves the record untouched.
  out = RouteStep{};
  if (word == "F" || word == "R") {
    if (!arity(2, 3)) return "\"" + text + "\": a drive step is F|R x z [speed]";
    out.kind = RouteStep::Drive;
    out.reverse = word == "R";
    out.x = n[0];
    out.z = n[1];
    out.speed = n.size() > 2 ? n[2] : 0;
  } else if (word == "wait") {
    if (!arity(1, 1)) return "\"" + text + "\": wait takes the clock time";
    out.kind = RouteStep::Wait;
    out.t = n[0];
  } else if (word == "hold") {
    if (!arity(1, 1) || n[0] < 0) return "\"" + text + "\": hold takes seconds";
    out.kind = RouteStep::Hold;
    out.t = n[0];
  } else if (word == "sync") {
    // The period must be positive and the window must not be empty: "sync 6 2 4" passes, "sync 6 4
    // 4" does not.
    if (!arity(3, 3) || n[0] <= 0 || n[1] >= n[2]) return "\"" + text + "\": sync is period from to";
    out.kind = RouteStep::Sync;
    out.t = n[0];
    out.from = n[1];
    out.to = n[2];
  } else if (word == "face" || word == "tail") {
    if (!arity(2, 2)) return "\"" + text + "\": " + word + " takes x z";
    out.kind = RouteStep::Face;
    out.reverse = word == "tail";
    out.x = n[0];
    out.z = n[1];
  } else if (word == "stop") {
    if (!arity(0, 0)) return "\"" + text + "\": stop takes nothing";
    out.kind = RouteStep::Stop;
  } else {
    return "\"" + text + "\": unknown step \"" + word + "\"";
  }
  return "";
}

std::vector<RouteStep> AutopilotRoute::parsed() const {
  std::vector<RouteStep> out;
  for (size_t i = 0; i < steps.size(); ++i) {
    RouteStep s;
    std::string problem = parseRouteStep(steps[i], s);
    if (!problem.empty()) throw std::runtime_error("route step " + std::to_string(i) + " " + problem);
    out.push_back(s);
  }
  return out;
}

std::string validateLevelRoute(const GameObject& root) {
  std::string problem;
  const_cast<GameObject&>(root).forEachDescendant([&](GameObject* o) {
    // Only the first problem is kept; objects visited after it are skipped.
    if (!problem.empty()) return;
    auto* route = o->getComponent<AutopilotRoute>();
    if (!route) return;
    try {
      if (route->parsed().empty()) problem = "object \"" + o->name + "\": the route has no steps";
    } catch (const std::exception& e) {
      problem = "object \"" + o->name + "\": " + e.what();
    }
  });
  return problem;
}

}  // namespace qv
