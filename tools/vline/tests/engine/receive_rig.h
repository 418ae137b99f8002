// Our engine answering on a virtual modem: the engine, its receiver and a recording host, a
// reception run on its own thread with a time limit, and the pages it stored read back.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "interop_support.h"
#include "pelmar/engine/fax_receiver.h"

namespace pelmar::engine::rxtest {

// A fax page as the remote machine sends it: `rows` rows of text-like black blocks drawn
// from `seed`, at fine (196 lpi) or normal (98 lpi) resolution.
::vline::testing::Page makePage(int rows, int seed);
// Writes pages as a one-dimensional G3 TIFF a fax machine sends.
bool writeFaxTiff(const std::filesystem::path& path,
                  const std::vector<::vline::testing::Page>& pages, bool fine);
// Every page of a received document (.pmx with our reader, .tif with libtiff), 1 = black.
std::vector<::vline::testing::Page> readStoredPages(const std::filesystem::path& path);
// Pixels of a sent page that differ in the stored page (stored at fine resolution: a normal
// page's rows twice); -1 when the sizes do not fit.
long differingFromSent(const ::vline::testing::Page& sent, const ::vline::testing::Page& stored,
                       bool fine);

class ReceiveRig {
  public:
    explicit ReceiveRig(const std::filesystem::path& folder, const std::string& port,
                        ReceiveSettings settings = {});
    // Opens and initialises the modem to wait for calls (the modem answers after one ring).
    bool initialise();
    // Runs receiveFax(ReceiveMode::answer) on another thread; stops the engine when it takes
    // longer.
    bool receive(std::chrono::seconds limit);
    std::chrono::milliseconds lastDuration() const { return duration_; }

    RecordingHost host;
    std::unique_ptr<line::LineAccess> access;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<FaxReceiver> receiver;

  private:
    std::chrono::milliseconds duration_{0};
};

}  // namespace pelmar::engine::rxtest
