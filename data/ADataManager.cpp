/*
 * Asks the engine for the store on each call, keeping no reference.
 */
#include "data/ADataManager.h"

#include "platform/Engine.h"

namespace Quorvel {

kw::Preferences& ADataManager::prefs() const { return engine().preferences(); }

}  // namespace Quorvel
