#pragma once
// SDL2's functions, reached through pointers filled when a window or a haptic device is
// first wanted. The library is then loaded with dlopen: linked, it and the display and
// input libraries it pulls in (X11, Wayland, libdecor, DRM) cost every start time
// (docs/costs.md), headless runs included, which never open a window. Only the window and
// haptics include
// this.
#include <SDL.h>

#include <string>

namespace kw::sdl {

/// SDL2 has kept this soname for every 2.x release.
inline constexpr const char* kLibrary = "libSDL2-2.0.so.0";

#define KW_SDL_FUNCTIONS(X)             \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_CreateWindow)                   \
  X(SDL_Delay)                          \
  X(SDL_DestroyWindow)                  \
  X(SDL_FreeSurface)                    \
  X(SDL_GL_CreateContext)               \
  X(SDL_GL_DeleteContext)               \
  X(SDL_GL_GetAttribute)                \
  X(SDL_GL_GetDrawableSize)             \
  X(SDL_GL_GetProcAddress)              \
  X(SDL_GL_MakeCurrent)                 \
  X(SDL_GL_SetAttribute)                \
  X(SDL_GL_SetSwapInterval)             \
  X(SDL_GL_SwapWindow)                  \
  X(SDL_GameControllerClose)            \
  X(SDL_GameControllerGetAxis)          \
  X(SDL_GameControllerGetJoystick)      \
  X(SDL_GameControllerName)             \
  X(SDL_GameControllerOpen)             \
  X(SDL_GetCurrentVideoDriver)          \
  X(SDL_GetDisplayBounds)               \
  X(SDL_GetDisplayUsableBounds)         \
  X(SDL_GetError)                       \
  X(SDL_GetNumVideoDisplays)            \
  X(SDL_GetPerformanceCounter)          \
  X(SDL_GetPerformanceFrequency)        \
  X(SDL_GetWindowBordersSize)           \
  X(SDL_GetWindowDisplayIndex)          \
  X(SDL_GetWindowFlags)                 \
  X(SDL_GetWindowID)                    \
  X(SDL_GetWindowPosition)              \
  X(SDL_GetWindowSize)                  \
  X(SDL_HapticClose)                    \
  X(SDL_HapticName)                     \
  X(SDL_HapticOpen)                     \
  X(SDL_HapticRumbleInit)               \
  X(SDL_HapticRumblePlay)               \
  X(SDL_HapticRumbleStop)               \
  X(SDL_HapticRumbleSupported)          \
  X(SDL_InitSubSystem)                  \
  X(SDL_JoystickAttachVirtual)          \
  X(SDL_JoystickClose)                  \
  X(SDL_JoystickDetachVirtual)          \
  X(SDL_JoystickInstanceID)             \
  X(SDL_JoystickOpen)                   \
  X(SDL_JoystickSetVirtualAxis)         \
  X(SDL_JoystickSetVirtualButton)       \
  X(SDL_NumHaptics)                     \
  X(SDL_PollEvent)                      \
  X(SDL_PushEvent)                      \
  X(SDL_QuitSubSystem)                  \
  X(SDL_SetHint)                        \
  X(SDL_SetWindowFullscreen)            \
  X(SDL_SetWindowIcon)                  \
  X(SDL_SetWindowMinimumSize)           \
  X(SDL_SetWindowPosition)              \
  X(SDL_SetWindowSize)                  \
  X(SDL_ShowWindow)                     \
  X(SDL_StartTextInput)                 \
  X(SDL_StopTextInput)                  \
  X(SDL_WaitEventTimeout)

#define KW_SDL_DECLARE(name) extern decltype(&::name) name;
KW_SDL_FUNCTIONS(KW_SDL_DECLARE)
#undef KW_SDL_DECLARE

/// Loads the library once (any thread; later calls wait for the first); false with the
/// reason when it or one of the functions is missing.
bool load(std::string& error);

}  // namespace kw::sdl
