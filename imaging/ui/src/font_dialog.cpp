#include <QFontDialog>
#include <QFontInfo>
#include <optional>

#include "pelmar/imaging/ui/file_dialogs.h"
#include "pelmar/platform/settings.h"

namespace pelmar::imaging {
namespace {

// The font chosen last in this process; kept as our own copy.
std::optional<QFont>& lastFont() {
    static std::optional<QFont> font;
    return font;
}

void describe(const std::optional<QFont>& font, FontChoice& choice) {
    if (!font) {
        choice = FontChoice{};
        choice.faceName = "No choice";
        for (std::string* field :
             {&choice.italic, &choice.underline, &choice.strikeout, &choice.weight, &choice.charSet,
              &choice.size, &choice.pitchAndFamily})
            *field = "0";
        return;
    }
    choice.faceName = font->family().toStdString();
    choice.italic = font->italic() ? "1" : "0";
    choice.underline = font->underline() ? "1" : "0";
    choice.strikeout = font->strikeOut() ? "1" : "0";
    choice.weight = std::to_string(static_cast<int>(font->weight()));
    choice.charSet = "1";  // any character set: Qt fonts carry every script they have
    choice.size = std::to_string(font->pointSize());
    // Fixed pitch 1, variable pitch 2, as the stored form counts them.
    choice.pitchAndFamily = QFontInfo(*font).fixedPitch() ? "1" : "2";
}

}  // namespace

int GetFontDlg(QWidget* owner, FontChoice& choice) {
    const bool english = Settings::forCurrentUser().english();
    bool chosen = false;
    QFont font = QFontDialog::getFont(&chosen, lastFont().value_or(QFont()), owner,
                                      english ? QStringLiteral("Font") : QStringLiteral("Шрифт"),
                                      QFontDialog::DontUseNativeDialog);
    if (chosen)
        lastFont() = font;
    describe(lastFont(), choice);
    return chosen ? 1 : 0;
}

}  // namespace pelmar::imaging
