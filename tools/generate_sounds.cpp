// Writes the demo sound clips of content/Sounds as 16-bit mono WAV files, synthesised so
// that the repository carries no recorded audio:
//   generate_sounds OUTPUT_DIR   ->  OUTPUT_DIR/Effects/*.wav, OUTPUT_DIR/Musics/*.wav
// The music is then encoded to Ogg Vorbis by hand (oggenc -q 0) to keep it small.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace {

constexpr int kRate = 22050;  // Hz: plenty for soft effects, half the size of CD rate

kw::AudioClip synth(double seconds, const std::function<double(double)>& wave) {
  kw::AudioClip clip;
  clip.channels = 1;
  clip.frequency = kRate;
  clip.samples = static_cast<size_t>(seconds * kRate);
  clip.data.resize(clip.samples);
  for (size_t i = 0; i < clip.samples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double v = std::clamp(wave(t), -1.0, 1.0);
    clip.data[i] = static_cast<int16_t>(std::lround(v * 32000.0));
  }
  return clip;
}

double sine(double hz, double t) { return std::sin(2.0 * std::numbers::pi * hz * t); }

bool write(const std::filesystem::path& file, const kw::AudioClip& clip) {
  std::filesystem::create_directories(file.parent_path());
  std::vector<uint8_t> bytes = kw::encodeWav(clip);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", file.string().c_str());
    return false;
  }
  std::printf("%s: %.2f s\n", file.string().c_str(), clip.length());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  bool ok = true;
  // A soft bubble pop: a falling sine with a fast decay.
  ok &= write(dir / "Effects/Pop.wav", synth(0.12, [](double t) {
                const double hz = 900.0 - 3000.0 * t;
                return 0.8 * std::exp(-t * 35.0) * std::sin(2.0 * std::numbers::pi * hz * t);
              }));
  // A button click: a very short high tick.
  ok &= write(dir / "Effects/Click.wav",
              synth(0.04, [](double t) { return 0.6 * std::exp(-t * 120.0) * sine(2200.0, t); }));
  // A reward chime: two bell partials ringing out.
  ok &=
      write(dir / "Effects/Chime.wav",
            synth(0.5, [](double t) { return std::exp(-t * 6.0) * (0.5 * sine(1318.5, t) + 0.3 * sine(1975.5, t)); }));
  // A slow lullaby loop in C major, eight notes of half a second, each fading in and out so
  // the loop point does not click.
  ok &= write(dir / "Musics/Lullaby.wav", synth(4.0, [](double t) {
                static const double notes[] = {523.25, 659.25, 783.99, 659.25, 587.33, 698.46, 880.00, 698.46};
                const int n = static_cast<int>(t / 0.5) % 8;
                const double local = std::fmod(t, 0.5);
                const double envelope = std::sin(std::numbers::pi * local / 0.5);
                return 0.35 * envelope * (sine(notes[n], t) + 0.3 * sine(notes[n] / 2.0, t));
              }));
  return ok ? 0 : 1;
}
