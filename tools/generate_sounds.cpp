// Writes the game's sound clips as 16-bit mono WAV files, synthesised so that the
// repository carries no recorded audio:
//   generate_sounds OUTPUT_DIR   ->  OUTPUT_DIR/Effects/*.wav, OUTPUT_DIR/Musics/*.wav
// The clip names are those of audio/SoundClips.h. The music is then encoded to Ogg Vorbis
// (oggenc -q 2, vorbis-tools) to keep it small; the effects stay WAV, a few kB each.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace {

constexpr int kRate = 22050;  // Hz: plenty for soft effects, half the size of CD rate
constexpr double kTau = 2.0 * std::numbers::pi;

using Buffer = std::vector<double>;

double sine(double hz, double t) { return std::sin(kTau * hz * t); }
double midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

/// Deterministic white noise in -1..1, so regenerating gives the same files.
struct Noise {
  uint32_t state = 12345u;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

/// A music-box note: a few harmonics under a soft attack and an exponential ring-out.
/// `wrap` mixes what runs past the end back into the start, so a loop rings across its seam.
void note(Buffer& out, double start, double hz, double gain, double ring, bool wrap) {
  const size_t first = static_cast<size_t>(start * kRate);
  const size_t length = static_cast<size_t>(ring * 5.0 * kRate);
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t / 0.006);
    const double env = attack * std::exp(-t / ring);
    const double v = env * (sine(hz, t) + 0.32 * sine(2.0 * hz, t) * std::exp(-t * 3.0) + 0.08 * sine(3.0 * hz, t));
    size_t at = first + i;
    if (at >= out.size()) {
      if (!wrap) break;
      at %= out.size();
    }
    out[at] += gain * v;
  }
}

/// Scales to `peak` and fades the last milliseconds so a one-shot never ends on a step.
kw::AudioClip finish(Buffer b, double peak, bool fadeOut) {
  double top = 1e-9;
  for (double v : b) top = std::max(top, std::abs(v));
  const size_t fade = std::min(b.size(), static_cast<size_t>(0.008 * kRate));
  kw::AudioClip clip;
  clip.channels = 1;
  clip.frequency = kRate;
  clip.samples = b.size();
  clip.data.resize(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    double v = b[i] * peak / top;
    if (fadeOut && i + fade >= b.size()) v *= static_cast<double>(b.size() - i) / static_cast<double>(fade);
    clip.data[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  }
  return clip;
}

Buffer blank(double seconds) { return Buffer(static_cast<size_t>(seconds * kRate), 0.0); }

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

// A soft wooden tap: a low sine with a quick pitch drop, and a faint click on top.
kw::AudioClip button() {
  Buffer b = blank(0.09);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = 520.0 + 380.0 * std::exp(-t * 60.0);
    const double attack = std::min(1.0, t / 0.002);
    b[i] = attack * (std::exp(-t * 55.0) * std::sin(kTau * hz * t) + 0.25 * std::exp(-t * 400.0) * sine(2600.0, t));
  }
  return finish(b, 0.55, true);
}

// A round "bloop" rising an octave, with a little sparkle: a ball of wool jumps to the stock.
kw::AudioClip woolPickUp() {
  Buffer b = blank(0.22);
  double phase = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += kTau * (420.0 * std::pow(2.0, std::min(t / 0.09, 1.0))) / kRate;
    b[i] = std::min(1.0, t / 0.004) * std::exp(-t * 18.0) * std::sin(phase);
  }
  note(b, 0.06, midi(96), 0.25, 0.05, false);
  return finish(b, 0.6, true);
}

// A happy rising arpeggio, C E G C: Grandma has knitted a pyjama.
kw::AudioClip craft() {
  Buffer b = blank(0.9);
  const int notes[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) note(b, 0.09 * i, midi(notes[i]), i == 3 ? 1.0 : 0.7, 0.18, false);
  return finish(b, 0.6, true);
}

