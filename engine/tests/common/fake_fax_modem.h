// A remote fax machine that receives, behind the tests' Class 1 modem: a dial connects and
// brings its CSI and DIS; AT+FRH=3 brings its answer to what was sent last (the training result
// after a training check, the page result after a post-page message). It records what the
// engine sent.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "class1_modem.h"

namespace pelmar::engine::testing {

class FakeFaxModem : public FarMachine {
  public:
    struct DataBlock {
        int rate = 0;
        size_t bytes = 0;  // unshielded, without DLE ETX
        std::string data;
    };

    // dis: the remote's DIS information field (octets after FCF).
    FakeFaxModem(std::string disField, std::deque<uint8_t> trainingReplies,
                 std::deque<uint8_t> pageReplies)
        : dis_(std::move(disField)),
          trainingReplies_(std::move(trainingReplies)),
          pageReplies_(std::move(pageReplies)) {}

    const std::string& path() const { return modem_.path(); }
    // The next dials end with `word` (the line busy, nobody answering).
    void setBusyDials(int count, std::string word = "BUSY") {
        std::lock_guard lock(mutex_);
        failedDialWord_ = std::move(word);
        busyDials_ = count;
    }
    // With an empty DIS field: the remote sends nothing after its CSI.
    void setSilentRemote() { silentRemote_ = true; }
    std::vector<uint8_t> sentFcfs() const {
        std::lock_guard lock(mutex_);
        return fcfs_;
    }
    std::vector<std::string> sentFrames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<DataBlock> dataBlocks() const {
        std::lock_guard lock(mutex_);
        return data_;
    }

  private:
    enum class Last { nothing, dialled, training, postPage, other };

    std::string dialled(const std::string&) override {
        std::lock_guard lock(mutex_);
        if (busyDials_ > 0) {
            --busyDials_;
            return "\r\n" + failedDialWord_ + "\r\n";
        }
        last_ = Last::dialled;
        return "\r\nCONNECT\r\n" + Class1Modem::frame(0x03, 0x40, std::string(20, ' ')) +
               "\r\nOK\r\n";
    }

    std::string nextFrame() override {
        std::lock_guard lock(mutex_);
        uint8_t fcf = 0;
        if (last_ == Last::dialled) {
            // An empty DIS field: the remote hangs up (DCN) or, with silentRemote, says nothing.
            if (dis_.empty() && silentRemote_)
                return {};
            last_ = Last::other;
            return dis_.empty() ? Class1Modem::frame(0x13, 0xFA)
                                : Class1Modem::frame(0x13, 0x80, dis_);
        }
        if (last_ == Last::training && !trainingReplies_.empty()) {
            fcf = trainingReplies_.front();
            trainingReplies_.pop_front();
        } else if (last_ == Last::postPage && !pageReplies_.empty()) {
            fcf = pageReplies_.front();
            pageReplies_.pop_front();
        } else {
            return {};
        }
        last_ = Last::other;
        return Class1Modem::frame(0x13, fcf);
    }

    std::string receivedData(int) override { return "\x10\x03\r\nNO CARRIER\r\n"; }

    void frameSent(const std::string& frame) override {
        std::lock_guard lock(mutex_);
        uint8_t fcf = frame.size() > 2 ? static_cast<uint8_t>(frame[2]) : 0;
        fcfs_.push_back(fcf);
        frames_.push_back(frame);
        if (fcf == 0x4F || fcf == 0x2F)
            last_ = Last::postPage;
    }

    void dataSent(int rate, const std::string& data) override {
        std::lock_guard lock(mutex_);
        data_.push_back({rate, data.size(), data});
        // The first data after a DCS is the training check; page data follows a CFR.
        bool afterDcs = !fcfs_.empty() && (fcfs_.back() & 0xFE) == 0x82;
        last_ = afterDcs ? Last::training : Last::other;
    }

    std::string dis_;
    std::deque<uint8_t> trainingReplies_;
    std::deque<uint8_t> pageReplies_;
    mutable std::mutex mutex_;
    Last last_ = Last::nothing;
    int busyDials_ = 0;
    std::string failedDialWord_ = "BUSY";
    std::atomic<bool> silentRemote_{false};
    std::vector<uint8_t> fcfs_;
    std::vector<std::string> frames_;
    std::vector<DataBlock> data_;
    Class1Modem modem_{*this};  // last: serves from everything above
};

}  // namespace pelmar::engine::testing
