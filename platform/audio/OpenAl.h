#pragma once
// OpenAL's functions, reached through pointers filled when the output device is first
// opened. The library is then loaded with dlopen: linked, it and what it pulls in
// (PulseAudio, ALSA, libsndfile and its codecs, systemd, gcrypt) cost every start time
// (docs/costs.md), headless runs included, which never play a sound. Only the OpenAL output
// includes this.
#include <AL/al.h>
#include <AL/alc.h>

#include <string>

namespace kw::al {

#define KW_AL_FUNCTIONS(X) \
  X(alBufferData)          \
  X(alDeleteBuffers)       \
  X(alDeleteSources)       \
  X(alDistanceModel)       \
  X(alGenBuffers)          \
  X(alGenSources)          \
  X(alGetError)            \
  X(alGetSourcef)          \
  X(alGetSourcei)          \
  X(alSource3f)            \
  X(alSourcePause)         \
  X(alSourcePlay)          \
  X(alSourceStop)          \
  X(alSourcef)             \
  X(alSourcei)             \
  X(alcCloseDevice)        \
  X(alcCreateContext)      \
  X(alcDestroyContext)     \
  X(alcGetProcAddress)     \
  X(alcGetString)          \
  X(alcMakeContextCurrent) \
  X(alcOpenDevice)

#define KW_AL_DECLARE(name) extern decltype(&::name) name;
KW_AL_FUNCTIONS(KW_AL_DECLARE)
#undef KW_AL_DECLARE

/// Loads the library once (any thread; later calls wait for the first); false with the
/// reason when it or one of the functions is missing.
bool load(std::string& error);

}  // namespace kw::al
