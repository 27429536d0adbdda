#pragma once
// Where the desktop window opens: the largest portrait window whose frame fits the display's
// usable area (the screen without its panels), or where the player left it last time, kept
// in the data folder. Sizes are the display's points (SDL window coordinates): with a scale
// factor the drawable has more pixels than the window has points.
#include <filesystem>
#include <optional>

namespace kw {

struct WindowRect {
  int x = 0, y = 0;  ///< top left of the window's content, points
  int w = 0, h = 0;  ///< content size, points
  bool operator==(const WindowRect&) const = default;
};

/// The window manager's frame around the content, points.
struct FrameBorders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

struct SavedPlacement {
  WindowRect rect;  ///< the windowed placement, also while fullscreen
  bool fullscreen = false;
};

/// The largest content of `aspect` (width / height) whose frame fits `usable`, centred in
/// it; never smaller than `minHeight` points high.
WindowRect fitPortrait(const WindowRect& usable, double aspect, const FrameBorders& borders, int minHeight = 200);
/// `saved` made to fit `usable`: its size kept when its frame fits (shrunk to the shape of
/// `aspect` otherwise), moved as little as it takes to lie wholly inside.
WindowRect keepInside(const WindowRect& saved, const WindowRect& usable, double aspect, const FrameBorders& borders);

/// The placement written by `writePlacement`, or nothing for a missing or broken file.
std::optional<SavedPlacement> readPlacement(const std::filesystem::path& file);
/// Writes (replaces) the file; false when it cannot.
bool writePlacement(const std::filesystem::path& file, const SavedPlacement& placement);

}  // namespace kw
