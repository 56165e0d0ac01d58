// Calls into the host system's Java classes: the app's current activity, the
// package manager, send intents with their chooser, moving the task to the
// back. Game code names classes, fields and methods as it would through a
// Java native interface; an implementation answers them.
//
// Two implementations: the desktop one emulates the few classes the game
// uses, and the recording one keeps every call, in order, before handing it
// on (tests read the sequence).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qv {

/// The runtime's player activity class; its static field "currentActivity"
/// holds the app's activity.
inline constexpr const char* kPlayerActivityClass = "com.quorvel.runtime.PlayerActivity";

struct JavaObject;
using JavaRef = std::shared_ptr<JavaObject>;
using JavaValue = std::variant<std::monostate, bool, int32_t, std::string, JavaRef>;
using JavaArgs = std::vector<JavaValue>;

/// An object on the Java side; an implementation keeps its state in it.
struct JavaObject {
  std::string className;
  std::map<std::string, JavaValue> fields;
  std::vector<JavaValue> items;  ///< elements, for lists
};

/// A value as a call record shows it: texts quoted, with line breaks, quotes
/// and backslashes escaped; objects as <class name>; null as null.
std::string describeJava(const JavaValue& v);
/// The object of a value, or null.
JavaRef javaObject(const JavaValue& v);
std::string javaString(const JavaValue& v);
int32_t javaInt(const JavaValue& v);

class AndroidBridge {
 public:
  virtual ~AndroidBridge() = default;
  virtual JavaValue getStatic(const std::string& className, const std::string& field) = 0;
  virtual JavaValue callStatic(const std::string& className, const std::string& method,
                               const JavaArgs& args) = 0;
  virtual JavaRef newObject(const std::string& className, const JavaArgs& args) = 0;
  virtual JavaValue call(const JavaRef& object, const std::string& method, const JavaArgs& args) = 0;
  virtual JavaValue get(const JavaRef& object, const std::string& field) = 0;

  /// The static "currentActivity" of the player activity class.
  JavaRef currentActivity() { return javaObject(getStatic(kPlayerActivityClass, "currentActivity")); }
};

/// The desktop stand-in for the device. It knows the activity, the package
/// manager, java.util.List, android.content.Intent and its chooser; anything
/// else answers null and says so on the log.
class DesktopAndroidBridge : public AndroidBridge {
 public:
  DesktopAndroidBridge();

  /// Package names that the installed-package query reports; none by default.
  std::vector<std::string> installedPackages;
  /// Copies shared text to the clipboard. Unset: nothing beyond
  /// clipboardText(); the window wiring sets it to the window's clipboard.
  std::function<void(const std::string&)> setClipboardText;
  /// What a share last copied to the clipboard (empty before any), with or
  /// without a window.
  const std::string& clipboardText() const { return clipboard_; }
  /// Sends the app to the background; on the desktop the window wiring sets
  /// it to close the game as closing the window does. Unset: a log line.
  std::function<void()> moveTaskToBack;
  /// Shows a started share on screen. Unset: an on-screen notice in the
  /// active scene (a ScreenNotice).
  std::function<void(const std::string& title, const std::string& text)> showNotice;

  /// What the last started share carried (empty before any).
  struct Share {
    std::string chooserTitle, subject, text, package, type;
  };
  const std::vector<Share>& shares() const { return shares_; }

  JavaValue getStatic(const std::string& className, const std::string& field) override;
  JavaValue callStatic(const std::string& className, const std::string& method,
                       const JavaArgs& args) override;
  JavaRef newObject(const std::string& className, const JavaArgs& args) override;
  JavaValue call(const JavaRef& object, const std::string& method, const JavaArgs& args) override;
  JavaValue get(const JavaRef& object, const std::string& field) override;

 private:
  JavaValue startActivity(const JavaRef& intent);
  JavaValue unknown(const std::string& what);

  JavaRef activity_;
  JavaRef packageManager_;
  std::vector<Share> shares_;
  std::string clipboard_;
};

/// Keeps every call with its arguments, in order, then hands it to `inner`.
class RecordingAndroidBridge : public AndroidBridge {
 public:
  explicit RecordingAndroidBridge(
      std::shared_ptr<AndroidBridge> inner = std::make_shared<DesktopAndroidBridge>())
      : inner_(std::move(inner)) {}

  /// One line a call, e.g. `call android.content.Intent.setType("text/plain")`
  /// or `getStatic com.quorvel.runtime.PlayerActivity.currentActivity`.
  std::vector<std::string> calls;
  AndroidBridge& inner() { return *inner_; }

  JavaValue getStatic(const std::string& className, const std::string& field) override;
  JavaValue callStatic(const std::string& className, const std::string& method,
                       const JavaArgs& args) override;
  JavaRef newObject(const std::string& className, const JavaArgs& args) override;
  JavaValue call(const JavaRef& object, const std::string& method, const JavaArgs& args) override;
  JavaValue get(const JavaRef& object, const std::string& field) override;

 private:
  std::shared_ptr<AndroidBridge> inner_;
};

}  // namespace qv
