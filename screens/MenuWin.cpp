/*
 * Hands the next button to WireHome, which does the rest.
 */
#include "screens/MenuWin.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel {

void MenuWin::start() { WireHome(bNext); }

KW_REGISTER_COMPONENT(MenuWin) { type.field("bNext", &MenuWin::bNext); }

}  // namespace Quorvel
