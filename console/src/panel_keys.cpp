/*
 * Holds the panel's one key table and the fixed geometry of its fields, lamps and slider. Lookups
 * are linear searches of kKeys in table order: by Key for geometry and texts, and by name for the
 * keys' own names. dialCharacter maps keys to the characters they dial. lampArea places each lamp
 * relative to its key's entry, so a lamp follows its key if that key's area changes.
 */
#include "panel_keys.h"

#include <algorithm>

namespace pelmar::console {

namespace {

// Rows of the lower key block, captions inside the keys; the lamps sit in the gaps above.
constexpr int kRow1 = 124, kRow2 = 166, kRow3 = 208, kRow4 = 250;
// Height of the keys in the lower block; the fourth row uses two pixels less.
constexpr int kRowH = 30;
// The dial pad's grid.
constexpr int kPadX = 470, kPadY = 52, kPadW = 38, kPadH = 26, kPadStep = 44, kPadRow = 32;

// Column and row cells of the pad grid. For example, pad(2, 4) is the rectangle at (558, 180),
// 38×26.
QRect pad(int column, int row) {
    return QRect(kPadX + column * kPadStep, kPadY + row * kPadRow, kPadW, kPadH);
}

// Each entry gives the key, its name, its hit area, English and Russian captions, and English and
// Russian tool tips. An empty caption makes drawKey draw the key's picture instead.
const std::vector<PanelKey> kKeys = {
    {Key::b1, "b1r", pad(0, 0), "1", "1", "", ""},
    {Key::b2, "b2r", pad(1, 0), "2", "2", "", ""},
    {Key::b3, "b3r", pad(2, 0), "3", "3", "", ""},
    {Key::b4, "b4r", pad(0, 1), "4", "4", "", ""},
    {Key::b5, "b5r", pad(1, 1), "5", "5", "", ""},
    {Key::b6, "b6r", pad(2, 1), "6", "6", "", ""},
    {Key::b7, "b7r", pad(0, 2), "7", "7", "", ""},
    {Key::b8, "b8r", pad(1, 2), "8", "8", "", ""},
    {Key::b9, "b9r", pad(2, 2), "9", "9", "", ""},
    {Key::star, "Starr", pad(0, 3), "*", "*", "", "Знак '*' (только для тонового набора)"},
    {Key::b0, "b0r", pad(1, 3), "0", "0", "", ""},
    {Key::hash, "Bcrr", pad(2, 3), "#", "#", "", "Знак '#' (только для тонового набора)"},
    {Key::comma, "Comar", pad(0, 4), ",", ",", "Pause", "Пауза при наборе номера"},
    {Key::wait, "bwr", pad(1, 4), "W", "W", "Wait for secondary dial tone",
     "Ожидание вторичного сигнала станции"},
    {Key::modifier, "Modr", pad(2, 4), "MOD", "МОД", "Modifier", "Модификатор"},
    {Key::back, "Bkr", QRect(606, 52, 84, 26), "", "", "One digit back <BkSpace>",
     "Один символ назад <BkSpace>"},
    {Key::clear, "Clearr", QRect(606, 84, 84, 26), "C", "C", "Clear the display <Esc>",
     "Очистить дисплей <Esc>"},
    {Key::start, "Strtr", QRect(606, 116, 84, 30), "START", "СТАРТ",
     "Transmit or receive without dialing <S>", "Прием и передача в текущем сеансе <S>"},
    {Key::stop, "SStopr", QRect(606, 150, 84, 30), "STOP", "СТОП", "Interrupt current session <Q>",
     "Прервать текущий сеанс <Q>"},
    {Key::dial, "Dialr", QRect(606, 184, 84, 34), "DIAL", "НАБОР",
     "Transmission with dialing <Enter>", "Передача с набором номера <Enter>"},

    {Key::openDocument, "GetDocr", QRect(74, kRow1, 64, kRowH), "OPEN", "ОТКРЫТЬ",
     "Open a document <F2>", "Открыть документ <F2>"},
    {Key::closeDocument, "FreeCarr", QRect(142, kRow1, 64, kRowH), "CLOSE", "ЗАКРЫТЬ",
     "Close the document", "Закрыть документ"},
    {Key::view, "Oevr", QRect(210, kRow1, 64, kRowH), "VIEW", "ПРОСМОТР", "Open in Pagora <F3>",
     "Открыть в Pagora <F3>"},
    {Key::scan, "Scanr", QRect(278, kRow1, 64, kRowH), "SCAN", "СКАНЕР", "Get from scanner",
     "Получить со сканера"},
    {Key::saveAs, "SFAsr", QRect(346, kRow1, 34, kRowH), "", "", "Save file as ...",
     "Сохранить текущий файл как ..."},
    {Key::previousPage, "PR", QRect(384, kRow1, 34, kRowH), "", "", "Previous page",
     "Предыдущая страница"},
    {Key::nextPage, "NR", QRect(422, kRow1, 34, kRowH), "", "", "Next page", "Следующая страница"},

    {Key::sendMail, "Emailr", QRect(74, kRow2, 52, kRowH), "E-MAIL >>", "E-MAIL >>",
     "Send as E-mail", "Отправить как E-mail"},
    {Key::getMail, "GEmailr", QRect(129, kRow2, 52, kRowH), "E-MAIL <<", "E-MAIL <<",
     "Receive by E-mail", "Получить по E-mail"},
    {Key::journal, "MJr", QRect(184, kRow2, 56, kRowH), "LOG", "ЖУРНАЛ", "Message log",
     "Журнал сообщений"},
    {Key::numbers, "GNr", QRect(243, kRow2, 32, kRowH), "", "", "Get a number from phone book",
     "Получить номер из справочника"},
    {Key::answeringMachine, "AnsMr", QRect(278, kRow2, 88, kRowH), "ANSWERING  MACHINE",
     "АВТООТВЕТЧИК", "Answering machine mode on/off", "Режим автоответчика"},
    {Key::autoSend, "ASr", QRect(368, kRow2, 88, kRowH), "AUTOSEND", "АВТОПЕРЕДАЧА",
     "Automatic (scheduled) transmission on/off", "Передача в автоматическом режиме"},

    {Key::highQuality, "HQualr", QRect(74, kRow3, 64, kRowH), "HIGH  QUALITY", "ВЫС. КАЧЕСТВО",
     "Transmission with high quality on/off", "Режим передачи с высоким качеством"},
    {Key::speakerphone, "SPhR", QRect(143, kRow3, 88, kRowH), "SPEAKERPHONE", "СПИКЕРФОН",
     "Speakerphone mode on/off", "Включение/выключение режима спикерфона"},
    {Key::recPlaySwitch, "RPSwitch", QRect(236, kRow3, 64, kRowH), "  PHONE LINE", "ТЕЛ. ЛИНИЯ",
     "Choose a source to record from or a destination to play to",
     "Выбор источника записи и направления воспроизведения"},
    {Key::recordVoice, "VMOnr", QRect(305, kRow3, 32, kRowH), "", "", "Record voice file",
     "Запись голоса"},
    {Key::playVoice, "VPlayr", QRect(342, kRow3, 32, kRowH), "", "", "Play voice file",
     "Воспроизведение голосового сообщения"},
    {Key::callerId, "CIDBr", QRect(379, kRow3, 36, kRowH), "", "", "", ""},
    {Key::callerIdStop, "CIDBpr", QRect(420, kRow3, 36, kRowH), "", "", "", ""},

    {Key::deliveryServer, "ADSrvr", QRect(74, kRow4, 100, kRowH - 2), "AUTO DELIVERING SERVER",
     "СЕРВЕР АВТ. РАССЫЛКИ", "Turn server E-Mail component on / off",
     "Включить/выключить E-Mail компоненту сервера"},
    {Key::deliveryServerSetup, "ADSrvSupr", QRect(178, kRow4, 36, kRowH - 2), "", "",
     "Setup auto delivering server", "Установка параметров сервера авторассылки"},
    {Key::menu, "BHlpr", QRect(470, kRow4, 70, kRowH - 2), "MENU", "МЕНЮ", "", ""},
    {Key::minimise, "MR", QRect(606, kRow4, 40, kRowH - 2), "", "", "Hide", "Спрятать"},
    {Key::quit, "Qr", QRect(650, kRow4, 40, kRowH - 2), "", "", "Close", "Закрыть"},
};

}  // namespace

const std::vector<PanelKey>& panelKeys() {
    return kKeys;
}

// Precondition: the key has an entry in kKeys; the first matching entry is returned.
const PanelKey& panelKey(Key key) {
    return *std::find_if(kKeys.begin(), kKeys.end(),
                         [key](const PanelKey& keyEntry) { return keyEntry.key == key; });
}

// Exact, case-sensitive comparison with the table's names, tried in table order before the extra
// pressed-picture alias.
std::optional<Key> keyNamed(std::string_view name) {
    for (const PanelKey& keyEntry : kKeys)
        if (name == keyEntry.name)
            return keyEntry.key;
    // The pressed pictures' names of the toggles name the same keys.
    if (name == "Modp")
        return Key::modifier;
    return std::nullopt;
}

// The table's strings are read as UTF-8, which is what keeps the Cyrillic captions intact.
QString caption(const PanelKey& keyEntry, bool english) {
    return QString::fromUtf8(english ? keyEntry.captionEn : keyEntry.captionRu);
}

QString toolTip(const PanelKey& keyEntry, bool english) {
    return QString::fromUtf8(english ? keyEntry.tipEn : keyEntry.tipRu);
}

std::optional<char> dialCharacter(Key key, bool modifier) {
    // With the modifier, keys 1..6 give the letters a tone dialler can send.
    static constexpr char kModified[] = {'A', 'B', 'C', 'D', 'P', 'T'};
    // Relies on b0 to b9 being consecutive in the enum. b7 gives '7', and b5 with the modifier
    // gives 'P'; b0, b7, b8 and b9 ignore the modifier.
    int digit = static_cast<int>(key) - static_cast<int>(Key::b0);
    if (digit >= 0 && digit <= 9) {
        if (modifier && digit >= 1 && digit <= 6)
            return kModified[digit - 1];
        return static_cast<char>('0' + digit);
    }
    switch (key) {
        case Key::star:
            return '*';
        case Key::hash:
            return '#';
        case Key::comma:
            return ',';
        case Key::wait:
            return 'W';
        default:
            return std::nullopt;
    }
}

// Every Field value has a case; the final return is reached only for a value outside the
// enumeration.
QRect fieldArea(Field field) {
    switch (field) {
        case Field::status:
            return QRect(80, 50, 370, 16);
        case Field::number:
            return QRect(80, 66, 370, 22);
        case Field::callerId:
            return QRect(80, 89, 165, 12);
        case Field::quality:
            return QRect(250, 89, 125, 12);
        case Field::speed:
            return QRect(380, 89, 70, 12);
        case Field::file:
            return QRect(80, 102, 230, 12);
        case Field::sheets:
            return QRect(315, 102, 135, 12);
        case Field::time:
            return QRect(470, 12, 90, 16);
        case Field::date:
            return QRect(470, 30, 220, 16);
        case Field::recSecs:
            return QRect(640, 12, 50, 16);
    }
    return {};
}

QString statusToolTip(bool english) {
    return english ? QStringLiteral("Current state display. Double click to clear")
                   : QStringLiteral(
                         "Индикатор текущего состояния. Очистка индикатора - "
                         "двойной щелчок мыши");
}

// Precondition: index is 0 to 4.
QRect lampArea(int index) {
    // Sig1 automatic sending, Sig2 high quality, Sig3 speakerphone, Sig4 automatic answering,
    // Sig5 the delivery server: each lamp sits at the top right of its key.
    static constexpr Key kLampKeys[] = {Key::autoSend, Key::highQuality, Key::speakerphone,
                                        Key::answeringMachine, Key::deliveryServer};
    QRect key = panelKey(kLampKeys[index]).area;
    // right() is the last pixel column. For AUTOSEND at (368, 166), 88×30, the lamp is 8×8 at
    // (446, 157), in the gap above its key.
    return QRect(key.right() - 9, key.top() - 9, 8, 8);
}

QRect sliderArea() {
    // The track lies in the fourth key row, just right of the delivery server setup key, which
    // ends at x 213.
    return QRect(224, kRow4, 62, 28);
}

}  // namespace pelmar::console
