// WAV bytes given to the offline host: the reader either refuses them or
// yields 1 to 8 channels of equal length that the data chunk really holds,
// PCM samples inside -1..1; what it read writes and reads back bit for bit.

#include "tests/fuzz/fuzz_check.h"
#include "tools/host/wav_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The path is a function-local static, so scratchFolder runs once, at the first input that gets as
// far as writing, and later inputs overwrite the same file.
const std::string& scratchFile()
{
    static const std::string path = scratchFolder("wav-fuzz") + "/back.wav";
    return path;
}

int bytesPerSample(ktr::host::SampleFormat f)
{
    return f == ktr::host::SampleFormat::Pcm16 ? 2 : f == ktr::host::SampleFormat::Pcm24 ? 3 : 4;
}

// Bits are compared because == would call a NaN different from itself and treat -0.0 and 0.0 as
// the same. Float32 input can carry both, as the range check below skips that format.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ktr::host;
    const std::vector<unsigned char> bytes(data, data + size);
    AudioFile file;
    std::string error;
    if (!parseWav(bytes, "input", file, error)) {
        FUZZ_CHECK(!error.empty(), "a refusal without a message");
        return 0;
    }
    const std::size_t channels = file.channels.size();
    FUZZ_CHECK(channels >= 1 && channels <= 8, "%zu channels", channels);
    FUZZ_CHECK(file.sampleRate >= 1.0, "rate %g", file.sampleRate);
    const std::size_t frames = file.frames();
    for (const auto& channel : file.channels)
        FUZZ_CHECK(channel.size() == frames, "channels of unequal length");
    // The bound is the whole input with its headers: 100 frames of 2-channel Pcm24 need 100 * 2 *
    // 3 = 600 bytes.
    FUZZ_CHECK(frames * channels * static_cast<std::size_t>(bytesPerSample(file.format)) <= size,
               "%zu frames from %zu bytes", frames, size);
    // The upper end is exclusive because the highest two's complement code lies one step below
    // full scale, as 32767 / 32768 does. A NaN fails too, since both comparisons are false for it.
    if (file.format != SampleFormat::Float32)
        for (const auto& channel : file.channels)
            for (float v : channel)
                FUZZ_CHECK(v >= -1.0f && v < 1.0f, "PCM sample %g", v);

    FUZZ_CHECK(writeWav(scratchFile(), file, error), "cannot write back: %s", error.c_str());
    AudioFile back;
    FUZZ_CHECK(readWav(scratchFile(), back, error), "cannot read back: %s", error.c_str());
    // The layout has to match before the loop below, which indexes back with the counts taken from
    // file.
    FUZZ_CHECK(back.format == file.format && back.sampleRate == file.sampleRate &&
                   back.channels.size() == channels && back.frames() == frames,
               "the layout changed on the way back");
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t f = 0; f < frames; ++f)
            FUZZ_CHECK(sameBits(back.channels[c][f], file.channels[c][f]), "sample %zu of channel %zu changed", f, c);
    return 0;
}
