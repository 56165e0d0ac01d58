// Compiled with the ads layer's include folders, this must fail: the level
// run is above the ads (the test layer_wrong_way_include_fails).
#include "game/levelrun/GameManager.h"
