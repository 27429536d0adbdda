/*
 * Turns a component's delayed and repeating calls into entries of the engine's scheduler, passing
 * itself as owner so that they can be found and dropped with it.
 */
#include "platform/Behaviour.h"

#include "platform/Engine.h"

namespace kw {

RoutineId Behaviour::startDelayed(float delay, std::function<void()> fn, bool unscaled) {
  return engine().scheduler().start(*this, delay, 0.0f, false, unscaled, std::move(fn));
}

RoutineId Behaviour::startRepeating(float delay, float repeatRate, std::function<void()> fn, bool unscaled) {
  return engine().scheduler().start(*this, delay, repeatRate, true, unscaled, std::move(fn));
}

// Returns no id: cancelInvoke and isInvoking find the call by owner and name, so two behaviours
// can use the same name.
void Behaviour::invokeNamed(const std::string& name, float delay, std::function<void()> fn) {
  engine().scheduler().start(*this, delay, 0.0f, false, false, std::move(fn), name, true);
}

void Behaviour::cancelInvoke(const std::string& name) { engine().scheduler().stopNamed(*this, name); }

bool Behaviour::isInvoking(const std::string& name) const { return engine().scheduler().hasNamed(*this, name); }

void Behaviour::stopRoutine(RoutineId id) { engine().scheduler().stop(id); }

void Behaviour::stopAllRoutines() { engine().scheduler().stopOwner(*this); }

}  // namespace kw
