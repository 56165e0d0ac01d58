// The browser's side of play: the page calls the game once per display
// refresh (requestAnimationFrame) instead of the game looping on its own, and
// the page can reach the automation driver and the saved progress.
#pragma once

#include <functional>

namespace qv {

class Runtime;
class UILayout;

/// Hands the frames over to the browser: `frame` runs once per display
/// refresh until it returns false; `finish` then runs once. This call does
/// not return to its caller: the browser takes over, and whatever `frame`
/// uses must live on the heap. An error escaping `frame` stops the frames
/// and is printed as the desktop's window prints it. `layout` is where the
/// last frame drew the UI: the page's driver answers `screen EXPR` from it.
void runFramesInBrowser(Runtime& rt, std::function<bool()> frame, std::function<void()> finish,
                        std::function<const UILayout*()> layout);

/// Copies the data directory to the browser's storage (IndexedDB) when a
/// file in it changed since the last copy. Cheap: a look at the files'
/// modification times; the copy itself runs in the background.
void syncStorageIfChanged();

}  // namespace qv
