/*
 * Converts between WAV bytes and de-interleaved float channels. Reading loads the whole file,
 * walks its chunks to note the format and the place of the samples, and decodes only after the
 * walk, so the order of the chunks does not matter. Writing checks the limits, builds header and
 * samples in one buffer, and opens the file last, so a rejected request leaves an existing file
 * untouched. Numbers are put together and taken apart byte by byte, low byte first, independent of
 * the machine's byte order.
 */
#include "tools/host/wav_file.h"

#include "tools/host/utf8_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace ktr::host {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint32_t readU32(const unsigned char* p)
{
    // Each byte is widened to unsigned before shifting, since a high byte shifted by 24 as a
    // signed int could overflow.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::uint16_t readU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void putU32(std::vector<unsigned char>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

void putU16(std::vector<unsigned char>& b, std::uint16_t v)
{
    b.push_back(static_cast<unsigned char>(v & 0xFF));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

void putTag(std::vector<unsigned char>& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 4);
}

int bytesPerSample(SampleFormat f)
{
    return f == SampleFormat::Pcm16 ? 2 : f == SampleFormat::Pcm24 ? 3 : 4;
}

std::int32_t toPcm(float x, double scale, std::int32_t lo, std::int32_t hi)
{
    // Full scale is lopsided: at 16 bits -1.0 gives exactly -32768, while 1.0 gives 32768 and is
    // clipped to 32767.
    double v = std::round(static_cast<double>(x) * scale);
    // Written as a negated comparison because every comparison with NaN is false; NaN becomes
    // silence, and anything below the range becomes lo.
    if (!(v >= lo))  // also NaN
        return std::isnan(v) ? 0 : lo;
    return v > hi ? hi : static_cast<std::int32_t>(v);
}

} // namespace

bool readWav(const std::string& path, AudioFile& out, std::string& error)
{
    std::ifstream in(utf8Path(path), std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseWav(data, path, out, error);
}

// On every failure out is left as it was; its fields are set only once the format has been
// accepted.
bool parseWav(const std::vector<unsigned char>& data, const std::string& path, AudioFile& out, std::string& error)
{
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0) {
        error = path + ": not a RIFF/WAVE file";
        return false;
    }
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::size_t pos = 12;
    while (pos + 8 <= data.size()) {
        const unsigned char* chunk = data.data() + pos;
        std::uint32_t size = readU32(chunk + 4);
        std::size_t body = pos + 8;
        // A chunk may claim more bytes than the file holds, so reads are limited to what is left;
        // a cut-off data chunk still yields its existing samples.
        std::size_t avail = std::min<std::size_t>(size, data.size() - body);
        // The fields used end at byte 16 of the chunk body, hence the minimum; a shorter fmt chunk
        // is skipped like an unknown one.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && avail >= 16) {
            format = readU16(chunk + 8);
            channels = readU16(chunk + 10);
            rate = readU32(chunk + 12);
            bits = readU16(chunk + 22);
            // The sub-format starts at byte 24 of the body, so 26 bytes are needed to read its
            // first two.
            if (format == kFormatExtensible && avail >= 26)
                format = readU16(chunk + 32);  // first two bytes of the sub-format GUID
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            sampleBytes = avail;
        }
        // Chunks are padded to even length: a body of 5 bytes is followed by one pad byte that
        // size does not count.
        pos = body + size + (size & 1u);
    }
    // Without a usable fmt chunk channels is still 0, so this check covers that case as well as
    // missing samples.
    if (samples == nullptr || channels < 1 || channels > 8 || rate == 0) {
        error = path + ": missing or unsupported fmt/data chunk";
        return false;
    }
    if (format == kFormatPcm && bits == 16)
        out.format = SampleFormat::Pcm16;
    else if (format == kFormatPcm && bits == 24)
        out.format = SampleFormat::Pcm24;
    else if (format == kFormatFloat && bits == 32)
        out.format = SampleFormat::Float32;
    else {
        error = path + ": only 16/24-bit PCM and 32-bit float are supported";
        return false;
    }
    out.sampleRate = rate;
    const int bps = bytesPerSample(out.format);
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames of 4
    // bytes, and 2 bytes are ignored.
    const std::size_t frames = sampleBytes / (static_cast<std::size_t>(bps) * channels);
    out.channels.assign(channels, std::vector<float>(frames));
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            const unsigned char* p = samples + (f * channels + c) * static_cast<std::size_t>(bps);
            float v = 0.0f;
            if (out.format == SampleFormat::Pcm16)
                v = static_cast<float>(static_cast<std::int16_t>(readU16(p)) / 32768.0);
            else if (out.format == SampleFormat::Pcm24) {
                // The three bytes go into the upper 24 bits so that the shift back down extends
                // the sign: FF FF FF becomes 0xFFFFFF00 and then -1.
                std::int32_t s = static_cast<std::int32_t>((std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) |
                                                           (std::uint32_t(p[2]) << 24)) >> 8;
                v = static_cast<float>(s / 8388608.0);
            } else {
                std::uint32_t u = readU32(p);
                // Copies the bit pattern instead of converting the number; float samples beyond
                // -1..1 pass through unclipped.
                std::memcpy(&v, &u, 4);
            }
            out.channels[c][f] = v;
        }
    }
    return true;
}

