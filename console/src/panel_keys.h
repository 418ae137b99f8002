// The keys and fields of the console's panel: where each lies (logical pixels at 96 dpi, in
// panel coordinates) and its captions and tool tips in both languages, from one table.
#pragma once

#include <QRect>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace pelmar::console {

enum class Key {
    b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, star, hash, comma, wait,
    modifier, back, clear, start, stop, dial,
    openDocument, closeDocument, view, scan, saveAs, nextPage, previousPage,
    sendMail, getMail, journal, numbers, answeringMachine, autoSend, highQuality,
    speakerphone, recPlaySwitch, recordVoice, playVoice, callerId, callerIdStop,
    deliveryServer, deliveryServerSetup, menu, quit, minimise,
};

// The panel's fixed size and where the handset lies.
inline constexpr int kPanelWidth = 700;
inline constexpr int kPanelHeight = 300;

struct PanelKey {
    Key key;
    const char* name;   // the key's own name ("Dialr"), used by tests and the trace
    QRect area;         // hit area in panel coordinates
    const char* captionEn;  // label drawn on or beside the key; may be empty
    const char* captionRu;
    const char* tipEn;  // tool tip; may be empty
    const char* tipRu;
};

const std::vector<PanelKey>& panelKeys();
const PanelKey& panelKey(Key key);
std::optional<Key> keyNamed(std::string_view name);
QString caption(const PanelKey& keyEntry, bool english);
QString toolTip(const PanelKey& keyEntry, bool english);

// The character a dial-pad key adds to the number field, with the modifier on or off; none
// for keys that add nothing.
std::optional<char> dialCharacter(Key key, bool modifier);

// The display fields of the panel.
enum class Field { status, number, callerId, quality, speed, file, sheets, time, date, recSecs };
QRect fieldArea(Field field);
// The status line's tool tip.
QString statusToolTip(bool english);

// The indicator lamps Sig1..Sig5 (index 0..4).
QRect lampArea(int index);
// The track of the two volume knobs; a press at x strictly between 6 and 56 of it moves one.
QRect sliderArea();
// The handset area: presses there answer a ringing call on the speakerphone.
inline bool inHandsetArea(QPoint p) { return p.x() < 70 && p.y() < 245; }

}  // namespace pelmar::console
