#pragma once
// Names of the game's own clips in the sound catalogue, for SoundManager::PlayEffect and
// PlayMusic. The clips live in content/Sounds/Effects and content/Sounds/Musics.
namespace Quorvel::SoundClips {

inline constexpr const char* ButtonPress = "Button";     ///< any screen button
inline constexpr const char* WoolPickUp = "WoolPickUp";  ///< the character takes a ball of wool
inline constexpr const char* Craft = "Craft";            ///< a pyjama is crafted from wool
inline constexpr const char* CostumeChange = "Costume";  ///< the character puts on a pyjama
inline constexpr const char* Door = "Door";              ///< the end door opens
inline constexpr const char* Breakable = "Break";        ///< a breakable object breaks
inline constexpr const char* Music = "Lullaby";          ///< the music, started at boot

}  // namespace Quorvel::SoundClips
