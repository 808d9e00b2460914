#pragma once
// The music the channel engine benchmark runs on: one channel (the left) of
// the speed material that bench/quality/speed_material.py writes,
// light-<rate>.wav (lightly damaged music) or heavy-<rate>.wav (the quality
// benchmark's clicks and crackle on it), from the folder named by
// KTR_BENCH_MUSIC_DIR or else out/speed in the source tree. Without the
// file, a synthetic stand-in: plucked harmonic notes with a little hiss, one
// click every half second, or dense clicks and crackle when heavy. Each
// signal is made once per program and kept.

#include <string>
#include <vector>

namespace ktr::bench {

struct BenchMusic {
    std::vector<float> samples;
    // The file read, or "synthetic".
    std::string source;
};

const BenchMusic& benchMusic(double rate, bool heavy);

} // namespace ktr::bench
