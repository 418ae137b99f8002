// The viewer's texts in the language the settings choose.
#pragma once

#include <QString>

namespace pelmar::journal::ui {

struct Language {
    bool english = false;
    QString operator()(const char* en, const char* ru) const {
        return QString::fromUtf8(english ? en : ru);
    }
};

inline constexpr const char* kMessageTitle = "Pelmar";

}  // namespace pelmar::journal::ui
