// The share button: sends the challenge message with the game's store link
// through one messenger (by its Android package name), using the system's
// send intent and chooser. The first press pays a one-time 500 coins.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/ui/UI.h"

namespace qv {

class ShareApp : public Component {
  QV_COMPONENT(ShareApp)
 public:
  ShareApp();

  static constexpr const char* kSubject = "QUORVEL";
  static constexpr const char* kChooserTitle = "Share your high score";
  /// The message: the challenge, "Cheers", then the store link.
  static std::string message();

  Ref<Button> shareButton;
  bool isFocus = false;       ///< the app has the input focus
  bool isProcessing = false;  ///< a share is under way
  std::string packageName;    ///< the messenger to share through

  void start() override;
  void onApplicationFocus(bool focused) override;

  void ShareText();
  bool CheckIfAppInstalled();
  Routine ShareTextInAnroid();
};

}  // namespace qv
