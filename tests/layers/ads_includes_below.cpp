// Compiled with the ads layer's include folders, this must compile: the ads
// manager, the saved data and the driver are at or below the ads (the test
// layer_downward_include_compiles, which shows the flags themselves work).
#include "ads/AdsManager.h"
#include "platform/driver/Driver.h"
#include "session/SaveData.h"
