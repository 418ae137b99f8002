// Frames read back from what the modem sends after CONNECT: split over reads anywhere,
// shielded DLE in the field or checksum, result words inside frame bytes, noise before.
#include <gtest/gtest.h>

#include "pelmar/engine/frame_reader.h"

namespace pelmar::engine {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

// A DIS whose field holds a 0x10 and whose checksum is 03 10: on the line its end reads
// 03 10 10 10 03, an odd run of DLE before ETX.
const std::string kDisOnLine =
    bytes({0xFF, 0x13, 0x80, 0x00, 0x10, 0x10, 0xF4, 0x80, 0x03, 0x10, 0x10, 0x10, 0x03}) +
    "\r\nOK\r\n";
const std::string kDisRead =
    bytes({0xFF, 0x13, 0x80, 0x00, 0x10, 0xF4, 0x80, 0x03, 0x10, 0x10, 0x03});

struct Outcome {
    FrameReadState state;
    std::string frame;
    std::string leftover;
};

Outcome readInPieces(const std::string& line, std::vector<size_t> cuts) {
    FrameReader reader;
    size_t from = 0;
    cuts.push_back(line.size());
    for (size_t cut : cuts) {
        reader.feed(std::string_view(line).substr(from, cut - from));
        from = cut;
    }
    return {reader.state(), reader.frame(), reader.leftover()};
}

TEST(FrameReader, GivesTheSameFrameHoweverTheBytesAreSplit) {
    const std::string line = kDisOnLine + "CONNECT";
    for (size_t cut = 0; cut <= line.size(); ++cut) {
        Outcome once = readInPieces(line, {cut});
        EXPECT_EQ(once.state, FrameReadState::frame) << cut;
        EXPECT_EQ(once.frame, kDisRead) << cut;
        EXPECT_EQ(once.leftover, "\r\nCONNECT") << cut;
    }
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < line.size(); ++i)
        everyByte.push_back(i);
    EXPECT_EQ(readInPieces(line, everyByte).frame, kDisRead);
}

TEST(FrameReader, TakesOnlyTheResultLineAfterTheFrame) {
    // An NSF whose field spells CR LF "OK" CR LF; the modem then reports a bad checksum.
    std::string nsf = bytes({0xFF, 0x03, 0x20}) + "\r\nOK\r\n" + bytes({0x55, 0x66, 0x10, 0x03});
    Outcome badChecksum = readInPieces(nsf + "\r\nERROR\r\n", {});
    EXPECT_EQ(badChecksum.state, FrameReadState::refused);
    EXPECT_EQ(readInPieces(nsf + "\r\n+FCERROR\r\n", {}).state, FrameReadState::refused);
    // "ERROR" in the field and OK after the frame: a good frame.
    std::string csi = bytes({0xFF, 0x03, 0x40}) + "\r\nERROR\r\n" + bytes({0x10, 0x03});
    Outcome good = readInPieces(csi + "\r\nOK\r\n", {5});
    EXPECT_EQ(good.state, FrameReadState::frame);
    EXPECT_EQ(good.frame, csi);
    // Without a result line yet, nothing is decided.
    EXPECT_EQ(readInPieces(nsf + "\r\nO", {}).state, FrameReadState::incomplete);
}

TEST(FrameReader, StartsAtTheFirstAddressAndControlPairAfterNoise) {
    std::string noise = bytes({0x00, 0xFF, 0x7F, 0xFF, 0xFF, 0x10, 0x41, 0x0D});
    // A final frame whose field holds FF 03: it starts at FF 13, not at the later FF 03.
    std::string mcf = bytes({0xFF, 0x13, 0x8C, 0xFF, 0x03, 0x12, 0x34, 0x10, 0x03});
    Outcome read = readInPieces(noise + mcf + "\r\nOK\r\n", {2, 9});
    EXPECT_EQ(read.state, FrameReadState::frame);
    EXPECT_EQ(read.frame, mcf);
}

