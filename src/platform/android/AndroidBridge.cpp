/*
 * Emulates a few Java classes with plain JavaObject records, and records calls as text lines. An
 * intent is filled in step by step: newObject, callStatic and call store its action, type, package
 * and extras as entries in its field map. Nothing is shared until startActivity reads those
 * entries back and turns them into a notice, the clipboard text and an entry in shares_. A request
 * outside the emulated set ends in unknown(), which logs it and answers null. The recording bridge
 * writes its line first, then forwards the call to its inner bridge.
 */
#include "platform/android/AndroidBridge.h"

#include <algorithm>

#include "platform/android/ScreenNotice.h"
#include "platform/core/Runtime.h"
#include "platform/services/Log.h"

namespace qv {

namespace {

constexpr const char* kIntent = "android.content.Intent";
constexpr const char* kActivity = "android.app.Activity";
constexpr const char* kPackageManager = "android.content.pm.PackageManager";
constexpr const char* kPackageInfo = "android.content.pm.PackageInfo";
constexpr const char* kList = "java.util.List";

constexpr const char* kActionSend = "android.intent.action.SEND";
constexpr const char* kActionChooser = "android.intent.action.CHOOSER";
constexpr const char* kExtraSubject = "android.intent.extra.SUBJECT";
constexpr const char* kExtraText = "android.intent.extra.TEXT";
constexpr const char* kExtraIntent = "android.intent.extra.INTENT";
constexpr const char* kExtraTitle = "android.intent.extra.TITLE";

JavaRef makeObject(const std::string& className) {
  auto o = std::make_shared<JavaObject>();
  o->className = className;
  return o;
}

// Extras share one map with an intent's own fields, so the prefix keeps them apart: an extra named
// "type" is stored as "extra:type" and leaves the MIME type under "type" alone.
std::string extraKey(const std::string& key) {
  return "extra:" + key;
}

// Without a Runtime the line is dropped, so a bridge can be used before one exists.
void say(const std::string& line) {
  if (Runtime::exists()) logInfo(line);
}

// No arguments give "()"; a text and a flag give ("a", true).
std::string argList(const JavaArgs& args) {
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + describeJava(args[i]);
  return s + ")";
}

std::string className(const JavaRef& o) {
  return o ? o->className : "null";
}

}  // namespace

// The alternatives are tested one by one, so the final std::get can only meet a JavaRef and does
// not throw. An empty value prints as null, while a JavaRef that holds no object prints as <null>.
std::string describeJava(const JavaValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "null";
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (auto* s = std::get_if<std::string>(&v)) {
    std::string out = "\"";
    for (char c : *s) {
      if (c == '\n')
        out += "\\n";
      else if (c == '"' || c == '\\')
        out += std::string("\\") + c;
      else
        out += c;
    }
    return out + "\"";
  }
  return "<" + className(std::get<JavaRef>(v)) + ">";
}

JavaRef javaObject(const JavaValue& v) {
  auto* o = std::get_if<JavaRef>(&v);
  return o ? *o : nullptr;
}

// A value of another type reads as empty text, so a missing field and an empty one look the same
// to startActivity.
std::string javaString(const JavaValue& v) {
  auto* s = std::get_if<std::string>(&v);
  return s ? *s : "";
}

// A bool counts as 1 or 0, and other types as 0.
int32_t javaInt(const JavaValue& v) {
  if (auto* i = std::get_if<int32_t>(&v)) return *i;
  if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  return 0;
}

// ---- desktop ------------------------------------------------------------------

DesktopAndroidBridge::DesktopAndroidBridge()
    : activity_(makeObject(kActivity)), packageManager_(makeObject(kPackageManager)) {}

// The empty JavaValue returned here is the monostate alternative, which javaObject() turns into a
// null reference.
JavaValue DesktopAndroidBridge::unknown(const std::string& what) {
  say("Android bridge (desktop): " + what + " is not emulated; it answers null");
  return {};
}

JavaValue DesktopAndroidBridge::getStatic(const std::string& cls, const std::string& field) {
  if (cls == kPlayerActivityClass && field == "currentActivity") return activity_;
  if (cls == kIntent) {
    // The explicit std::string matters: a bare const char* can convert to the variant's bool
    // alternative under older language rules.
    if (field == "ACTION_SEND") return std::string(kActionSend);
    if (field == "ACTION_CHOOSER") return std::string(kActionChooser);
    if (field == "EXTRA_SUBJECT") return std::string(kExtraSubject);
    if (field == "EXTRA_TEXT") return std::string(kExtraText);
    if (field == "EXTRA_INTENT") return std::string(kExtraIntent);
    if (field == "EXTRA_TITLE") return std::string(kExtraTitle);
  }
  return unknown("static field " + cls + "." + field);
}

JavaValue DesktopAndroidBridge::callStatic(const std::string& cls, const std::string& method,
                                           const JavaArgs& args) {
  if (cls == kIntent && method == "createChooser" && args.size() == 2) {
    JavaRef chooser = makeObject(kIntent);
    chooser->fields["action"] = std::string(kActionChooser);
    // The wrapped intent is kept by reference, so changes made to it after this call still show
    // when the chooser is started.
    chooser->fields[extraKey(kExtraIntent)] = args[0];
    chooser->fields[extraKey(kExtraTitle)] = args[1];
    return chooser;
  }
  return unknown("static method " + cls + "." + method + argList(args));
}

JavaRef DesktopAndroidBridge::newObject(const std::string& cls, const JavaArgs& args) {
  if (cls == kIntent && args.empty()) return makeObject(kIntent);
  // Called for its log line alone; the result type here is JavaRef, so null is returned
  // separately.
  unknown("constructor " + cls + argList(args));
  return nullptr;
}

JavaValue DesktopAndroidBridge::call(const JavaRef& o, const std::string& method, const JavaArgs& args) {
  if (!o) return unknown("method " + method + " of null");
  const std::string& cls = o->className;
  if (cls == kActivity) {
    if (method == "getPackageManager" && args.empty()) return packageManager_;
    // An argument that is not an object becomes null here, and startActivity reports it.
    if (method == "startActivity" && args.size() == 1) return startActivity(javaObject(args[0]));
    if (method == "moveTaskToBack" && args.size() == 1) {
      if (moveTaskToBack)
        moveTaskToBack();
      else
        say("Android bridge (desktop): no window to send to the background");
      return true;
    }
  } else if (cls == kPackageManager) {
    // The argument is accepted but not read. The list is built anew on each call, so later changes
    // to installedPackages do not reach a list already handed out.
    if (method == "getInstalledPackages" && args.size() == 1) {
      JavaRef list = makeObject(kList);
      for (const std::string& name : installedPackages) {
        JavaRef info = makeObject(kPackageInfo);
        info->fields["packageName"] = name;
        list->items.emplace_back(info);
      }
      return list;
    }
  } else if (cls == kList) {
    // The cast is needed because JavaValue has no size_t alternative.
    if (method == "size" && args.empty()) return static_cast<int32_t>(o->items.size());
    if (method == "get" && args.size() == 1) {
      int32_t i = javaInt(args[0]);
      // The sign is checked before the cast to size_t, which would turn -1 into a huge index.
      if (i >= 0 && i < static_cast<int32_t>(o->items.size())) return o->items[static_cast<size_t>(i)];
      return unknown("element " + std::to_string(i) + " of a list of " + std::to_string(o->items.size()));
    }
  } else if (cls == kIntent) {
    // The builder methods answer the intent itself, as they do on the device.
    if (method == "setAction" && args.size() == 1) {
      // The value is stored as given; startActivity later reads it through javaString.
      o->fields["action"] = args[0];
      return o;
    }
    if (method == "setType" && args.size() == 1) {
      o->fields["type"] = args[0];
      return o;
    }
    if (method == "setPackage" && args.size() == 1) {
      o->fields["package"] = args[0];
      return o;
    }
    if (method == "putExtra" && args.size() == 2) {
      o->fields[extraKey(javaString(args[0]))] = args[1];
      return o;
    }
  }
  return unknown("method " + cls + "." + method + argList(args));
}

JavaValue DesktopAndroidBridge::get(const JavaRef& o, const std::string& field) {
  if (!o) return unknown("field " + field + " of null");
  auto it = o->fields.find(field);
  if (it == o->fields.end()) return unknown("field " + o->className + "." + field);
  return it->second;
}

// Takes either a send intent or a chooser around one. The result is null on success and failure
// alike, so the outcome shows in shares(), the clipboard and the notice.
JavaValue DesktopAndroidBridge::startActivity(const JavaRef& intent) {
  if (!intent || intent->className != kIntent) return unknown("startActivity of a non-intent");
  Share share;
  JavaRef target = intent;
  // operator[] adds a null entry for a key that is not there, and javaString reads that as empty
  // text.
  if (javaString(intent->fields["action"]) == kActionChooser) {
    share.chooserTitle = javaString(intent->fields[extraKey(kExtraTitle)]);
    // From here on the texts, type and package come from the wrapped intent; the chooser itself
    // supplies only the title.
    target = javaObject(intent->fields[extraKey(kExtraIntent)]);
    if (!target) return unknown("a chooser without an intent");
  }
  share.subject = javaString(target->fields[extraKey(kExtraSubject)]);
  share.text = javaString(target->fields[extraKey(kExtraText)]);
  share.package = javaString(target->fields["package"]);
  share.type = javaString(target->fields["type"]);

  auto show = [&](const std::string& title, const std::string& text) {
    if (showNotice)
      showNotice(title, text);
    else if (Runtime::exists())
      ScreenNotice::show(runtime(), title, text);
  };
  // An empty package means any app will do. A named one must be in installedPackages, which starts
  // empty, so a share limited to one package fails until that name is added. A failed share leaves
  // the clipboard and shares_ as they were.
  bool reachable = share.package.empty() || std::find(installedPackages.begin(), installedPackages.end(),
                                                      share.package) != installedPackages.end();
  if (!reachable) {
    // What the system chooser says when its only allowed app is missing.
    say("Android bridge (desktop): no app " + share.package + " to share through");
    show(share.chooserTitle, "No apps can perform this action.");
    return {};
  }
  say("Android bridge (desktop): shared \"" + share.subject + "\" through " +
      (share.package.empty() ? std::string("any app") : share.package));
  // With title "Share via", subject "Hi" and text "Score 5", the notice is headed "Share via" and
  // reads "Hi", then "Score 5" on the next line. Without a chooser title the subject is the
  // heading, and without a subject the text stands alone.
  show(share.chooserTitle.empty() ? share.subject : share.chooserTitle,
       share.subject.empty() ? share.text : share.subject + "\n" + share.text);
  clipboard_ = share.text;
  if (setClipboardText) setClipboardText(share.text);
  // The move comes last because it empties share, whose text the lines above still read.
  shares_.push_back(std::move(share));
  return {};
}

// ---- recording ------------------------------------------------------------------

JavaValue RecordingAndroidBridge::getStatic(const std::string& cls, const std::string& field) {
  // currentActivity() goes through this method, so it leaves a line here too.
  calls.push_back("getStatic " + cls + "." + field);
  return inner_->getStatic(cls, field);
}

JavaValue RecordingAndroidBridge::callStatic(const std::string& cls, const std::string& method,
                                             const JavaArgs& args) {
  calls.push_back("callStatic " + cls + "." + method + argList(args));
  return inner_->callStatic(cls, method, args);
}

JavaRef RecordingAndroidBridge::newObject(const std::string& cls, const JavaArgs& args) {
  calls.push_back("new " + cls + argList(args));
  return inner_->newObject(cls, args);
}

JavaValue RecordingAndroidBridge::call(const JavaRef& o, const std::string& method, const JavaArgs& args) {
  // className() copes with a null object, so a call on null is recorded as "call null.method"
  // before the inner bridge answers it.
  calls.push_back("call " + className(o) + "." + method + argList(args));
  return inner_->call(o, method, args);
}

JavaValue RecordingAndroidBridge::get(const JavaRef& o, const std::string& field) {
  calls.push_back("get " + className(o) + "." + field);
  return inner_->get(o, field);
}

}  // namespace qv
