/*
 * Turns the commands main, back and steer into button presses and pointer events. Registered
 * buttons and panels are kept in lists, and trackPanels drops dead entries and numbers each panel
 * as it is seen to open. pressMain and escape refresh that state through topPanel before choosing
 * a button, and endFrame refreshes it too, so the order of openings is followed even when no
 * command comes.
 */
#include "platform/ui/Navigation.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/SystemRegistry.h"

namespace kw {

KW_REGISTER_SYSTEM(Navigation, 40) { engine.addSystem(std::make_unique<Navigation>()); }

Navigation* Navigation::of(Engine& engine) { return engine.system<Navigation>(); }

void Navigation::addMainButton(GameObject& owner, Button& button, std::function<bool()> shown) {
  mains_.push_back({&owner, &button, std::move(shown)});
}

void Navigation::addBackButton(GameObject& screen, Button& button) { backs_.push_back({&screen, &button}); }

void Navigation::addPanel(GameObject& panel, Button* close) {
  // The last value remembers that a close button was given, which lets trackPanels tell a panel
  // that lost its button from one registered without any.
  panels_.push_back({&panel, close, 0, close != nullptr});
  trackPanels();
}

void Navigation::trackPanels() {
  // Dead entries go: a screen or panel destroyed with its level takes its buttons along.
  std::erase_if(mains_, [](const Main& m) { return !m.owner || !m.button; });
  std::erase_if(backs_, [](const Back& b) { return !b.screen || !b.button; });
  std::erase_if(panels_, [](const Panel& p) { return !p.panel || (p.closable && !p.close); });
  for (Panel& p : panels_) {
    const bool open = p.panel->activeInHierarchy();
    // A number is given only on the change from closed to open, so reopening a panel makes it the
    // newest. Panels first seen open in the same pass rank by registration, the later one on top.
    if (open && !p.openedAt) p.openedAt = ++openings_;
    if (!open) p.openedAt = 0;
  }
}

Navigation::Panel* Navigation::topPanel() {
  trackPanels();
  Panel* top = nullptr;
  for (Panel& p : panels_)
    if (p.openedAt && (!top || p.openedAt > top->openedAt)) top = &p;
  return top;
}

bool Navigation::pressMain() {
  if (onCommand) onCommand("main");
  const Panel* top = topPanel();
  for (const Main& m : mains_) {
    GameObject* owner = m.owner.get();
    const bool ownerIsPanel =
        std::any_of(panels_.begin(), panels_.end(), [&](const Panel& p) { return p.panel.get() == owner; });
    // An open panel shuts out every other owner's buttons, even when it has no main button itself.
    if (top ? owner != top->panel.get() : ownerIsPanel) continue;
    if (!owner->activeInHierarchy() || !m.button->canPress() || (m.shown && !m.shown())) continue;
    return m.button->press();
  }
  return false;
}

bool Navigation::escape() {
  if (onCommand) onCommand("back");
  // An open panel without a close button ends the command here with false; the back buttons
  // beneath stay out of reach.
  if (Panel* top = topPanel()) return top->close && top->close->press();
  for (const Back& b : backs_)
    if (b.screen->activeInHierarchy() && b.button->canPress()) return b.button->press();
  return false;
}

void Navigation::steer(Input& input, glm::vec2 direction, glm::vec2 screenSize) {
  using T = PointerEvent::Type;
  const float length = glm::length(direction);
  if (length < 1e-4f) {
    releaseSteering(input);
    return;
  }
  if (length > 1.0f) direction /= length;
  if (!fingerDown_) {
    fingerDown_ = true;
    fingerFrom_ = fingerAt_ = screenSize * 0.5f;
    input.push({T::Down, kSteeringFinger, fingerFrom_, true});
  }
  // Measured from where the finger went down, not from where it is, so a held direction doesn't
  // drift: at reach 0.075 and a height of 1000 px, full deflection is 75 px.
  const glm::vec2 to = fingerFrom_ + direction * (reach_ * screenSize.y);
  if (to == fingerAt_) return;
  fingerAt_ = to;
  input.push({T::Move, kSteeringFinger, to, true});
}

void Navigation::releaseSteering(Input& input) {
  if (!fingerDown_) return;
  fingerDown_ = false;
  input.push({PointerEvent::Type::Up, kSteeringFinger, fingerAt_, true});
}

void Navigation::endFrame(Engine&) { trackPanels(); }

}  // namespace kw