TEST(FrameReader, RefusesResultsWithoutFramesAndFramesPastTheBound) {
    EXPECT_EQ(readInPieces("\r\nNO CARRIER\r\n", {3}).state, FrameReadState::refused);
    EXPECT_EQ(readInPieces("\x12\x34\r\nERROR\r\n", {}).state, FrameReadState::refused);
    std::string tooLong = bytes({0xFF, 0x13, 0x20}) + std::string(400, 'x') + bytes({0x10, 0x03});
    Outcome read = readInPieces(tooLong + "\r\nOK\r\n", {100, 200});
    EXPECT_EQ(read.state, FrameReadState::refused);
    EXPECT_LE(read.frame.size(), kMaxFrameBytes + 2);
    // Endless noise never grows the reader and never makes a frame.
    FrameReader reader;
    for (int i = 0; i < 1000; ++i)
        reader.feed(std::string(1000, 'z'));
    EXPECT_EQ(reader.state(), FrameReadState::incomplete);
}

// Noise, a whole result line, then the start of a frame: the result line came first and
// decides, whether the bytes arrive in one read or split anywhere.
TEST(FrameReader, TheFirstCompleteResultLineDecidesHoweverTheBytesAreSplit) {
    const std::string line = bytes({0x7E, 0x41}) + "\r\nERROR\r\n" +
                             bytes({0xFF, 0x13, 0x84, 0x12, 0x34, 0x10, 0x03}) + "\r\nOK\r\n";
    const std::string afterResult = line.substr(line.find("ERROR") + 5);
    for (size_t cut = 0; cut <= line.size(); ++cut) {
        FrameReader reader;
        reader.feed(std::string_view(line).substr(0, cut));
        reader.feed(std::string_view(line).substr(cut));
        EXPECT_EQ(reader.state(), FrameReadState::refused) << cut;
        EXPECT_EQ(reader.result(), ResultWord::error) << cut;
        EXPECT_FALSE(reader.sawFrameStart()) << cut;
        EXPECT_EQ(reader.leftover(), afterResult) << cut;
    }
}

TEST(FrameReader, DropsModemEventsInsideAFrame) {
    std::string withEvent =
        bytes({0xFF, 0x13, 0x84, 0x10, 0x62, 0x12, 0x34, 0x10, 0x03}) + "\r\nOK\r\n";
    Outcome read = readInPieces(withEvent, {4});
    EXPECT_EQ(read.frame, bytes({0xFF, 0x13, 0x84, 0x12, 0x34, 0x10, 0x03}));
}

}  // namespace
}  // namespace pelmar::engine

namespace pelmar::engine {
namespace {

// Random bytes weighted towards the ones that matter (address, controls, DLE, ETX, result
// words): whatever arrives, a frame is well formed and bounded, or there is none.
TEST(FrameReader, RandomLinesNeverGiveAMalformedFrame) {
    const std::string alphabet = std::string("\xFF\x03\x13\x10\r\nOKERC", 12) + "NO ";
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        size_t size = next() % 400;
        for (size_t i = 0; i < size; ++i)
            line +=
                next() % 4 == 0 ? static_cast<char>(next()) : alphabet[next() % alphabet.size()];
        FrameReader reader;
        for (size_t at = 0; at < line.size();) {
            size_t piece = 1 + next() % 40;
            reader.feed(std::string_view(line).substr(at, piece));
            at += piece;
        }
        ASSERT_LE(reader.frame().size(), kMaxFrameBytes + 2);
        if (reader.state() == FrameReadState::frame) {
            ASSERT_GE(reader.frame().size(), 4u);
            EXPECT_EQ(static_cast<uint8_t>(reader.frame()[0]), 0xFF);
            EXPECT_EQ(reader.frame().substr(reader.frame().size() - 2), std::string("\x10\x03", 2));
            EXPECT_EQ(reader.result(), ResultWord::ok);
        }
    }
}

}  // namespace
}  // namespace pelmar::engine
