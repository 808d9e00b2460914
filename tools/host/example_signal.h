#pragma once
// A generated stand-in for an old disc transfer, for demonstrations and
// end-to-end runs: a few sustained harmonic notes with soft attacks, under
// rumble (turntable and warp frequencies), hiss, fine crackle and a handful
// of large clicks. Deterministic: the same arguments give the same samples.

#include "tools/host/wav_file.h"

namespace ktr::host {

AudioFile makeExampleRecording(double sampleRate, int channels, double seconds);

} // namespace ktr::host
