// Real frames against the virtual line's fax machine (SpanDSP's T.30 terminal behind a T.31
// soft modem): our reader takes its CSI and DIS, and the machine reads our TSI and DCS.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine_fixture.h"
#include "pelmar/engine/frame_trace.h"
#include "pelmar/engine/hdlc_link.h"
#include "pelmar/engine/t30_frames.h"
#include "pelmar/vline/virtual_line.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(T30AgainstFaxMachine, FramesAreReadAndUnderstoodBothWays) {
    pelmar::testing::TempFolder folder;
    std::string port = (folder.path() / ("ttyT30_" + std::to_string(::getpid()))).string();
    std::string results = (folder.path() / "results.txt").string();
    std::string error;
    auto line = vline::VirtualLine::start(
        {"--modem", port + "=100", "--machine",
         "role=receive,number=200,ident=+49 6221 777,resolution=fine,file=" +
             (folder.path() / "in.tif").string() + ",result=" + results,
         "--calls", "1", "--timeout", "60"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;

    RecordingHost host;
    line::LineAccessConfig config;
    config.lockFolders = {folder.path() / "lock", folder.path() / "fallback"};
    line::LineAccess access(config);
    EngineSettings settings;
    settings.portDevice = port;
    settings.showTrace = true;
    Engine engine(host, access, settings, fixedTraceTime);
    ASSERT_TRUE(engine.initModem({.openOnly = true})) << engine.lastError();
    engine.sendModemCommand("ATE0");
    ASSERT_TRUE(engine.waitModemReply(ReplyLimit::after(3000ms)));
    engine.sendModemCommand("AT+FCLASS=1");
    ASSERT_TRUE(engine.waitModemReply(ReplyLimit::after(3000ms)));
    engine.sendModemCommand("ATD200");
    ASSERT_TRUE(engine.waitModemReply(ReplyLimit::after(30000ms)));
    ASSERT_EQ(engine.lastResult(), ResultWord::connect) << host.traced;

    HdlcLink link(engine, host);
    std::string remoteIdentity;
    std::optional<RemoteDis> dis;
    for (int frames = 0; frames < 6 && !dis; ++frames) {
        ReceivedFrame frame;
        ASSERT_TRUE(ReadFrame(link, frame)) << host.traced;
        std::string text;
        int code = FrameDefine(frame.bytes, text);
        EXPECT_EQ(code & 0xFF, frame.control());
        TraceFrame(link, frame.fcf(), text);
        if (frame.fcf() == fcf::kCsi)
            remoteIdentity = text;
        if (frame.fcf() == fcf::kDis)
            dis = readRemoteDis(frame.bytes);
        if (!frame.final()) {
            ASSERT_TRUE(OpenHdlc(link, 0, Direction::receive)) << host.traced;
        }
    }
    ASSERT_TRUE(dis) << host.traced;
    EXPECT_TRUE(dis->fine);
    // The identity as the machine was given it (it pads on the other side than we do).
    EXPECT_EQ(remoteIdentity, "+49 6221 777");
    EXPECT_NE(host.traced.find("< CSI Frame: +49 6221 777"), std::string::npos) << host.traced;

    FrameSettings frameSettings;
    frameSettings.fine = true;
    frameSettings.identity = {"7", "812", "5551234"};
    FrameSet frames = BuildFrames(frameSettings);
    rewriteDcs(frames, kRate9600, true, kScanTime0, dcsLengthForDis(dis->lengthBits));
    ASSERT_TRUE(OpenHdlc(link, 3, Direction::transmit)) << host.traced;
    EXPECT_TRUE(link.sendFrame(frames.tsi, frames.identityText)) << host.traced;
    EXPECT_TRUE(link.sendFrame(frames.dcs, frames.identityText)) << host.traced;
    // No training follows: the machine gives up on this call and the line ends by itself.
    ASSERT_TRUE(OpenHdlc(link, 3, Direction::transmit)) << host.traced;
    EXPECT_TRUE(link.sendFrame(frames.dcn, frames.identityText)) << host.traced;
    engine.sendModemCommand("ATH");
    engine.waitModemReply(ReplyLimit::after(3000ms));
    engine.endSession(kEndSilent);
    line->wait(30s);
    std::string result = readText(results);
    // The machine read our TSI and DCS: identity, rate and resolution.
    EXPECT_NE(result.find("remote_ident=\"7-812-5551234"), std::string::npos) << result;
    EXPECT_NE(result.find("rate=9600"), std::string::npos) << result;
    EXPECT_NE(result.find("resolution=fine"), std::string::npos) << result;
}

}  // namespace
}  // namespace pelmar::engine
