/*
 * Builds a notice as a small tree of UI objects and removes it once its time is up. show()
 * assembles a canvas root with a box, a title and a message, then hands the tree to the runtime.
 * From then on update() counts real time on the root and destroys it, children included.
 */
#include "platform/android/ScreenNotice.h"

#include "platform/core/Runtime.h"
#include "platform/ui/UI.h"

namespace qv {

QV_DEFINE_COMPONENT(ScreenNotice, Component)
void ScreenNotice::reflect(ClassBuilder<ScreenNotice>& r) {
  // The minimum is 0; a notice with 0 seconds goes at its first update.
  r.field("seconds", &ScreenNotice::seconds, unit("s"), min(0))
      .field("shown", &ScreenNotice::shown)
      .field("title", &ScreenNotice::title)
      .field("message", &ScreenNotice::message);
}

void ScreenNotice::update() {
  // Real time: a notice must also go away while the game is paused.
  shown += runtime().time.unscaledDeltaTime;
  if (shown >= seconds) runtime().destroy(gameObject());
}

namespace {

// Expects an object without a UIRect, since it adds one.
UIRect* addRect(GameObject* o, Vec3 anchorMin, Vec3 anchorMax, Vec3 position, Vec3 size) {
  auto* r = o->addComponent<UIRect>();
  r->anchorMin = anchorMin;
  r->anchorMax = anchorMax;
  r->anchoredPosition = position;
  r->sizeDelta = size;
  return r;
}

Text* addText(GameObject* o, const std::string& text, int size, bool bold) {
  auto* t = o->addComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->color = Color::white();
  t->bold = bold;
  t->richText = false;  // shown as given, whatever it contains
  return t;
}

}  // namespace

GameObject* ScreenNotice::show(Runtime& rt, const std::string& title, const std::string& message,
                               float seconds) {
  // Built off-scene first, so it wakes once, whole.
  auto root = std::make_unique<GameObject>("ScreenNotice");
  addRect(root.get(), {0, 0, 0}, {1, 1, 0}, {}, {});
  root->addComponent<Canvas>()->sortingOrder = 1000;
  auto* notice = root->addComponent<ScreenNotice>();
  notice->seconds = seconds;
  notice->title = title;
  // These are copies for inspection and reflection; the visible texts are set separately below, so
  // changing them later does not alter the screen.
  notice->message = message;

  GameObject* box = root->createChild("Box");
  addRect(box, {0.5f, 0, 0}, {0.5f, 0, 0}, {0, 130, 0}, {900, 200, 0});
  box->addComponent<Image>()->color = {0.08f, 0.09f, 0.12f, 0.92f};
  GameObject* head = box->createChild("Title");
  addRect(head, {0, 1, 0}, {1, 1, 0}, {0, -28, 0}, {-40, 44, 0});
  addText(head, title, 30, true);
  GameObject* body = box->createChild("Message");
  addRect(body, {0, 0, 0}, {1, 1, 0}, {0, -22, 0}, {-40, -64, 0});
  addText(body, message, 22, false);
  // The runtime takes ownership. The returned pointer is only borrowed and must not be used after
  // update() has destroyed the notice.
  return rt.addRoot(std::move(root));
}

}  // namespace qv