bool writeWav(const std::string& path, const AudioFile& file, std::string& error)
{
    const std::size_t channels = file.channels.size();
    if (channels < 1 || channels > 8) {
        error = "only 1 to 8 channels can be written";
        return false;
    }
    const std::size_t frames = file.frames();
    const int bps = bytesPerSample(file.format);
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * channels * static_cast<std::uint64_t>(bps);
    // The limit leaves room below 32 bits for the 36 header bytes added to the RIFF size.
    if (dataBytes > 0xFFFFFF00ull) {
        error = "audio too long for a WAV file";
        return false;
    }
    std::vector<unsigned char> b;
    b.reserve(static_cast<std::size_t>(dataBytes) + 64);
    putTag(b, "RIFF");
    // 36 counts what follows this field before the samples: 4 for WAVE, 24 for the fmt chunk and 8
    // for the data chunk's header.
    putU32(b, static_cast<std::uint32_t>(36 + dataBytes));
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    putU32(b, 16);
    putU16(b, file.format == SampleFormat::Float32 ? kFormatFloat : kFormatPcm);
    putU16(b, static_cast<std::uint16_t>(channels));
    const auto rate = static_cast<std::uint32_t>(std::lround(file.sampleRate));
    putU32(b, rate);
    // Bytes per second, then bytes per frame: 44100 Hz in 16-bit stereo gives 176400 and 4.
    putU32(b, rate * static_cast<std::uint32_t>(channels * bps));
    putU16(b, static_cast<std::uint16_t>(channels * bps));
    putU16(b, static_cast<std::uint16_t>(8 * bps));
    putTag(b, "data");
    putU32(b, static_cast<std::uint32_t>(dataBytes));
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            // The first channel sets the frame count, so a shorter channel is filled up with
            // silence and a longer one is cut.
            const float x = f < file.channels[c].size() ? file.channels[c][f] : 0.0f;
            if (file.format == SampleFormat::Pcm16) {
                putU16(b, static_cast<std::uint16_t>(toPcm(x, 32768.0, -32768, 32767)));
            } else if (file.format == SampleFormat::Pcm24) {
                // Conversion to unsigned keeps the two's complement bits, so the low three bytes
                // hold the signed value: -1 is written as FF FF FF.
                auto v = static_cast<std::uint32_t>(toPcm(x, 8388608.0, -8388608, 8388607));
                b.push_back(static_cast<unsigned char>(v & 0xFF));
                b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
                b.push_back(static_cast<unsigned char>((v >> 16) & 0xFF));
            } else {
                std::uint32_t u = 0;
                std::memcpy(&u, &x, 4);
                putU32(b, u);
            }
        }
    }
    std::ofstream outFile(utf8Path(path), std::ios::binary | std::ios::trunc);
    if (!outFile.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace ktr::host
