// The reward calendar's screen: one cell a day, the claim and close buttons,
// the status line with the time to the next day, the reward notice and a
// test panel that moves the calendar clock on.
#pragma once

#include <vector>

#include "menu/DailyRewards.h"
#include "platform/core/GameObject.h"
#include "platform/ui/UI.h"

namespace qv {

/// One day cell of the calendar.
class DailyRewardUI : public Component {
  QV_COMPONENT(DailyRewardUI)
 public:
  bool showRewardName = false;
  Ref<Text> textDay;
  Ref<Text> textReward;
  Ref<Image> imageRewardBackground;
  Ref<Image> imageReward;
  Color colorClaim = Color::white();
  Color colorClaimed = Color::white();
  Color colorUnclaimed = Color::white();
  int32_t day = 0;  ///< 1-based
  Ref<Reward> reward;
  DailyRewardState state = DailyRewardState::UNCLAIMED_UNAVAILABLE;

  void Initialize();
  void Refresh();
};

/// On the same object as DailyRewards.
class DailyRewardsInterface : public Component {
  QV_COMPONENT(DailyRewardsInterface)
 public:
  Ref<GameObject> canvas;             ///< the calendar, shown and hidden as a whole
  Ref<GameObject> dailyRewardPrefab;  ///< an inactive day cell that the cells are copied from
  Ref<GameObject> dailyRewardsGroup;  ///< the grid the cells go into
  Ref<ScrollRect> scrollRect;
  Ref<GameObject> panelReward;  ///< the reward notice
  Ref<Text> textReward;
  Ref<Image> imageReward;
  Ref<Button> buttonCloseReward;
  Ref<Button> buttonClaim;
  Ref<Button> buttonClose;
  Ref<Button> buttonCloseWindow;
  Ref<Text> textTimeDue;  ///< the status line
  bool isDebug = false;
  Ref<GameObject> panelDebug;
  Ref<Button> buttonAdvanceDay;
  Ref<Button> buttonAdvanceHour;
  Ref<Button> buttonReset;  ///< the test panel's full reset: day 1 at once
  Ref<Button> buttonReloadScene;
  bool readyToClaim = false;
  std::vector<Ref<DailyRewardUI>> dailyRewardsUI;
  Ref<DailyRewards> dailyRewards;
  bool is8Day = false;

  void awake() override;
  void start() override;
  void update() override;

  void InitializeDailyRewardsUI();
  void UpdateUI();
  void CheckTimeDifference();
  void OnClaimPrize(int32_t day);
  void OnInitialize(bool error, std::string errorMessage);
  void resetDelay();

  // The controls' handlers.
  void OnButtonClaim();
  void OnButtonCloseReward();
  void OnButtonClose();
  void OnButtonReset();
  void OnButtonAdvanceDay();
  void OnButtonAdvanceHour();
  void OnButtonReloadScene();
};

}  // namespace qv
