#include "pelmar/engine/receive_rules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pelmar/engine/dis_dcs.h"

namespace pelmar::engine {

namespace {

// Files tried for one second before giving up (a folder full of them is broken anyway).
constexpr int kMaxNameTries = 100;

}  // namespace

std::optional<int> acceptedRate(int dcsRate, int bestRate) {
    switch (dcsRate) {
        case kRate2400:
            return kRate2400;
        case kRate4800:
        case kRate7200:
        case kRate9600:
        case kRate12000:
            if (bestRate >= dcsRate)
                return dcsRate;
            return std::nullopt;
        case kRate7200V17:
            if (bestRate >= kRate7200)
                return dcsRate;
            return std::nullopt;
        case kRate9600V17:
            if (bestRate >= kRate9600)
                return dcsRate;
            return std::nullopt;
        case kRate14400:
            if (bestRate == kRate14400)
                return dcsRate;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

int longTrainRate(int rate) {
    switch (rate) {
        case 146:
        case 122:
        case 98:
        case 74:
            return rate - 1;
        default:
            return rate;
    }
}

int shortTrainRate(int rate) {
    switch (rate) {
        case kRate14400:
        case kRate12000:
        case kRate9600V17:
        case kRate7200V17:
            return rate + 1;
        default:
            return rate;
    }
}

int bitsPerSecondOf(int rate) {
    switch (longTrainRate(rate)) {
        case kRate14400:
            return 14400;
        case kRate12000:
            return 12000;
        case kRate9600:
        case kRate9600V17:
            return 9600;
        case kRate7200:
        case kRate7200V17:
            return 7200;
        case kRate4800:
            return 4800;
        default:
            return 2400;
    }
}

std::string receivedSpeedText(int rate) {
    return std::to_string(bitsPerSecondOf(rate)) + " BPS";
}

TrainingBytes countTrainingBytes(std::string_view unshielded) {
    TrainingBytes counted;
    counted.bytes = unshielded.size();
    for (char byte : unshielded)
        if (byte == 0)
            ++counted.zeros;
    return counted;
}

bool trainingIsGood(const TrainingBytes& counted, int rate) {
    double bytesPerSecond = bitsPerSecondOf(rate) / 8.0;
    if (static_cast<double>(counted.zeros) < kTrainingZeroSeconds * bytesPerSecond)
        return false;
    return static_cast<double>(counted.zeros) >=
           kTrainingZeroShare * static_cast<double>(counted.bytes);
}

std::string receivedFileStem(const LocalDateTime& m, DateOrder order) {
    char text[32];
    int first = order == DateOrder::MonthFirst ? m.month : m.day;
    int second = order == DateOrder::MonthFirst ? m.day : m.month;
    std::snprintf(text, sizeof text, "%02d%02d%04d_%02d%02d%02d", first % 100, second % 100,
                  m.year % 10000, m.hour % 100, m.minute % 100, m.second % 100);
    return text;
}

std::optional<std::filesystem::path> reserveReceivedFile(const std::filesystem::path& inBox,
                                                         const LocalDateTime& moment,
                                                         DateOrder order, bool tiff,
                                                         Status* error) {
    std::string stem = receivedFileStem(moment, order);
    const char* extension = tiff ? ".tif" : ".pmx";
    std::error_code ignored;
    std::filesystem::create_directories(inBox, ignored);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::filesystem::path path =
            inBox / (stem + (n == 1 ? "" : "_" + std::to_string(n)) + extension);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            if (error)
                *error = Status::failure(path.string() + ": " + std::strerror(errno));
            return std::nullopt;
        }
    }
    if (error)
        *error = Status::failure(inBox.string() + ": no free name for " + stem);
    return std::nullopt;
}

}  // namespace pelmar::engine
