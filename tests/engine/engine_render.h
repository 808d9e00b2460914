#pragma once
// Test helpers that drive an EngineHost the way the processor does: test
// signals, block-wise renders with settings changes at chosen positions, and
// the bit-exact delay check.

#include "engine/engine_host.h"
#include "plugin/engine_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ktr::test {

using Channels = std::vector<std::vector<float>>;

// Deterministic noise in [-1, 1), different per channel, with awkward values
// (signed zero, denormals, the largest floats) at fixed places.
Channels testSignal(std::int32_t channels, std::int64_t length, std::uint32_t seed = 1);

struct SettingsChange {
    std::int64_t position;
    EngineSettings settings;
};

// Feeds `input` through the engine in host blocks of `block` samples; a block
// also ends where a change begins, and each change is queued right before the
// block that starts at its position (as process queues before it appends).
Channels render(EngineHost& engine, const Channels& input, std::int64_t block,
                const std::vector<SettingsChange>& changes = {});

// Empty when every output sample is +0.0 before `delay` and bit for bit the
// input `delay` samples earlier after it; else a description of the first
// difference.
std::string delayMismatch(const Channels& input, const Channels& output, std::int64_t delay);

// The default record with Bypass on: the output is the input, delayed.
EngineSettings bypassSettings();

// A record that differs from the defaults in both stages' parts.
EngineSettings markedSettings(int mark);

// Every stage at work: the defaults plus Noise Reduction at Noise -10 dB,
// Smoothing 5, Treble Recovery 100 % and Low-pass 16 kHz, with the given
// DeClick Transients.
EngineSettings everyStageOn(float transientsDb);

// Threads of this process (Linux); -1 where it cannot be counted.
int processThreadCount();

// The thread count once it has reached `expected`, waiting up to two seconds:
// a joined thread may still be listed by the kernel for a moment after the
// join returns.
int settledThreadCount(int expected);

} // namespace ktr::test
