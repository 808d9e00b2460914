// Writes the fuzzers' seed corpora: valid inputs of every version and
// length the readers accept, so that fuzzing starts inside the migration
// paths. Run from the source tree's root: make_seeds tests/fuzz/corpus

#include "editor/preset_files.h"
#include "plugin/controller.h"
#include "plugin/state/controller_state.h"
#include "tests/plugin/state_bytes.h"
#include "tools/host/wav_file.h"

#include "base/source/fobject.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Steinberg;
using namespace ktr::test;
namespace fs = std::filesystem;

namespace {

// Writes one folder of seed files per target name below root, the corpus folder from the command
// line. main sets root first, because each seed function hands its bytes to put, which joins root,
// target and file name. State, number and settings seeds are assembled in memory; WAV and preset
// seeds start from what writeWav and a live controller produce, and some are then cut and rejoined
// into other forms. File names are fixed, so a second run overwrites the same seeds.
fs::path root;

void put(const std::string& target, const std::string& name, const std::string& bytes)
{
    fs::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void put(const std::string& target, const std::string& name, const Bytes& bytes)
{
    put(target, name, std::string(bytes.begin(), bytes.end()));
}

void processorSeeds()
{
    const Values values = distinctValues();
    // Count 9 stops just short of values[9] and count 10 supplies it; 26 to 29 do the same for
    // indices 26, 27 and 28, whose defaults processor_state_fuzz checks by count.
    for (int version : {1, 2, 3, 4, 5})
        for (std::size_t count : {0, 9, 10, 16, 20, 24, 26, 27, 28, 29})
            put("processor_state", "v" + std::to_string(version) + "_" + std::to_string(count),
                processorState(version, firstValues(values, count)));
    Values odd = values;
    odd[0] = std::nan("");
    odd[5] = -1.0;
    odd[15] = 2.5;
    odd[23] = INFINITY;
    put("processor_state", "v4_out_of_range", processorState(4, odd));
    // Two bytes cannot hold the four-byte version, so this seed starts on the path where setState
    // must fail and change nothing.
    put("processor_state", "short", Bytes{4, 0});
}

// The name length counts UTF-16 units, not bytes: u"Vinyl" stores 5 and then ten bytes. Of the
// layout, only the number of snapshot values depends on version.
Bytes controllerState(std::int32_t version, bool snapshot, const std::u16string& name)
{
    StateBytes b;
    b.int32(version);
    for (std::int8_t flag : {1, 0, 1, 0})
        b.int8(flag);
    b.int32(640).int32(static_cast<std::int32_t>(name.size()));
    for (char16_t unit : name)
        b.int16(static_cast<std::int16_t>(unit));
    b.int8(snapshot ? 1 : 0);
    if (snapshot)
        b.float64s(firstValues(distinctValues(), static_cast<std::size_t>(ktr::snapshotValueCount(version))));
    return b;
}

void controllerSeeds()
{
    for (std::int32_t version = 1; version <= 8; ++version)
        put("controller_state", "v" + std::to_string(version), controllerState(version, true, u"Vinyl"));
    put("controller_state", "v7_no_snapshot", controllerState(7, false, u""));
    put("controller_state", "v7_long_name", controllerState(7, true, std::u16string(300, u'n')));
    // The processor's state also reaches setComponentState.
    put("controller_state", "processor_v4", processorState(4, distinctValues()));
    put("controller_state", "processor_v1", processorState(1, firstValues(distinctValues(), 26)));
}

void numberSeeds()
{
    const char* texts[] = {"0",    "-10.0", "+3,25", "1.5k",   "3 K",  "999.6", "1e3",  "2.5E-3", "-inf",  "OFF",
                           "Off",  "On",    "1",     "yes",    "c",    "E",     "Z",    "  20.1", "1e400", "1e-400",
                           "0.0000000000000000000000000000001", "123456789012345678901234567890", "8.00 k", "."};
    // Numbers the files in list order, t0 to t23, so a text inserted in the middle renames those
    // after it.
    int n = 0;
    for (const char* text : texts)
        put("number_text", "t" + std::to_string(n++), std::string(text));
}

void wavSeeds()
{
    char folder[] = "/tmp/ktr-seeds-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::exit(1);
    const std::string path = std::string(folder) + "/seed.wav";
    for (auto format : {ktr::host::SampleFormat::Pcm16, ktr::host::SampleFormat::Pcm24, ktr::host::SampleFormat::Float32})
        for (int channels : {1, 2, 8}) {
            ktr::host::AudioFile file;
            file.sampleRate = channels == 8 ? 96000 : 44100;
            file.format = format;
            file.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(6));
            // Scaling by 0.9 keeps the sines inside full scale, and adding c gives each channel
            // different samples, so swapped channels would show.
            for (int c = 0; c < channels; ++c)
                for (int f = 0; f < 6; ++f)
                    file.channels[c][f] = static_cast<float>(std::sin(f + c) * 0.9);
            std::string error;
            ktr::host::writeWav(path, file, error);
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            put("wav_reader", "fmt" + std::to_string(static_cast<int>(format)) + "_" + std::to_string(channels), bytes);
            if (channels == 2 && format == ktr::host::SampleFormat::Pcm24) {
                // The same samples behind an extensible header and an odd-sized extra chunk.
                std::string ext = bytes.substr(0, 12) + std::string("LIST\x03\0\0\0abc\0", 12);
                // Explicit lengths keep the zero bytes that would end a C string. Chunk size 0x28
                // is 40: a 2-byte format tag, the 14 bytes copied here, then 8 and 16 from the
                // next two lines. Offset 22 relies on writeWav placing a 16-byte fmt chunk right
                // after the 12-byte file header.
                ext += std::string("fmt \x28\0\0\0\xFE\xFF", 10) + bytes.substr(22, 14);  // channels .. bits
                ext += std::string("\x16\0\x18\0\x03\0\0\0", 8);  // extra size, valid bits, speakers
                ext += std::string("\x01\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 16);
                // 36 is 12 + 8 + 16, the end of the plain fmt chunk; the rest follows unchanged.
                ext += bytes.substr(36);
                put("wav_reader", "extensible_pcm24", ext);
            }
        }
    fs::remove_all(folder);
}

void presetSeeds(ktr::Controller& c)
{
    const std::string current = ktr::ui::presetFileText(c);
    put("preset_file", "v4_defaults", current);
    const std::string body = current.substr(current.find('\n') + 1);
    for (int version = 1; version <= 3; ++version)
        put("preset_file", "v" + std::to_string(version), "TessaloomVQ preset " + std::to_string(version) + "\n" + body);
    put("preset_file", "older_header", "Tessaloom VQ preset 2\r\n" + body);
    put("preset_file", "older_keys",
        "Tessaloom VQ preset 1\nNoise Mitigation Artifact Mitigation=0.25\nNoise Mitigation Tonality-Noise Shift=0.75\n");
    put("preset_file", "no_header", body);
}

void settingsSeeds()
{
    put("settings_file", "window", std::string("Window\nHeight\n720\n[Window]\r\nHeight=640\r\n"));
    // The target takes the first three lines as section, key and value, the rest as the file. Here
    // [About] appears twice, the last line has no line end, and Height=5000 exceeds the 4000 the
    // target allows for a stored height.
    put("settings_file", "two_sections", std::string("About\nSeen\n1\n[About]\nSeen=0\n[Window]\nHeight=5000\n[About]\nX=1"));
    put("settings_file", "empty", std::string("Window\nHeight\n300\n"));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    root = argv[1];
    char base[] = "/tmp/ktr-seed-settings-XXXXXX";
    if (mkdtemp(base) == nullptr)
        return 1;
    // Set before the controller exists, so that paths built from APPDATA lead to the scratch
    // folder, not the user's own.
    setenv("APPDATA", base, 1);
    IPtr<ktr::Controller> c = owned(new ktr::Controller());
    c->initialize(nullptr);
    processorSeeds();
    controllerSeeds();
    numberSeeds();
    wavSeeds();
    presetSeeds(*c);
    settingsSeeds();
    c->terminate();
    fs::remove_all(base);
    return 0;
}
