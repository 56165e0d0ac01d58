/*
 * Fills one static table with the window's entry points and hands out its address.
 */
#include "platform/window/FrontEnd.h"

#include "platform/window/DesktopServices.h"
#include "platform/window/WindowScript.h"

extern "C" const qv::FrontEnd* quorvel_front_end() {
  static const qv::FrontEnd table{&qv::runWindowed, &qv::runScriptInWindow, &qv::connectDesktopServices};
  return &table;
}