// A shimmering upward glissando over a breathy swish: the costume flies on.
kw::AudioClip costume() {
  Buffer b = blank(0.7);
  Noise noise;
  double low = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    low += 0.08 * (noise.next() - low);  // a soft low-pass keeps the swish from hissing
    b[i] = 0.6 * low * std::sin(std::numbers::pi * std::min(t / 0.45, 1.0));
  }
  for (int i = 0; i < 8; ++i) note(b, 0.04 * i, midi(79 + 2 * i), 0.35, 0.12, false);
  return finish(b, 0.55, true);
}

// The end door: a soft low thud, then a two-tone "ding-dong" welcome.
kw::AudioClip door() {
  Buffer b = blank(1.1);
  for (size_t i = 0; i < static_cast<size_t>(0.2 * kRate); ++i) {
    const double t = static_cast<double>(i) / kRate;
    b[i] += 0.8 * std::exp(-t * 30.0) * sine(110.0 + 40.0 * std::exp(-t * 40.0), t);
  }
  note(b, 0.08, midi(76), 0.8, 0.3, false);
  note(b, 0.36, midi(72), 0.8, 0.35, false);
  return finish(b, 0.6, true);
}

// Something gives way: a short crunch of filtered noise with a few scattered cracks.
kw::AudioClip breakable() {
  Buffer b = blank(0.4);
  Noise noise;
  double low = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    low += 0.25 * (noise.next() - low);
    b[i] = low * std::exp(-t * 12.0) + 0.5 * std::exp(-t * 20.0) * sine(150.0, t);
  }
  for (double at : {0.0, 0.05, 0.11, 0.19}) {
    const size_t first = static_cast<size_t>(at * kRate);
    for (size_t i = 0; i < 120 && first + i < b.size(); ++i) b[first + i] += 0.9 * noise.next() * (1.0 - i / 120.0);
  }
  return finish(b, 0.6, true);
}

// A gentle lullaby loop in F major at 84 beats a minute: a music-box melody over a soft
// bass, 8 bars of 3/4. Every note is mixed around the loop, so tails ringing past the end
// come back at its start and the seam has neither a step nor a gap.
kw::AudioClip lullaby() {
  const double beat = 60.0 / 84.0;
  const int bars = 8;
  Buffer b = blank(beat * 3 * bars);
  // Melody, one entry per beat (0: rest), and the bar's bass root.
  const int melody[bars][3] = {{72, 69, 72}, {74, 72, 69}, {70, 74, 72}, {69, 65, 0},
                               {67, 69, 70}, {72, 74, 72}, {70, 67, 64}, {65, 0, 0}};
  const int bass[bars] = {53, 50, 46, 53, 48, 45, 48, 53};
  for (int bar = 0; bar < bars; ++bar) {
    const double at = bar * 3 * beat;
    note(b, at, midi(bass[bar] - 12), 0.55, 0.9, true);
    note(b, at + beat, midi(bass[bar] + 7 - 12), 0.25, 0.5, true);
    note(b, at + 2 * beat, midi(bass[bar] + 12 - 12), 0.25, 0.5, true);
    for (int i = 0; i < 3; ++i)
      if (melody[bar][i]) note(b, at + i * beat, midi(melody[bar][i]), 0.6, 0.45, true);
  }
  return finish(b, 0.5, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  bool ok = true;
  ok &= write(dir / "Effects/Button.wav", button());
  ok &= write(dir / "Effects/WoolPickUp.wav", woolPickUp());
  ok &= write(dir / "Effects/Craft.wav", craft());
  ok &= write(dir / "Effects/Costume.wav", costume());
  ok &= write(dir / "Effects/Door.wav", door());
  ok &= write(dir / "Effects/Break.wav", breakable());
  ok &= write(dir / "Musics/Lullaby.wav", lullaby());
  return ok ? 0 : 1;
}
