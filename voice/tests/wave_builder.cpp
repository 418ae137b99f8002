/*
 * Builds wave files for tests, reads files back as bytes, undoes doubled 0x10 bytes in modem
 * streams, and runs outside programs such as sox for comparison. writeWave takes its header from
 * makeWaveHeader, while writeCustomWave assembles a plain 44-byte RIFF header by hand with
 * little-endian helpers, so any format field can be set. runAndRead spawns a program with its
 * standard output sent to a file and waits for it to finish. soxDecode builds on runAndRead and
 * reads sox's raw output file back as 16-bit samples.
 */
#include "wave_builder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/wave_file.h"

// Passed to posix_spawnp so the child gets this process's environment.
extern char** environ;

namespace pelmar::voice::testing {
namespace {

// Appends the low 16 bits of v little-endian, low byte first; e.g. 8000 (0x1F40) gives 0x40 then
// 0x1F.
void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
// Low half first, so the full 32-bit value ends up little-endian.
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

void writeWave(const std::filesystem::path& path, int tag, const std::vector<uint8_t>& data) {
    auto header = makeWaveHeader(tag, static_cast<uint32_t>(data.size()));
    std::string bytes(header.begin(), header.end());
    bytes.append(data.begin(), data.end());
    pelmar::testing::writeFile(path, bytes);
}

void writeCustomWave(const std::filesystem::path& path, int tag, uint32_t rate, int bits,
                     int blockAlign, const std::vector<uint8_t>& data) {
    std::string bytes = "RIFF";
    // The RIFF size counts everything after itself: 4 for "WAVE", 8+16 for the fmt chunk and 8 for
    // the data chunk header make 36, plus the sample bytes.
    put32(bytes, static_cast<uint32_t>(data.size() + 36));
    bytes += "WAVEfmt ";
    // A 16-byte format body with no extra-size field.
    put32(bytes, 16);
    put16(bytes, static_cast<uint32_t>(tag));
    // The channel count is always written as 1.
    put16(bytes, 1);
    put32(bytes, rate);
    // The byte rate is written equal to the sample rate whatever bits and blockAlign are.
    put32(bytes, rate);
    put16(bytes, static_cast<uint32_t>(blockAlign));
    put16(bytes, static_cast<uint32_t>(bits));
    bytes += "data";
    put32(bytes, static_cast<uint32_t>(data.size()));
    bytes.append(data.begin(), data.end());
    pelmar::testing::writeFile(path, bytes);
}

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::string text = pelmar::testing::readFile(path);
    return {text.begin(), text.end()};
}

// Copies each byte, and when a 0x10 is followed by another 0x10 the second is skipped; e.g. 0x10
// 0x10 0x10 becomes 0x10 0x10, while a lone 0x10 before any other byte is kept.
std::vector<uint8_t> unshield(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < stream.size(); ++i) {
        out.push_back(stream[i]);
        if (stream[i] == 0x10 && i + 1 < stream.size() && stream[i + 1] == 0x10) {
            ++i;
        }
    }
    return out;
}

// Runs a program with an argument list and returns what it printed, without the final newline;
// nothing when it could not run or failed.
std::optional<std::string> runAndRead(const std::vector<std::string>& argv,
                                      const std::filesystem::path& outputFile) {
    // Opens outputFile as the child's standard output, truncated and with owner-only permissions.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const auto& arg : argv) {
        // The pointers refer into argv's strings, so argv must stay alive until the spawn call
        // returns.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks up the program named by the first argument in PATH.
    int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The file actions are needed only during the spawn call, so they are released before waiting.
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return std::nullopt;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal or a non-zero exit is treated as failure, just like failing to start.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    std::string text = pelmar::testing::readFile(outputFile);
    // Strips every trailing newline and carriage return, not just one; e.g. "12\r\n\n" becomes
    // "12".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::vector<int16_t> soxDecode(const std::filesystem::path& sound,
                               const std::filesystem::path& folder) {
    // sox writes the decoded samples to this file; its standard output goes to a separate file
    // that is not read here.
    auto raw = folder / "sox-decoded.raw";
    if (!runAndRead(
            {"sox", sound.string(), "-t", "raw", "-e", "signed-integer", "-b", "16", raw.string()},
            folder / "sox-out.txt"))
        return {};
    auto bytes = readBytes(raw);
    // Samples are taken in host byte order, and halving drops an odd trailing byte; e.g. 9 bytes
    // give 4 samples.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

}  // namespace pelmar::voice::testing
