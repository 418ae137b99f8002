// Makes the short event and window sounds the suite ships: 16-bit mono PCM WAV files of a few
// sine notes each, written into the folder given as the only argument. Run at build time.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Samples per second; note lengths, the envelope times and the header rates all derive from it.
constexpr int kRate = 22050;

// One tone of a sequence; the notes of a Sound play back to back without overlap.
struct Note {
    double hertz;  // 0: a rest
    int ms;
    double partial = 0.0;  // strength of the octave above, for a bell-like colour
};

struct Sound {
    const char* name;
    std::vector<Note> notes;
};

// Little-endian, lowest byte first: putLE(out, 0x1234, 2) appends 0x34 then 0x12.
void putLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::vector<int16_t> render(const std::vector<Note>& notes) {
    std::vector<int16_t> samples;
    for (const Note& note : notes) {
        // Integer division truncates: 120 ms gives 22050 * 120 / 1000 = 2646 samples.
        const int count = kRate * note.ms / 1000;
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // Quick attack, exponential decay, and a short fade so no note ends in a click.
            const double attack = std::min(1.0, i / (0.004 * kRate));
            // The fade ramps down over about the last 132 samples (0.006 * 22050) of the note.
            const double fade = std::min(1.0, (count - i) / (0.006 * kRate));
            // The decay reaches e^-3, about 5 percent, at each note's end whatever its length.
            const double envelope = attack * fade * std::exp(-3.0 * t * 1000.0 / note.ms);
            double value = 0;
            if (note.hertz > 0)
                value = std::sin(2 * M_PI * note.hertz * t) +
                        note.partial * std::sin(4 * M_PI * note.hertz * t);
            // Dividing by 1 + partial keeps the two sines within 1, so samples stay within 0.45 *
            // 32767, about 14745; a rest (hertz 0) stays silent but still takes its time.
            value *= envelope / (1.0 + note.partial) * 0.45;
            samples.push_back(static_cast<int16_t>(std::lround(value * 32767)));
        }
    }
    return samples;
}

bool writeWav(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
    std::string out = "RIFF";
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    // The RIFF size counts everything after this field: the 36 bytes of WAVE, fmt chunk and data
    // header, plus the samples.
    putLE(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLE(out, 16, 4);
    putLE(out, 1, 2);  // PCM
    putLE(out, 1, 2);  // mono
    putLE(out, kRate, 4);
    // Byte rate and block align follow from 2 bytes per mono 16-bit frame.
    putLE(out, kRate * 2, 4);
    putLE(out, 2, 2);
    putLE(out, 16, 2);
    out += "data";
    putLE(out, dataBytes, 4);
    for (int16_t s : samples)
        putLE(out, static_cast<uint16_t>(s), 2);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // False when opening or writing failed.
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Throws if the folder cannot be made, which ends the run.
    std::filesystem::create_directories(folder);
    const std::vector<Sound> sounds = {
        {"MenuPopup.wav", {{1320, 60}}},
        {"Default.wav", {{880, 120, 0.3}}},
        {"Exclamation.wav", {{660, 110, 0.3}, {990, 160, 0.3}}},
        {"Question.wav", {{740, 110}, {988, 180}}},
        {"Minimize.wav", {{1175, 50}, {880, 70}}},
        {"Maximize.wav", {{880, 50}, {1175, 70}}},
        {"Bell.wav", {{1568, 250, 0.6}, {1319, 350, 0.6}}},
        {"Complete.wav", {{784, 120}, {988, 120}, {1175, 240}}},
        {"Delete.wav", {{440, 70}, {330, 120}}},
        {"Drumroll.wav",
         {{110, 40},
          {0, 15},
          {110, 40},
          {0, 15},
          {110, 40},
          {0, 15},
          {110, 40},
          {0, 15},
          {147, 160, 0.5}}},
        {"Error.wav", {{220, 180, 0.4}, {0, 40}, {196, 260, 0.4}}},
        {"LineIn.wav", {{2093, 25}}},
        {"Open.wav", {{523, 60}, {784, 90}}},
        {"Rsp.wav", {{1046, 90}, {0, 30}, {1046, 90}}},
        {"Shift.wav", {{1760, 35}}},
    };
    for (const Sound& sound : sounds)
        if (!writeWav(folder / sound.name, render(sound.notes))) {
            std::fprintf(stderr, "cannot write %s\n", (folder / sound.name).c_str());
            return 1;
        }
    return 0;
}
