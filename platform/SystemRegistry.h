#pragma once
// Engine systems that every engine gets (physics, audio, haptics) register an installer
// here once; each Engine runs the installers in their order when it is created, so tests
// and the game see the same set of services without wiring them by hand.
namespace kw {

class Engine;
using SystemInstaller = void (*)(Engine&);

bool registerSystemInstaller(int order, const char* name, SystemInstaller installer);
void installRegisteredSystems(Engine& engine);

#define KW_REGISTER_SYSTEM(Name, Order)                                                              \
  static void kwInstall_##Name(::kw::Engine& engine);                                                \
  static const bool kwSystem_##Name = ::kw::registerSystemInstaller(Order, #Name, kwInstall_##Name); \
  static void kwInstall_##Name([[maybe_unused]] ::kw::Engine& engine)

}  // namespace kw
