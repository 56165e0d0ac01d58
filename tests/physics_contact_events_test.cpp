// The touch diff on its own: which pairs began or ended touching from one
// step to the next, in a fixed order, whatever order the pairs were found in.
// Colliders are plain serial numbers here; no physics engine runs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/physics/ContactEvents.h"

namespace qv {
namespace {

/// One step's findings: solid pairs (with a contact point) and trigger
/// pairs (trigger, other), in the order the world found them.
struct Found {
  struct Contact {
    uint64_t a, b;
    Vec3 point;
  };
  std::vector<Contact> contacts;
  std::vector<std::pair<uint64_t, uint64_t>> triggers;
};

/// The changes of a step as "exit 1-2", "enter 3-4", "touch 2-5 @(x,y,z)".
std::vector<std::string> run(ContactEvents& ev, const Found& f) {
  ev.begin();
  for (const auto& c : f.contacts) ev.addContact(c.a, c.b, c.point);
  for (const auto& t : f.triggers) ev.addTrigger(t.first, t.second);
  std::vector<std::string> out;
  for (const ContactEvents::Change& ch : ev.finish()) {
    std::string s = ch.kind == ContactEvents::Kind::Exit    ? "exit "
                    : ch.kind == ContactEvents::Kind::Enter ? "enter "
                                                            : "touch ";
    s += std::to_string(ch.pair.a) + "-" + std::to_string(ch.pair.b);
    if (ch.kind == ContactEvents::Kind::Touch) {
      char p[64];
      std::snprintf(p, sizeof p, " @(%g,%g,%g)", ch.point.x, ch.point.y, ch.point.z);
      s += p;
    }
    out.push_back(s);
  }
  return out;
}

using Lines = std::vector<std::string>;

struct StepCase {
  const char* name;
  std::vector<Found> steps;
  std::vector<Lines> expected;  ///< per step
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

class ContactDiff : public ::testing::TestWithParam<StepCase> {};

TEST_P(ContactDiff, ReportsWhatChangedAndNothingElse) {
  const StepCase& c = GetParam();
  ASSERT_EQ(c.steps.size(), c.expected.size());
  ContactEvents ev;
  for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(run(ev, c.steps[i]), c.expected[i]) << "step " << i;
}

const Vec3 P{1, 2, 3}, Q{4, 5, 6};

INSTANTIATE_TEST_SUITE_P(
    Steps, ContactDiff,
    ::testing::Values(
        // A trigger pair enters once, stays silent, and exits once.
        StepCase{"TriggerEntersStaysAndExits",
                 {{{}, {{7, 3}}}, {{}, {{7, 3}}}, {{}, {{7, 3}}}, {}, {}},
                 {{"enter 7-3"}, {}, {}, {"exit 7-3"}, {}}},
        // Solids report the start of a touch only; a new touch after a gap
        // reports again.
        StepCase{"TouchStartsOnlyAndAgainAfterAGap",
                 {{{{2, 5, P}}, {}}, {{{2, 5, Q}}, {}}, {}, {{{5, 2, Q}}, {}}},
                 {{"touch 2-5 @(1,2,3)"}, {}, {}, {"touch 2-5 @(4,5,6)"}}},
        // Either order of a solid pair is the same pair; repeats in one step
        // report once.
        StepCase{"SolidPairsAreUnorderedAndOncePerStep",
                 {{{{9, 4, P}, {4, 9, P}, {9, 4, P}}, {}}, {{{4, 9, Q}}, {}}},
                 {{"touch 4-9 @(1,2,3)"}, {}}},
        // A trigger pair has a direction: (trigger, other).
        StepCase{"TriggerPairsKeepTheirDirection",
                 {{{}, {{1, 2}}}, {{}, {{2, 1}}}},
                 {{"enter 1-2"}, {"exit 1-2", "enter 2-1"}}},
        // The same pairs found in another order change nothing.
        StepCase{"FoundInAnotherOrderChangesNothing",
                 {{{{1, 2, P}, {3, 4, P}}, {{5, 6}, {7, 8}}}, {{{3, 4, Q}, {2, 1, Q}}, {{7, 8}, {5, 6}}}},
                 {{"enter 5-6", "enter 7-8", "touch 1-2 @(1,2,3)", "touch 3-4 @(1,2,3)"}, {}}},
        // A quiet step (the same pairs in the same order) still counts as
        // touching: the pair that ends afterwards exits, the one that stays
        // does not enter again.
        StepCase{"QuietStepsKeepTheTouchingSet",
                 {{{{1, 2, P}}, {{5, 6}, {7, 8}}},
                  {{{1, 2, P}}, {{5, 6}, {7, 8}}},
                  {{{1, 2, P}}, {{5, 6}, {7, 8}}},
                  {{{1, 2, P}}, {{7, 8}}}},
                 {{"enter 5-6", "enter 7-8", "touch 1-2 @(1,2,3)"}, {}, {}, {"exit 5-6"}}},
        // Within a step: exits, then enters, then touches, each by pair.
        StepCase{"ExitsThenEntersThenTouchesEachSorted",
                 {{{}, {{30, 1}, {10, 2}}}, {{{8, 9, P}, {3, 6, Q}}, {{40, 2}, {20, 1}}}},
                 {{"enter 10-2", "enter 30-1"},
                  {"exit 10-2", "exit 30-1", "enter 20-1", "enter 40-2", "touch 3-6 @(4,5,6)",
                   "touch 8-9 @(1,2,3)"}}}),
    [](const ::testing::TestParamInfo<StepCase>& instance) { return std::string(instance.param.name); });

TEST(ContactDiff, ATriggerAndASolidPairOfTheSameCollidersAreApart) {
  ContactEvents ev;
  Found f;
  f.contacts = {{1, 2, P}};
  f.triggers = {{1, 2}};
  EXPECT_EQ(run(ev, f), (Lines{"enter 1-2", "touch 1-2 @(1,2,3)"}));
  Found onlyTrigger;
  onlyTrigger.triggers = {{1, 2}};
  EXPECT_EQ(run(ev, onlyTrigger), Lines{}) << "a solid touch that ends reports nothing";
  EXPECT_EQ(run(ev, Found{}), Lines{"exit 1-2"});
}

}  // namespace
}  // namespace qv
