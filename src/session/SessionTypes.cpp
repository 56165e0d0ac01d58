/*
 * Forwards to SaveData::registerType(), the one type registered from here.
 */
#include "session/SessionTypes.h"

#include "session/SaveData.h"

namespace qv::session {

void registerTypes() {
  SaveData::registerType();
}

}  // namespace qv::session
