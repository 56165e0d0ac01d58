/*
 * Builds the calendar's cells, keeps them in step with the DailyRewards component on the same
 * object, and pays out claimed rewards. Every frame the calendar clock is advanced and the
 * remaining time checked; when it runs out, UpdateUI has the logic re-evaluated and sets the cells
 * and buttons from the result. A click on claim goes to DailyRewards::ClaimPrize, which calls back
 * into OnClaimPrize, where the preference is written. The flag readyToClaim stops the countdown
 * while a day is open, so code that may close a day clears it or calls UpdateUI.
 */
#include "menu/DailyRewardsInterface.h"

#include "platform/core/Runtime.h"
#include "platform/math/Saturating.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"

namespace qv {

namespace {

void setActive(const Ref<GameObject>& o, bool on) {
  if (o) o->setActive(on);
}

template <class C>
void setActive(const Ref<C>& c, bool on) {
  if (c) c->gameObject()->setActive(on);
}

void scaleUniformly(const Ref<Image>& image, float s) {
  if (image) image->gameObject()->setLocalScale({s, s, s});
}

// The method is given by name as a string, so the compiler does not notice when a handler is
// renamed; the name here and the one in reflect have to change together.
void hook(const Ref<Button>& b, Component* target, const char* method) {
  if (b) b->addListener(Handler{Ref<Component>(target), method, Value(), false});
}

/// "{0}" and "{1}" of a pattern replaced by the arguments.
std::string format(std::string pattern, const std::string& a0, const std::string& a1 = "") {
  // Replaces the first occurrence only, and 3 is the length of the placeholder: "You got {0} {1}!"
  // with "50" and "Coins" becomes "You got 50 Coins!". {0} goes first, so a "{1}" inside the first
  // argument would be filled in too.
  if (size_t at = pattern.find("{0}"); at != std::string::npos) pattern.replace(at, 3, a0);
  if (size_t at = pattern.find("{1}"); at != std::string::npos) pattern.replace(at, 3, a1);
  return pattern;
}

}  // namespace

// ---- a day cell ----

QV_DEFINE_COMPONENT(DailyRewardUI, Component)
void DailyRewardUI::reflect(ClassBuilder<DailyRewardUI>& r) {
  r.field("showRewardName", &DailyRewardUI::showRewardName)
      .field("textDay", &DailyRewardUI::textDay)
      .field("textReward", &DailyRewardUI::textReward)
      .field("imageRewardBackground", &DailyRewardUI::imageRewardBackground)
      .field("imageReward", &DailyRewardUI::imageReward)
      .field("colorClaim", &DailyRewardUI::colorClaim)
      .field("colorClaimed", &DailyRewardUI::colorClaimed)
      .field("colorUnclaimed", &DailyRewardUI::colorUnclaimed)
      .field("day", &DailyRewardUI::day)
      .field("reward", &DailyRewardUI::reward)
      .field("state", &DailyRewardUI::state)
      .method("Initialize", &DailyRewardUI::Initialize)
      .method("Refresh", &DailyRewardUI::Refresh);
}

void DailyRewardUI::Initialize() {
  if (textDay) textDay->text = format("Day {0}", std::to_string(day));
  // The day label is set before this test, so a cell without a reward still shows its number.
  if (!reward) return;
  if (textReward) {
    // An amount below 1 shows the name alone. A reward of 50 Coins reads "50 Coins" with
    // showRewardName set and "50" without it.
    if (reward->reward < 1)
      textReward->text = reward->unit;
    else if (showRewardName)
      textReward->text = std::to_string(reward->reward) + " " + reward->unit;
    else
      textReward->text = std::to_string(reward->reward);
  }
  if (imageReward) imageReward->sprite = reward->sprite;
}

// Only the background colour depends on the state, so this has to be called after each change of
// `state`; UpdateUI does so for every cell.
void DailyRewardUI::Refresh() {
  if (!imageRewardBackground) return;
  switch (state) {
    case DailyRewardState::UNCLAIMED_AVAILABLE:
      imageRewardBackground->color = colorClaim;
      break;
    case DailyRewardState::UNCLAIMED_UNAVAILABLE:
      imageRewardBackground->color = colorUnclaimed;
      break;
    case DailyRewardState::CLAIMED:
      imageRewardBackground->color = colorClaimed;
      break;
  }
}

// ---- the calendar screen ----

QV_DEFINE_COMPONENT(DailyRewardsInterface, Component)
void DailyRewardsInterface::reflect(ClassBuilder<DailyRewardsInterface>& r) {
  r.field("canvas", &DailyRewardsInterface::canvas)
      .field("dailyRewardPrefab", &DailyRewardsInterface::dailyRewardPrefab)
      .field("dailyRewardsGroup", &DailyRewardsInterface::dailyRewardsGroup)
      .field("scrollRect", &DailyRewardsInterface::scrollRect)
      .field("panelReward", &DailyRewardsInterface::panelReward)
      .field("textReward", &DailyRewardsInterface::textReward)
      .field("imageReward", &DailyRewardsInterface::imageReward)
      .field("buttonCloseReward", &DailyRewardsInterface::buttonCloseReward)
      .field("buttonClaim", &DailyRewardsInterface::buttonClaim)
      .field("buttonClose", &DailyRewardsInterface::buttonClose)
      .field("buttonCloseWindow", &DailyRewardsInterface::buttonCloseWindow)
      .field("textTimeDue", &DailyRewardsInterface::textTimeDue)
      .field("isDebug", &DailyRewardsInterface::isDebug)
      .field("panelDebug", &DailyRewardsInterface::panelDebug)
      .field("buttonAdvanceDay", &DailyRewardsInterface::buttonAdvanceDay)
      .field("buttonAdvanceHour", &DailyRewardsInterface::buttonAdvanceHour)
      .field("buttonReset", &DailyRewardsInterface::buttonReset)
      .field("buttonReloadScene", &DailyRewardsInterface::buttonReloadScene)
      .field("readyToClaim", &DailyRewardsInterface::readyToClaim)
      .field("dailyRewardsUI", &DailyRewardsInterface::dailyRewardsUI)
      .field("dailyRewards", &DailyRewardsInterface::dailyRewards)
      .field("is8Day", &DailyRewardsInterface::is8Day)
      .method("InitializeDailyRewardsUI", &DailyRewardsInterface::InitializeDailyRewardsUI)
      .method("UpdateUI", &DailyRewardsInterface::UpdateUI)
      .method("CheckTimeDifference", &DailyRewardsInterface::CheckTimeDifference)
      .method("OnClaimPrize", &DailyRewardsInterface::OnClaimPrize)
      .method("resetDelay", &DailyRewardsInterface::resetDelay)
      .method("OnButtonClaim", &DailyRewardsInterface::OnButtonClaim)
      .method("OnButtonCloseReward", &DailyRewardsInterface::OnButtonCloseReward)
      .method("OnButtonClose", &DailyRewardsInterface::OnButtonClose)
      .method("OnButtonReset", &DailyRewardsInterface::OnButtonReset)
      .method("OnButtonAdvanceDay", &DailyRewardsInterface::OnButtonAdvanceDay)
      .method("OnButtonAdvanceHour", &DailyRewardsInterface::OnButtonAdvanceHour)
      .method("OnButtonReloadScene", &DailyRewardsInterface::OnButtonReloadScene);
}

void DailyRewardsInterface::awake() {
  dailyRewards = Ref<DailyRewards>(gameObject()->getComponent<DailyRewards>());
  if (!dailyRewards) {
    logInfo("DailyRewardsInterface: no DailyRewards on " + gameObject()->name);
    return;
  }
  Ref<DailyRewardsInterface> self(this);
  // Subscribed here and not in start, because DailyRewards raises onInitialize from its own start
  // and Event does not replay a call to late subscribers. Event has no unsubscribe either, so each
  // callback tests its Ref before using it.
  dailyRewards->onClaimPrize.subscribe([self](int32_t day) {
    if (self) self->OnClaimPrize(day);
  });
  dailyRewards->onInitialize.subscribe([self](bool error, std::string message) {
    if (self) self->OnInitialize(error, std::move(message));
  });
}

void DailyRewardsInterface::start() {
  // Without the logic component no button is hooked up, which is why the button handlers can use
  // dailyRewards without a test of their own.
  if (!dailyRewards) return;
  InitializeDailyRewardsUI();
  if (panelDebug) panelDebug->setActive(isDebug);
  setActive(buttonClose, false);
  hook(buttonClaim, this, "OnButtonClaim");
  hook(buttonCloseReward, this, "OnButtonCloseReward");
  hook(buttonClose, this, "OnButtonClose");
  hook(buttonCloseWindow, this, "OnButtonClose");
  hook(buttonReset, this, "OnButtonReset");
  hook(buttonAdvanceDay, this, "OnButtonAdvanceDay");
  hook(buttonAdvanceHour, this, "OnButtonAdvanceHour");
  hook(buttonReloadScene, this, "OnButtonReloadScene");
  UpdateUI();
}

void DailyRewardsInterface::update() {
  if (!dailyRewards) return;
  // The clock moves before the check, so the countdown shown includes this frame.
  dailyRewards->TickTime();
  CheckTimeDifference();
}

void DailyRewardsInterface::InitializeDailyRewardsUI() {
  const int32_t n = static_cast<int32_t>(dailyRewards->rewards.size());
  if (!dailyRewardPrefab || !dailyRewardsGroup) {
    logInfo("DailyRewardsInterface: no day cell or grid to build the calendar in");
    return;
  }
  Runtime& rt = runtime();
  // Days count from 1, matching GetReward and availableReward. The cells are appended to
  // dailyRewardsUI, so a second call would add a second set.
  for (int32_t d = 1; d <= n; ++d) {
    GameObject* cell =
        rt.instantiate(TemplateRef{dailyRewardPrefab, "dailyRewardPrefab"}, dailyRewardsGroup.get());
    cell->name = "Day" + std::to_string(d);
    cell->setLocalScale(Vec3::one());
    // The template is inactive and so may its copy be, hence the explicit activation.
    cell->setActive(true);
    auto* ui = cell->getComponent<DailyRewardUI>();
    // A copy without a DailyRewardUI stays in the grid, but is not listed and gets no updates from
    // UpdateUI.
    if (!ui) continue;
    ui->day = d;
    ui->reward = dailyRewards->GetReward(d);
    ui->Initialize();
    dailyRewardsUI.emplace_back(ui);
    // The picture in the last cell is doubled only when its amount is exactly 0, a one-off item;
    // an amount such as 5000 keeps the normal size.
    if (d == n && ui->reward && ui->reward->reward == 0) scaleUniformly(ui->imageReward, 2);
  }
  setActive(canvas, dailyRewards->availableReward > 0);
}

void DailyRewardsInterface::UpdateUI() {
  DailyRewards& logic = *dailyRewards;
  // Brings availableReward and lastReward up to date before the cells are compared with them.
  logic.CheckRewards();
  bool claimable = false;
  for (const auto& cell : dailyRewardsUI) {
    if (!cell) continue;
    // With lastReward 3 and availableReward 4, cells 1 to 3 are claimed, cell 4 is open and the
    // rest are unavailable. The open day is tested first, because day 1 can be open while an older
    // lastReward is still stored, and it must then show as claimable.
    if (cell->day == logic.availableReward) {
      cell->state = DailyRewardState::UNCLAIMED_AVAILABLE;
      claimable = true;
    } else if (cell->day <= logic.lastReward) {
      cell->state = DailyRewardState::CLAIMED;
    } else {
      cell->state = DailyRewardState::UNCLAIMED_UNAVAILABLE;
    }
    cell->Refresh();
  }
  // Claim and close exclude each other: while a day is open only the claim button of the two is
  // shown.
  setActive(buttonClaim, claimable);
  setActive(buttonClose, !claimable);
  if (claimable && textTimeDue) textTimeDue->text = "You can claim your reward!";
  // Decided by the cells, so without a cell for the open day the flag stays false.
  readyToClaim = claimable;
}

void DailyRewardsInterface::CheckTimeDifference() {
  if (readyToClaim || !dailyRewards) return;
  TimeSpan left = dailyRewards->GetTimeDifference();
  if (left.totalSeconds() <= 0) {
    // UpdateUI overwrites this with what CheckRewards finds, so the countdown goes on if no day
    // has opened after all.
    readyToClaim = true;
    UpdateUI();
    return;
  }
  if (textTimeDue)
    textTimeDue->text = format("Come back in <size=45><color=orange>{0}</color></size> for your next reward",
                               DailyRewardsCore::GetFormattedTime(left));
}

void DailyRewardsInterface::OnClaimPrize(int32_t day) {
  setActive(panelReward, false);
  Ref<Reward> r = dailyRewards->GetReward(day);
  if (!r) return;
  if (imageReward) imageReward->sprite = r->sprite;
  PreferenceStore& p = *runtime().services.prefs;
  if (day > 7) {
    is8Day = true;
    // The key is read before the payment below; if this reward pays into that same key, a later
    // read would always find it owned and choose scale 1.
    scaleUniformly(imageReward, p.getInt("vehicle11", 0) == 0 ? 3.0f : 1.0f);
  }
  if (r->reward < 1) {
    if (textReward) textReward->text = format("You got {0}!", r->unit);
    // A one-off item: owned is 1, however often it is claimed.
    p.setInt(r->prefsName, 1);
  } else {
    if (textReward) textReward->text = format("You got {0} {1}!", std::to_string(r->reward), r->unit);
    // Added to the stored balance through addSaturating and not with a plain +, whose overflow is
    // undefined for signed integers.
    p.setInt(r->prefsName, addSaturating(p.getInt(r->prefsName, 0), r->reward));
  }
}

void DailyRewardsInterface::OnInitialize(bool error, std::string) {
  if (error) return;
  logInfo("isrewardavail" + std::string(dailyRewards->availableReward > 0 ? "True" : "False"));
  UpdateUI();
  // With nothing to claim, the calendar appears only if keepOpen is set. The check that follows
  // fills in the status line at once instead of a frame later.
  setActive(canvas, dailyRewards->availableReward > 0 || dailyRewards->keepOpen);
  CheckTimeDifference();
}

void DailyRewardsInterface::resetDelay() {
  // The row starts again at day 1 on the next day, not at once: the test
  // panel's full reset (buttonReset) would open day 1 again the same day.
  if (!dailyRewards) return;
  // The stored day is cleared before UpdateUI, whose CheckRewards then reads 0, so the claimed
  // cells turn unavailable. The claim time is still there, so no day opens before its 24 hours are
  // over.
  dailyRewards->StartNewCycle();
  readyToClaim = false;
  UpdateUI();
}

void DailyRewardsInterface::OnButtonClaim() {
  // The reward is paid and the claim stored inside this call, through onClaimPrize; UpdateUI below
  // then sees the day as taken.
  dailyRewards->ClaimPrize();
  readyToClaim = false;
  UpdateUI();
  setActive(canvas, false);
}

void DailyRewardsInterface::OnButtonCloseReward() {
  setActive(panelReward, false);
}

void DailyRewardsInterface::OnButtonClose() {
  setActive(canvas, false);
  if (is8Day) {
    // Cleared before the delayed call is queued, so closing again within that second does not
    // queue another.
    is8Day = false;
    invoke("resetDelay", 1.0f);
  }
}

void DailyRewardsInterface::OnButtonReset() {
  dailyRewards->Reset();
  // Lets the countdown run again. Reset has put lastRewardTime at the year 1, so the next
  // CheckTimeDifference finds no time left and calls UpdateUI, which opens day 1.
  readyToClaim = false;
}

void DailyRewardsInterface::OnButtonAdvanceDay() {
  // Changes the offset in memory only; ClaimPrize is what stores it. One press after a claim opens
  // the next day, while two presses without a claim between them make 48 hours and restart the
  // row.
  dailyRewards->debugTime = dailyRewards->debugTime + TimeSpan{kMicrosPerDay};
  UpdateUI();
}

void DailyRewardsInterface::OnButtonAdvanceHour() {
  dailyRewards->debugTime = dailyRewards->debugTime + TimeSpan{kMicrosPerHour};
  UpdateUI();
}

void DailyRewardsInterface::OnButtonReloadScene() {
  // After the reload LoadDebugTime takes the offset from the preferences, so hours added since the
  // last claim are gone.
  runtime().loadScene(runtime().activeSceneIndex());
}

}  // namespace qv
