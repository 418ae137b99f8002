// The status texts of the automatic modes in both languages.
#pragma once

#include <string_view>

namespace pelmar::console {

enum class AutomaticText {
    ring,
    waitingForCall,
    tapiError,
    portClosed,
    initializationError,
    unknownFileFormat,
    badNumber,
    modeNotSupported,
    taskListDamaged,
    periodUnreadable,
    periodEndsBeforeBegin,
    scheduledTaskDue,
    deliveryNotInstalled,
    deliveryNeedsAnswering,
};

std::string_view automaticText(AutomaticText text, bool english);

}  // namespace pelmar::console
