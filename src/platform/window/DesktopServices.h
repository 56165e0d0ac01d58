// Connects the desktop stand-ins of the device to the desktop the window runs
// on: sending the app to the background, opening web addresses and sharing.
#pragma once

#include <string>
#include <vector>

namespace qv {

class Runtime;

/// For play in a window:
/// - "send to the background" (the menu's exit button) closes the game as
///   closing the window does: a desktop has no background to go to;
/// - http and https addresses open with the desktop's opener (xdg-open);
/// - `messengers` count as installed: a share through one of them shows the
///   message on screen and copies it to the clipboard, standing in for the app.
void connectDesktopServices(Runtime& rt, const std::vector<std::string>& messengers);

}  // namespace qv
