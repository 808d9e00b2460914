#pragma once
// WAV files for the offline host: reads and writes 16- and 24-bit PCM and
// 32-bit float, 1 to 8 channels (plain and WAVE_FORMAT_EXTENSIBLE headers).
// Samples are held de-interleaved as floats in -1..1; writing PCM rounds to
// the nearest step and clips.

#include <cstdint>
#include <string>
#include <vector>

namespace ktr::host {

enum class SampleFormat { Pcm16, Pcm24, Float32 };

struct AudioFile {
    double sampleRate = 44100.0;
    SampleFormat format = SampleFormat::Float32;
    std::vector<std::vector<float>> channels;  // channels[c][frame]

    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// False with a message in error when the file cannot be read or its format is not one of the above.
bool readWav(const std::string& path, AudioFile& out, std::string& error);
// The same for a file's bytes; path only names the file in error.
bool parseWav(const std::vector<unsigned char>& data, const std::string& path, AudioFile& out, std::string& error);
bool writeWav(const std::string& path, const AudioFile& file, std::string& error);

} // namespace ktr::host
