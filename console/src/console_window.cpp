/*
 * Drives the console's main window: a frameless panel drawn by hand, a fax sheet that comes out
 * above it, and a protocol window beside it. Input from the mouse, the keyboard, channel commands
 * and the command line ends in act(), launchDocument() or startSession(), which hand work to
 * SessionControl, DocumentPreparer and PageScan. Engine callbacks reach the window as ConsoleHost
 * signals and update the status line, the display fields and the sheet. A one-second timer
 * refreshes the clock and drives the automatic modes. Settings are read at start and written back
 * as switches change and at close.
 */
#include "console_window.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolTip>
#include <QVBoxLayout>
#include <fstream>

#include "answering_machine_dialog.h"
#include "automatic_driver.h"
#include "console_texts.h"
#include "document_preparer.h"
#include "fax_sheet.h"
#include "page_scan.h"
#include "panel_drawing.h"
#include "pelmar/component/factory.h"
#include "pelmar/console/channel_commands.h"
#include "pelmar/console/command_line.h"
#include "pelmar/console/document_type.h"
#include "pelmar/console/new_items.h"
#include "pelmar/console/session_journal.h"
#include "pelmar/engine/status_texts.h"
#include "pelmar/imaging/ui/file_dialogs.h"
#include "pelmar/imaging/ui/help.h"
#include "pelmar/imaging/ui/page_renderer.h"
#include "pelmar/imaging/ui/window_gestures.h"
#include "pelmar/line/line_access.h"
#include "pelmar/phonebook/console_link.h"
#include "pelmar/platform/app_launch.h"
#include "pelmar/platform/command_channel.h"
#include "pelmar/platform/command_client.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"
#include "protocol_window.h"
#include "sound_card_keys.h"

namespace pelmar::console {

namespace fs = std::filesystem;
namespace s = setting;

namespace {

// This is the longest number the number field takes from keys and dial entries; a caller number
// shown by the engine is cut at 79 characters instead.
constexpr int kNumberLimit = 25;
// A transient status stays this long before statusTimerEnded clears it.
constexpr int kStatusClearMs = 2000;
// After the line was lost to another program, it is opened again after this pause.
constexpr int kLineReopenPauseMs = 2000;
// The phone book answers its channel at once when it runs.
constexpr auto kPhoneBookReply = std::chrono::milliseconds(2000);
// A session still running at close is stopped and waited for this long at most.
constexpr auto kCloseWait = std::chrono::seconds(15);

// Only the folder of a chosen file is remembered, so the next dialog opens there.
std::string folderOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

}  // namespace

ConsoleWindow::ConsoleWindow(Settings settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      settings_(std::move(settings)),
      document_(settings_.installFolder(), settings_.get(s::FaxDocFormat) != 0) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The window spans the panel and the protocol window side by side, plus kSheetRoom above the
    // panel for the sheet. Painting and the mask shift the panel down by kSheetRoom.
    setFixedSize(kPanelWidth + ProtocolWindow::kWidth,
                 kSheetRoom + std::max(kPanelHeight, ProtocolWindow::kHeight));
    programFolder_ = fs::path(QCoreApplication::applicationDirPath().toStdString());
    // File choice and the closing question are held as replaceable function objects, and the rest
    // of the window reaches them only through chooseFile_ and askClose_.
    chooseFile_ = [](QWidget* owner, std::string& path, std::string_view ext,
                     std::string_view filters,
                     int mode) { return imaging::OpnSavDlg(owner, path, ext, filters, mode); };
    askClose_ = [](QWidget* owner, const QString& question) {
        return QMessageBox::question(owner, QStringLiteral("Pelmar"), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    ask_ = askClose_;

    // The writer runs on the engine thread through this reference to the settings_ member, so each
    // report uses the language and date order current at that moment. A new RecordStore is made
    // per report, and a failure is only printed to stderr.
    const Settings& journalSettings = settings_;
    host_ = std::make_unique<ConsoleHost>([&journalSettings](const engine::SessionReport& report) {
        records::RecordStore store(journalSettings.installFolder());
        namespace journal = records::journal;
        journal::JournalStyle style{
            journalSettings.english() ? journal::Language::English : journal::Language::Russian,
            journalSettings.dateOrder()};
        if (Status written = appendSessionReport(store, report, style); !written)
            std::fprintf(stderr, "pelmar: journal: %s\n",
                         describe(written, journalSettings.english()).c_str());
    });
    // Built after host_ because it is handed *host_ for its callbacks; the destructor resets it
    // explicitly.
    sessions_ = std::make_unique<SessionControl>(settings_, *host_);

    // The preparer and the page scan are children of the window; their signals bring progress and
    // results back to the slots connected below.
    preparer_ = new DocumentPreparer(this);
    connect(preparer_, &DocumentPreparer::progressed, this, &ConsoleWindow::onPrepareProgress);
    connect(preparer_, &DocumentPreparer::finished, this, &ConsoleWindow::onPrepared);
    pageScan_ = new PageScan(this);
    soundKeys_ =
        std::make_unique<SoundCardKeys>(settings_.get(s::SoundDevice), settings_.installFolder());
    connect(pageScan_, &PageScan::finished, this, &ConsoleWindow::onScanFinished);
    sheet_ = new FaxSheet(kSheetRoom + FaxSheet::kBelowTop, this);
    protocol_ = new ProtocolWindow(this);
    protocol_->move(kPanelWidth, kSheetRoom);
    connect(protocol_, &ProtocolWindow::saveAsked, this, &ConsoleWindow::saveTrace);

    connect(host_.get(), &ConsoleHost::statusShown, this, &ConsoleWindow::onStatus);
    // Trace batches go straight to the protocol window without passing through the window itself.
    connect(host_.get(), &ConsoleHost::traceArrived, protocol_, &ProtocolWindow::addLines);
    connect(host_.get(), &ConsoleHost::soundAsked, this, &ConsoleWindow::play);
    // A caller number replaces whatever is in the number field, cut to 79 characters.
    connect(host_.get(), &ConsoleHost::callerShown, this, [this](const QString& caller) {
        number_ = caller.left(79);
        update();
    });
    connect(host_.get(), &ConsoleHost::sessionFieldsCleared, this, [this] {
        // Only the per-call fields are emptied; the file, sheets and clock fields keep their
        // contents.
        for (Field f : {Field::callerId, Field::quality, Field::speed})
            fields_[f].clear();
        update();
    });
    connect(host_.get(), &ConsoleHost::fieldShown, this, &ConsoleWindow::onField);
    connect(host_.get(), &ConsoleHost::stripArrived, this, &ConsoleWindow::onStrip);
    connect(host_.get(), &ConsoleHost::sessionFinished, this, &ConsoleWindow::onSessionFinished);
    connect(host_.get(), &ConsoleHost::received, this, &ConsoleWindow::onReceived);
    connect(host_.get(), &ConsoleHost::journalWritten, this, &ConsoleWindow::onJournalWritten);
    connect(host_.get(), &ConsoleHost::lineNotified, this, &ConsoleWindow::onLineNotification);

    // The timer is single-shot, and setStatus restarts it for each transient status, so only the
    // latest one is timed.
    statusTimer_.setSingleShot(true);
    statusTimer_.setInterval(kStatusClearMs);
    connect(&statusTimer_, &QTimer::timeout, this, &ConsoleWindow::statusTimerEnded);
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &ConsoleWindow::tick);
    clock_.start();

    // Both coordinates must be stored before the window is moved. The saved Y is the panel's top,
    // so the window starts kSheetRoom higher, matching what closeEvent writes.
    if (auto x = settings_.get(s::WinX), y = settings_.get(s::WinY); x && y)
        move(*x, *y - kSheetRoom);
    highQuality_ = settings_.get(s::HighQualityOn) != 0;
    speakerphone_ = settings_.get(s::SpeakerphoneOn) != 0;
    answering_ = settings_.get(s::ARMOn);
    server_ = settings_.get(s::ADServerOn) != 0;
    soundCard_ = settings_.get(s::RecPlayDirection) != 0;
    speakerVolume_ = settings_.get(s::SPVolume);
    micVolume_ = settings_.get(s::SMVolume);
    // The automatic-sending lamp is lit by the task list file being present, not by a setting.
    autoSend_ = fs::exists(settings_.installFolder() / names::kTaskListFile);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(this);
        // A plain 16×16 filled square serves as the tray icon.
        QPixmap icon(16, 16);
        icon.fill(QColor(60, 100, 170));
        tray_->setIcon(QIcon(icon));
        tray_->setToolTip(QStringLiteral("Pelmar"));
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Only a double click restores the window; other activations are left to the
                    // tray's context menu.
                    if (reason == QSystemTrayIcon::DoubleClick) {
                        showNormal();
                        raise();
                        activateWindow();
                    }
                });
        tray_->show();
    }
    if (settings_.get(s::ShowPWindow) > 0)
        protocol_->show();
    // applyLanguage builds the tray menu and fills the clock fields, so it must come after the
    // tray is created.
    applyLanguage();
    tick();
    updateMask();
    startAutomaticModes();
    // Set last because tick() checks it: the tick() calls made during construction never take a
    // printer arrival before watchPrinterArrivals has run.
    started_ = true;
    watchPrinterArrivals();
}

void ConsoleWindow::tick() {
    // The automatic modes get their second before the clock fields are refreshed.
    if (automatic_)
        automatic_->tick();
    LocalDateTime now = processClock().localNow();
    fields_[Field::time] = clockTime(now);
    fields_[Field::date] = clockDate(now, english_, settings_.dateOrder() == DateOrder::MonthFirst);
    // The repaint covers only the time, date and recording-seconds areas. Field areas are in panel
    // coordinates, so they are shifted down by kSheetRoom into window coordinates.
    countRecordingSecond();
    // Only the clock and the recording counter change each second: repainting the whole panel
    // every second is most of what a console waiting for calls costs.
    update(fieldArea(Field::time)
               .united(fieldArea(Field::date))
               .united(fieldArea(Field::recSecs))
               .translated(0, kSheetRoom));
    if (started_)
        takePrinterArrival();
}

void ConsoleWindow::whenIdle(std::function<void()> work) {
    // When no session is busy, the work runs at once. Otherwise the check repeats every 100 ms on
    // the UI thread until the sessions are idle, with no limit on the number of retries.
    if (!sessions_->busy()) {
        work();
        return;
    }
    QTimer::singleShot(100, this,
                       [this, work = std::move(work)]() mutable { whenIdle(std::move(work)); });
}

ConsoleWindow::~ConsoleWindow() {
    // The destructor body runs before any member is destroyed, so the session control, which holds
    // a reference to host_, ends while host_ and settings_ still exist.
    waitForPrinterTake();
    soundKeys_.reset();
    automatic_.reset();
    sessions_.reset();
}

void ConsoleWindow::startIdentification() {
    sessions_->identify();
}

void ConsoleWindow::reloadSettings() {
    // english_ is also set again inside applyLanguage; the document format is the only other
    // setting read again here.
    english_ = settings_.english();
    document_.setTiff(settings_.get(s::FaxDocFormat) != 0);
    applyLanguage();
}

void ConsoleWindow::applyLanguage() {
    english_ = settings_.english();
    protocol_->setLanguage(english_);
    if (tray_) {
        // A fresh menu is built for the new language, and the old one is deleted only after the
        // tray holds the new one.
        auto* menu = new QMenu(this);
        menu->addAction(text(Text::trayRestore, english_), this, [this] {
            showNormal();
            raise();
        });
        menu->addAction(text(Text::trayExit, english_), this, &QWidget::close);
        QMenu* old = tray_->contextMenu();
        tray_->setContextMenu(menu);
        delete old;
    }
    // tick() renders the date again in the new language.
    tick();
    if (document_.loaded())
        fields_[Field::sheets] =
            sheetsText(document_.currentPage() + 1, document_.pageCount(), english_);
    update();
}

// ---- painting ----

void ConsoleWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on everything is drawn in panel coordinates, skipping the sheet room above.
    p.translate(0, kSheetRoom);
    // The body, lit from above.
    QLinearGradient body(0, 0, 0, kPanelHeight);
    body.setColorAt(0, QColor(238, 238, 233));
    body.setColorAt(1, QColor(214, 215, 210));
    p.setPen(QPen(QColor(90, 94, 100), 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1, 1, kPanelWidth - 2, kPanelHeight - 2), 14, 14);
    // The handset in its cradle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 191, 186));
    p.drawRoundedRect(QRectF(6, 10, 56, 230), 22, 22);
    QLinearGradient handset(10, 0, 58, 0);
    handset.setColorAt(0, QColor(88, 90, 98));
    handset.setColorAt(1, QColor(52, 54, 60));
    p.setBrush(handset);
    p.drawRoundedRect(QRectF(12, 16, 44, 218), 18, 18);
    p.setBrush(QColor(40, 41, 46));
    for (int y : {36, 196})
        for (int dx : {-8, 0, 8})
            p.drawEllipse(QPointF(34 + dx, y), 2.2, 2.2);
    if (speakerphone_) {
        p.setPen(QColor(120, 230, 140));
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(12, 110, 44, 20), Qt::AlignCenter, QStringLiteral("SPK"));
    }
    // The display.
    p.setPen(QPen(QColor(70, 72, 78), 1));
    p.setBrush(QColor(26, 40, 34));
    p.drawRoundedRect(QRectF(74, 47, 382, 71), 6, 6);
    // The slot the sheet comes out of (the sheet's bottom edge lies 45 px below the top).
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(36, 36, 38));
    p.drawRoundedRect(
        QRectF(FaxSheet::kLeft - 6, FaxSheet::kBelowTop - 3, FaxSheet::kWidth + 12, 4), 2, 2);
    QFont small = font();
    small.setPixelSize(11);
    QFont big = font();
    big.setPixelSize(18);
    big.setBold(true);
    p.setFont(small);
    // The status text is red for errors and green otherwise, and it is elided at the right to fit
    // its area.
    p.setPen(statusRed_ ? QColor(255, 96, 84) : QColor(96, 232, 128));
    QRect statusArea = fieldArea(Field::status);
    p.drawText(statusArea, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(small).elidedText(status_, Qt::ElideRight, statusArea.width()));
    p.setFont(big);
    p.setPen(QColor(206, 244, 214));
    p.drawText(fieldArea(Field::number), Qt::AlignVCenter | Qt::AlignLeft, number_);
    p.setFont(small);
    p.setPen(QColor(170, 214, 180));
    // These fields are elided in the middle so both ends of a long file name or identity stay
    // visible.
    for (Field f : {Field::callerId, Field::quality, Field::speed, Field::file, Field::sheets}) {
        QRect area = fieldArea(f);
        p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(small).elidedText(fields_[f], Qt::ElideMiddle, area.width()));
    }
    // The clock.
    QFont clockFont = font();
    clockFont.setPixelSize(13);
    clockFont.setBold(true);
    p.setFont(clockFont);
    p.setPen(QColor(40, 40, 44));
    for (Field f : {Field::time, Field::date, Field::recSecs})
        p.drawText(fieldArea(f), Qt::AlignVCenter | Qt::AlignLeft, fields_[f]);

    // Keys.
    for (const PanelKey& keyEntry : panelKeys()) {
        if (!keyVisible(keyEntry.key))
            continue;
        QString label = caption(keyEntry, english_);
        // While the sound-card direction is chosen, the switch key shows the sound-card text
        // instead of its own caption.
        if (keyEntry.key == Key::recPlaySwitch && soundCard_)
            label = text(Text::soundCard, english_);
        drawKey(p, keyEntry, keyShownPressed(keyEntry.key), label.simplified(), font());
    }
    // Lamps.
    for (int i = 0; i < 5; ++i) {
        // The lamp indexes follow lampOn: 0 automatic sending, 1 high quality, 2 speakerphone, 3
        // answering, 4 delivery server.
        QRectF lamp = lampArea(i);
        QRadialGradient glow(lamp.center(), lamp.width());
        glow.setColorAt(0, lampOn(i) ? QColor(255, 150, 90) : QColor(130, 50, 40));
        glow.setColorAt(1, lampOn(i) ? QColor(230, 50, 30) : QColor(80, 30, 26));
        p.setPen(QPen(QColor(60, 60, 60), 0.8));
        p.setBrush(glow);
        p.drawEllipse(lamp);
    }
    // The volume track and its knobs, shown while the speakerphone is on.
    if (speakerphone_) {
        QRect track = sliderArea();
        p.setPen(QColor(80, 80, 80));
        p.drawLine(track.left() + 6, track.top() + 7, track.right() - 6, track.top() + 7);
        p.drawLine(track.left() + 6, track.top() + 21, track.right() - 6, track.top() + 21);
        p.setBrush(QColor(60, 60, 60));
        // A knob's x reverses moveKnob's scale. Volume 64 gives 64 × 3 / 16 = 12, so the knob
        // stands at track.left() + 19; volume 255 puts it at left + 54.
        int upper = track.left() + 7 + speakerVolume_ * 3 / 16;
        int lower = track.left() + 7 + micVolume_ * 3 / 16;
        p.drawRect(upper - 3, track.top() + 2, 6, 10);
        p.drawRect(lower - 3, track.top() + 16, 6, 10);
    }
}

void ConsoleWindow::updateMask() {
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        return;  // nothing to mask where nothing is shown
    // Input (and painting) only on the panel and the overlays that are out.
    QRegion region(panelRect());
    // The frameless, translucent window takes input only inside its mask, so the mask must be
    // rebuilt whenever the sheet or the protocol window shows or hides.
    if (sheet_->isVisible())
        region += sheet_->geometry();
    if (protocol_->isVisible())
        region += protocol_->geometry();
    setMask(region);
}

// ---- what the panel shows ----

QString ConsoleWindow::fieldText(Field field) const {
    // The status and number fields live in their own members and the rest in fields_. fields_ is
    // read with find, so this const call never inserts an empty entry.
    if (field == Field::status)
        return status_;
    if (field == Field::number)
        return number_;
    auto found = fields_.find(field);
    return found == fields_.end() ? QString() : found->second;
}

bool ConsoleWindow::keyVisible(Key key) const {
    // The caller-number request exists for Russian lines only.
    if (key == Key::callerId || key == Key::callerIdStop)
        return !english_;
    return true;
}

bool ConsoleWindow::keyShownPressed(Key key) const {
    // A key held by the mouse or the keyboard shows pressed; apart from that, only the three
    // switch keys stay down, according to their state.
    if (mousePressed_ == key || keyboardPressed_ == key)
        return true;
    switch (key) {
        case Key::modifier:
            return modifier_;
        case Key::highQuality:
            return highQuality_;
        case Key::speakerphone:
            return speakerphone_;
        default:
            return false;
    }
}

bool ConsoleWindow::lampOn(int index) const {
    switch (index) {
        case 0:
            return autoSend_;
        case 1:
            return highQuality_;
        case 2:
            return speakerphone_;
        case 3:
            return answering_;
        case 4:
            return server_;
    }
    return false;
}

QPoint ConsoleWindow::keyCentre(Key key) const {
    return panelKey(key).area.center() + QPoint(0, kSheetRoom);
}

// Hidden keys are skipped, so the caller-number keys take no clicks in English mode.
std::optional<Key> ConsoleWindow::keyAt(QPoint windowPos) const {
    QPoint p = toPanel(windowPos);
    for (const PanelKey& keyEntry : panelKeys())
        if (keyVisible(keyEntry.key) && keyEntry.area.contains(p))
            return keyEntry.key;
    return std::nullopt;
}

QString ConsoleWindow::toolTipAt(QPoint windowPos) const {
    if (auto key = keyAt(windowPos)) {
        if (*key == Key::modifier && modifier_)
            return console::toolTip(panelKey(Key::modifier), english_);
        return console::toolTip(panelKey(*key), english_);
    }
    // Outside the keys, only the status line and the page counter have tips, and the page counter
    // only while a document is loaded.
    if (fieldArea(Field::status).contains(toPanel(windowPos)))
        return statusToolTip(english_);
    if (fieldArea(Field::sheets).contains(toPanel(windowPos)) && document_.loaded())
        return sheetsText(document_.currentPage() + 1, document_.pageCount(), english_);
    return {};
}

bool ConsoleWindow::event(QEvent* e) {
    // Tips are chosen here by position, because keys and fields are only painted areas and not
    // widgets. An empty tip hides any tip already shown.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

// ---- mouse and keyboard ----

void ConsoleWindow::mousePressEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    // A right click opens the menu only over the panel, not over the sheet or the protocol window.
    if (event->button() == Qt::RightButton) {
        if (panelRect().contains(pos))
            showMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The press only marks the key as down; it acts on release, in mouseReleaseEvent.
    if (auto key = keyAt(pos)) {
        mousePressed_ = key;
        update();
        return;
    }
    QPoint p = toPanel(pos);
    // While the speakerphone is on, a press on the volume track starts a knob drag.
    if (speakerphone_ && sliderArea().contains(p)) {
        dragKnob_ = true;
        moveKnob(p - sliderArea().topLeft());
        return;
    }
    if (inHandsetArea(p) && speakerphone_)
        return;  // answering on the speakerphone comes with the voice functions
    if (fieldArea(Field::status).contains(p))
        return;  // a double click here clears the status line
    // Any other press on the body drags the window; the sheet is hidden meanwhile.
    if (panelRect().contains(pos))
        imaging::Intmsg(this, 0);
}

void ConsoleWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragKnob_)
        moveKnob(toPanel(event->position().toPoint()) - sliderArea().topLeft());
}

void ConsoleWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragKnob_ = false;
    std::optional<Key> pressed = mousePressed_;
    mousePressed_.reset();
    update();
    // A key acts when released inside its area.
    if (pressed && keyAt(event->position().toPoint()) == pressed)
        act(*pressed);
}

void ConsoleWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    // A double click on the status line clears it at once, whatever state its timer is in.
    if (fieldArea(Field::status).contains(toPanel(pos))) {
        status_.clear();
        statusRed_ = false;
        update();
        return;
    }
    // A double click on a key is a second press: two quick clicks act twice.
    mousePressEvent(event);
}

void ConsoleWindow::moveKnob(QPoint at) {
    // Positions outside x 7..55 of the track are ignored, and nothing moves unless mousePressEvent
    // started a drag.
    if (at.x() <= 6 || at.x() >= 56)
        return;
    if (!dragKnob_)
        return;
    // x snaps to 3 px steps from 7, each step worth 16 of volume. at.x() = 20 gives x = 19 and
    // volume 64; at.x() = 55 gives x = 55 and 256, which is capped to 255.
    int x = ((at.x() - 7) / 3) * 3 + 7;
    int volume = std::min(255, ((x - 7) / 3) * 16);
    // The speaker track lies at y 7 and the microphone track at y 21; y 14 divides them.
    upperKnob_ = at.y() < 14;
    if (upperKnob_) {
        speakerVolume_ = volume;
        settings_.set(s::SPVolume, volume);
    } else {
        micVolume_ = volume;
        settings_.set(s::SMVolume, volume);
    }
    update();
}

std::optional<Key> ConsoleWindow::keyOfKeyboard(const QKeyEvent* event, bool* numberOnly,
                                                char* typed) const {
    *numberOnly = false;
    // Named keys are matched first, then the typed character. typed is written only when
    // numberOnly becomes true.
    switch (event->key()) {
        case Qt::Key_Backspace:
            return Key::back;
        case Qt::Key_Escape:
            return Key::clear;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return Key::dial;
        case Qt::Key_F2:
            return Key::openDocument;
        case Qt::Key_F3:
            return Key::view;
        default:
            break;
    }
    QString t = event->text();
    if (t.size() != 1)
        return std::nullopt;
    // A character outside Latin-1 becomes 0 and matches nothing below.
    char c = static_cast<char>(t[0].toLatin1());
    // Digits map onto consecutive keys from Key::b0, so '7' gives b0 + 7.
    if (c >= '0' && c <= '9')
        return static_cast<Key>(static_cast<int>(Key::b0) + (c - '0'));
    switch (c) {
        case '*':
            return Key::star;
        case '#':
            return Key::hash;
        case ',':
            return Key::comma;
        case 'W':
        case 'w':
            return Key::wait;
        case 'S':
        case 's':
            return Key::start;
        case 'Q':
        case 'q':
            return Key::stop;
        case ' ':
        case '!':
            // No key of its own: straight into the number field.
            *numberOnly = true;
            *typed = c;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void ConsoleWindow::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored both here and on release, so a held key acts only once.
    if (event->isAutoRepeat())
        return;
    bool numberOnly = false;
    char typed = 0;
    // The key is only marked here; it acts on release, in keyReleaseEvent.
    if (auto key = keyOfKeyboard(event, &numberOnly, &typed)) {
        keyboardPressed_ = key;  // shown pressed until the key is released
        update();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        imaging::ShHelpDlg(this, english_ ? "PmhelpE.hlp" : "PmhelpR.hlp", 0);
        return;
    }
    // Space and '!' are neither passed on nor acted on here; they are appended to the number on
    // release.
    if (!numberOnly)
        QWidget::keyPressEvent(event);
}

void ConsoleWindow::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat())
        return;
    bool numberOnly = false;
    char typed = 0;
    std::optional<Key> key = keyOfKeyboard(event, &numberOnly, &typed);
    if (numberOnly) {
        appendToNumber(typed);
        return;
    }
    // The key acts only when the release matches the key marked at press, so a release without its
    // press does nothing.
    if (key && keyboardPressed_ == key) {
        keyboardPressed_.reset();
        update();
        act(*key);
    }
}

// ---- keys ----

void ConsoleWindow::pressKey(Key key) {
    // The key acts at once, without the pressed look or the release check that mouse and keyboard
    // input go through.
    act(key);
}

void ConsoleWindow::appendToNumber(char c) {
    // Characters beyond kNumberLimit are dropped silently.
    if (number_.size() < kNumberLimit) {
        number_ += QLatin1Char(c);
        update();
    }
}

void ConsoleWindow::act(Key key) {
    // Dial keys are tried first: dialCharacter decides from the key and the modifier state whether
    // the key types a character.
    if (auto c = dialCharacter(key, modifier_)) {
        appendToNumber(*c);
        return;
    }
    switch (key) {
        case Key::modifier:
            modifier_ = !modifier_;
            break;
        case Key::back:
            number_.chop(1);
            break;
        case Key::clear:
            number_.clear();
            break;
        case Key::start:
            startSession(false);
            break;
        case Key::dial:
            startSession(true);
            break;
        case Key::stop:
            // Stop halts everything that may be running: document preparation, the sound card and
            // the session.
            if (preparer_->busy())
                preparer_->cancel();
            stopSoundCard();
            sessions_->stop();
            break;
        case Key::recordVoice:
            recordVoice();
            break;
        case Key::playVoice:
            playVoiceFile();
            break;
        case Key::openDocument:
            if (!refuseDuringSession())
                openDocument();
            break;
        case Key::closeDocument:
            if (!refuseDuringSession()) {
                clearDocument();
                play(QStringLiteral("Delete.wav"));
            }
            break;
        case Key::saveAs:
            if (!refuseDuringSession())
                saveDocumentAs();
            break;
        case Key::nextPage:
        case Key::previousPage:
            turnPage(key == Key::nextPage);
            break;
        case Key::view:
            // The viewer is given the current document's path when one is loaded.
            if (document_.loaded())
                runProgram("pagora", {"/of", document_.path().string()});
            else
                runProgram("pagora", {});
            break;
        case Key::journal:
            runProgram("logrin", {});
            break;
        case Key::numbers:
            showNumbersMenu(mapToGlobal(keyCentre(Key::numbers)));
            break;
        case Key::scan:
            scanPage();
            break;
        case Key::sendMail:
            askComponent("Morvex.SendAsMail");
            break;
        case Key::getMail:
            askComponent("Morvex.GetAsMail");
            break;
        case Key::deliveryServerSetup:
            askComponent("Morvex.Server");
            break;
        case Key::highQuality:
            toggleSetting(s::HighQualityOn, highQuality_);
            break;
        case Key::speakerphone: {
            const engine::ModemProfile& profile = sessions_->profile();
            // The speakerphone is allowed for modem families 1 to 4 and 7, or for any
            // voice-capable modem without the hash command set.
            bool supported = (profile.family >= 1 && profile.family <= 4) || profile.family == 7 ||
                             (profile.voiceCapable && !profile.hashCommandSet);
            if (!supported) {
                showError(Text::modeNotSupported);
                break;
            }
            toggleSetting(s::SpeakerphoneOn, speakerphone_);
            break;
        }
        case Key::recPlaySwitch:
            toggleSetting(s::RecPlayDirection, soundCard_);
            break;
        case Key::deliveryServer:
            pressDeliveryServerKey();
            break;
        case Key::menu:
            showMenu(mapToGlobal(keyCentre(Key::menu)));
            break;
        case Key::quit:
            close();
            break;
        case Key::minimise:
            // With a tray icon the window hides into the tray; otherwise it is minimised normally.
            if (tray_)
                hide();
            else
                showMinimized();
            break;
        case Key::answeringMachine: {
            // Modal: the period and the switches are read afresh once it closes.
            AnsweringMachineDialog dialog(settings_, processClock(), english_,
                                          [this] { return sessions_->sessionActive(); }, this);
            dialog.exec();
            reloadSettings();
            break;
        }
        default:
            // The scheduled list and the caller-number request belong
            // to the voice and automatic-mode functions.
            break;
    }
    // The panel is repainted after every key, since most keys change a field, a lamp or a pressed
    // look.
    update();
}

void ConsoleWindow::toggleSetting(const IntSetting& setting, bool& state) {
    // The flag and the stored setting change together; the setting holds 1 or 0.
    state = !state;
    settings_.set(setting, state ? 1 : 0);
    update();
}

bool ConsoleWindow::refuseDuringSession() {
    // The document, the number and the journal note stay as they are while a call runs or a
    // document is being made.
    if (preparer_->busy() || scanning()) {
        showError(Text::preparingDocument);
        return true;
    }
    // Only a fax session refuses here; other session activity lets the document change.
    if (!sessions_->faxSessionRunning())
        return false;
    showError(Text::sessionRunning);
    return true;
}

bool ConsoleWindow::preparing() const {
    return preparer_->busy();
}

void ConsoleWindow::startSession(bool dialling) {
    // The checks run in order: preparing or scanning, the automatic mode's hold on the serial
    // port, then an active session. Each refuses with its own message except the last, which
    // returns silently.
    if (preparer_->busy() || scanning()) {
        showError(Text::preparingDocument);
        return;
    }
    if (sessions_->waitingOnSerialPort()) {
        showError(Text::automodeActive);
        return;
    }
    if (sessions_->sessionActive())
        return;  // ignored while the engine initialises, sends or receives
    // Start with no document loaded means receiving. The sheet is readied and the strip counter
    // reset before the engine starts, so the first strips land on a fresh sheet.
    if (!dialling && !document_.loaded()) {
        stripsSeen_ = 0;
        receivingSheet_ = true;
        sheet_->startReception();
        updateMask();
        sessions_->receive();
        return;
    }
    // Dialling needs a loaded document and the speakerphone off; any other case would be a voice
    // call.
    if (dialling && (!document_.loaded() || speakerphone_)) {
        // A voice call: the modems we know here have no voice functions.
        showError(Text::modeNotSupported);
        return;
    }
    // The job carries the rate limit and note taken from a phone book entry, if any; loading or
    // clearing a document resets both.
    engine::TransmitJob job;
    job.document = document_.path();
    job.number = number_.toStdString();
    job.fineWanted = highQuality_;
    job.recipientRateLimit = pendingRate_;
    job.recipientName = pendingNote_.toStdString();
    sessions_->send(std::move(job),
                    dialling ? engine::TransmitMode::dial : engine::TransmitMode::manual);
}

// ---- status and sounds ----

void ConsoleWindow::setStatus(const QString& text, bool red, bool transient) {
    status_ = text;
    statusRed_ = red;
    // A non-transient status stops any pending timer, so an earlier transient status's clear
    // cannot wipe it.
    if (transient)
        statusTimer_.start();
    else
        statusTimer_.stop();
    // Only the panel is repainted, not the sheet area.
    update(panelRect());
    emit statusChanged(text, red);
}

void ConsoleWindow::showError(Text which, const QString& suffix) {
    // Errors are red and stay until they are replaced or cleared with a double click.
    setStatus(text(which, english_) + suffix, true, false);
    play(QStringLiteral("Error.wav"));
}

void ConsoleWindow::showErrorNumber(int number) {
    // For example, 25 gives "ERROR IN PROGRAM #25" in English.
    showError(Text::errorInProgram, QStringLiteral(" #%1").arg(number));
}

void ConsoleWindow::play(const QString& fileName) {
    // A PlaySound setting of 0 mutes every sound the console plays through this method.
    if (settings_.get(s::PlaySound) == 0)
        return;
    sounds_.play(settings_.installFolder() / names::kSounds / fileName.toStdString());
}

void ConsoleWindow::onStatus(const QString& text, bool red, bool transient) {
    setStatus(text, red, transient);
}

void ConsoleWindow::onField(int which, const QString& value) {
    // which is the engine's TransmitField, sent through the signal as an int.
    switch (static_cast<engine::TransmitField>(which)) {
        case engine::TransmitField::quality:
            fields_[Field::quality] = value;
            break;
        case engine::TransmitField::speed:
            fields_[Field::speed] = value;
            break;
        case engine::TransmitField::remoteIdentity:
            fields_[Field::callerId] = value;
            break;
        case engine::TransmitField::page:
            // The page goes through the machine upside down.
            sheet_->setUpsideDown(true);
            break;
    }
    update(panelRect());
}

void ConsoleWindow::onStrip(int, int stripIndex, int rowsFilled, const QByteArray& grey) {
    // Strips are drawn only while a reception started from this window runs.
    if (!receivingSheet_)
        return;
    // The first sheet row is stripIndex × 3, so strip 4 starts at row 12.
    sheet_->addRows(stripIndex * 3, rowsFilled, grey);
    updateMask();
    // A line sound plays on every seventh strip: the 7th, the 14th, and so on.
    if (++stripsSeen_ % 7 == 0)
        play(QStringLiteral("LineIn.wav"));
}

void ConsoleWindow::onSessionFinished(int code) {
    sheet_->setUpsideDown(false);
    // A reception that ends with no document loaded empties the sheet; a loaded document keeps its
    // page.
    if (receivingSheet_ && !document_.loaded())
        sheet_->showPage({});
    receivingSheet_ = false;
    updateMask();
    emit sessionEnded(code);
}

void ConsoleWindow::onJournalWritten(int, int, int, bool negotiated) {
    // The flag is remembered for statusTimerEnded, which reports new items only after such a call.
    if (negotiated)
        callSinceNewItems_ = true;
}

void ConsoleWindow::statusTimerEnded() {
    status_.clear();
    statusRed_ = false;
    update(panelRect());
    // Once after automatic answering was switched on from the answering machine form, when a
    // call has come through since: how many new items wait. The moment is then cleared, so
    // the count is shown once; the answering period itself is left alone.
    if (!callSinceNewItems_)
        return;
    // The count needs the moment stored in NewItemsFrom; without one, the flag stays set for a
    // later timer.
    std::optional<LocalDateTime> since = settings_.get(s::NewItemsFrom);
    if (!since)
        return;
    callSinceNewItems_ = false;
    // Items are counted from the stored moment, and the moment is cleared right after, so the next
    // timer finds none.
    NewItemCount count = countNewItems(settings_.installFolder(), *since);
    settings_.clear(s::NewItemsFrom);
    setStatus(text(Text::newItems, english_) + QString::number(count.total()), false, false);
}

void ConsoleWindow::onLineNotification(int code) {
    // A ring is only passed on as lineRang.
    if (code == line::kRingNotification) {
        emit lineRang();
        return;
    }
    // A lost line is handled only when no session is busy and the line is open.
    if (code != line::kLineLostNotification || sessions_->busy() || !sessions_->lineOpen())
        return;
    // Another program took the line and it could not be got back at once: close it, and
    // open it again after a pause. A session started meanwhile has the line already.
    sessions_->closeLine();
    QTimer::singleShot(kLineReopenPauseMs, this, [this] {
        // The state is checked again after the pause, since a session may have opened the line
        // meanwhile.
        if (sessions_->busy() || sessions_->lineOpen())
            return;
        // On failure, the reason goes to the protocol window and the engine's line-error text to
        // the status line, in red.
        if (Status opened = sessions_->openLine(); !opened) {
            protocol_->addLines(printable(QString::fromStdString(describe(opened, english_))) +
                                QLatin1Char('\n'));
            std::string_view words = engine::statusText(engine::StatusText::tapiError, english_);
            setStatus(QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size())), true,
                      false);
            play(QStringLiteral("Error.wav"));
        }
    });
}

void ConsoleWindow::onReceived(const QString& path) {
    // The sheet stops taking strips whether or not the document loads; the work files are removed
    // only when it does.
    receivingSheet_ = false;
    if (document_.load(path.toStdString()).ok()) {
        removeConsoleWorkFiles(settings_.installFolder());
        showDocument();
    }
}

// ---- documents ----

bool ConsoleWindow::launchDocument(const fs::path& path) {
    if (refuseDuringSession())
        return false;
    // PDF, PostScript, office and text files are first converted asynchronously; all other types
    // are loaded directly.
    switch (documentTypeOf(path)) {
        case DocumentType::Pdf:
        case DocumentType::PostScript:
        case DocumentType::Office:
        case DocumentType::Text:
            // A file problem is reported with the error number of a notLoadable outcome.
            if (documentFileProblem(path) != DocumentFileProblem::None) {
                showErrorNumber(DocumentOutcome{DocumentOutcome::notLoadable, {}}.errorNumber());
                return false;
            }
            startPreparation(path);
            // true here only means that preparation started; its result arrives later in
            // onPrepared.
            return true;
        default:
            break;
    }
    DocumentOutcome outcome = document_.load(path);
    if (!outcome.ok()) {
        showDocumentFailure(outcome);
        return false;
    }
    removeConsoleWorkFiles(settings_.installFolder());
    // A new document drops the note and the rate limit of the last dial entry.
    pendingNote_.clear();
    pendingRate_ = 0;
    showDocument();
    return true;
}

void ConsoleWindow::startPreparation(const fs::path& path) {
    PrepareRequest request;
    request.input = path;
    request.outBox = settings_.installFolder() / names::kOutBox;
    request.tiff = settings_.get(s::FaxDocFormat) != 0;
    request.moment = processClock().localNow();
    request.dateOrder = settings_.dateOrder();
    request.render.russian = !english_;
    preparer_->start(std::move(request));
    setStatus(text(Text::preparingConverting, english_), false, false);
}

void ConsoleWindow::onPrepareProgress(int stage, int pages) {
    // stage is a PrepareHooks::Stage, sent through the signal as an int.
    switch (static_cast<PrepareHooks::Stage>(stage)) {
        case PrepareHooks::Stage::Converting:
            setStatus(text(Text::preparingConverting, english_), false, false);
            break;
        case PrepareHooks::Stage::ReadingPages:
            setStatus(text(Text::preparingPages, english_) + QString::number(pages), false, false);
            break;
        case PrepareHooks::Stage::Writing:
            setStatus(text(Text::preparingWriting, english_), false, false);
            break;
    }
}

void ConsoleWindow::onPrepared(const PrepareOutcome& outcome) {
    // A cancelled preparation shows a transient STOPPED and leaves the current document as it was.
    if (outcome.message == PrepareMessage::Cancelled) {
        setStatus(text(Text::preparingStopped, english_), false, true);
        return;
    }
    if (!outcome.ok()) {
        // The converter's own words go to the protocol window, cleaned like any outside text.
        if (!outcome.reason.empty())
            protocol_->addLines(printable(QString::fromStdString(outcome.reason)) +
                                QLatin1Char('\n'));
        // prepareMessageText takes a Russian flag, hence !english_.
        setStatus(QString::fromStdString(prepareMessageText(outcome.message, !english_)), true,
                  false);
        play(QStringLiteral("Error.wav"));
        return;
    }
    // The prepared file is loaded like any other; from here on the steps match launchDocument's
    // direct path.
    DocumentOutcome loaded = document_.load(outcome.document);
    if (!loaded.ok()) {
        showDocumentFailure(loaded);
        return;
    }
    removeConsoleWorkFiles(settings_.installFolder());
    pendingNote_.clear();
    pendingRate_ = 0;
    // On success the preparation messages are cleared from the status line.
    setStatus({}, false, false);
    showDocument();
}

void ConsoleWindow::showDocumentFailure(const DocumentOutcome& outcome) {
    // An unknown format gets its own text; every other failure shows its error number.
    if (outcome.failure == DocumentOutcome::unknownFormat)
        showError(Text::unknownFileFormat);
    else
        showErrorNumber(outcome.errorNumber());
    // The reason goes to the protocol window, in the user's language where it is ours.
    if (std::string why = outcome.describeDetail(english_); !why.empty())
        protocol_->addLines(printable(QString::fromStdString(why)) + QLatin1Char('\n'));
}

void ConsoleWindow::openDocument() {
    std::string path = settings_.get(s::OFPath).string();
    // The dialog updates path in place; a result of 0 means nothing was chosen.
    int chosen =
        chooseFile_(this, path, "pmx", text(Text::openDocumentFilters, english_).toStdString(), 2);
    if (chosen == 0)
        return;
    // Only the folder is stored, so the next dialog opens there.
    settings_.set(s::OFPath, fs::path(folderOf(path)));
    launchDocument(path);
}

void ConsoleWindow::showDocument() {
    // The file field shows only the file name, in upper case.
    fields_[Field::file] = QString::fromStdString(document_.path().filename().string()).toUpper();
    showCurrentPage();
    play(QStringLiteral("Open.wav"));
    emit documentShown();
}

void ConsoleWindow::showCurrentPage() {
    if (!document_.loaded()) {
        fields_[Field::sheets].clear();
        sheet_->showPage({});
    } else {
        int page = document_.currentPage();
        fields_[Field::sheets] = sheetsText(page + 1, document_.pageCount(), english_);
        sheet_->setUpsideDown(false);
        // QImage::copy gives the sheet an image of its own, independent of the page store's
        // buffer.
        sheet_->showPage(imaging::ui::wrapGrey(document_.pages()->viewerImage(page)).copy());
    }
    updateMask();
    update();
}

void ConsoleWindow::turnPage(bool next) {
    if (!document_.loaded())
        return;
    // The sound plays only when the page actually changed, not at either end of the document.
    if (next ? document_.nextPage() : document_.previousPage()) {
        showCurrentPage();
        play(QStringLiteral("Shift.wav"));
    }
}

void ConsoleWindow::clearDocument() {
    document_.clear();
    fields_[Field::file].clear();
    pendingNote_.clear();
    pendingRate_ = 0;
    showCurrentPage();
}

void ConsoleWindow::saveDocumentAs() {
    if (!document_.loaded())
        return;
    std::string path = settings_.get(s::SFPath).string();
    int chosen =
        chooseFile_(this, path, "pmx", text(Text::saveDocumentFilters, english_).toStdString(), 3);
    if (chosen == 0)
        return;
    settings_.set(s::SFPath, fs::path(folderOf(path)));
    // A result of 2 from the dialog is passed to saveAs as its flag.
    DocumentOutcome outcome = document_.saveAs(path, chosen == 2);
    if (!outcome.ok()) {
        showDocumentFailure(outcome);
        // A failed save may leave no document loaded; the panel is then cleared to match.
        if (!document_.loaded())
            clearDocument();
        return;
    }
    showDocument();
}

std::string ConsoleWindow::answerCommand(std::string_view line) {
    ParsedChannelCommand parsed = parseChannelCommand(line);
    if (!parsed.command)
        return commandError(parsed.error);
    const ChannelCommand& command = *parsed.command;
    // A session keeps its document, its number and its journal note: "Launch" and "Dial" are
    // refused meanwhile, "Reopen" waits for its end.
    bool refusable = std::holds_alternative<LaunchCommand>(command) ||
                     std::holds_alternative<DialCommand>(command);
    if (refusable && refuseDuringSession())
        return commandError("a session is running");
    if (auto* launch = std::get_if<LaunchCommand>(&command)) {
        // After a failed launch the status line already holds the reason, and its text becomes the
        // command's error.
        if (!launchDocument(launch->path))
            return commandError(status_.toStdString());
    } else if (std::holds_alternative<ReopenCommand>(command)) {
        // Reopen waits until no session is busy, then loads the same path again.
        whenIdle([this] {
            // An explicit path copy is passed, so the argument does not refer into the document
            // that loading replaces.
            if (document_.loaded())
                launchDocument(fs::path(document_.path()));
        });
    } else if (auto* dial = std::get_if<DialCommand>(&command)) {
        const PhoneBookEntry& entry = dial->entry;
        // The note joins name, position and organisation with ", ", skipping empty parts: an empty
        // name with a position and an organisation gives "position, organisation".
        std::string note = entry.name;
        for (const std::string* part : {&entry.position, &entry.organisation})
            if (!part->empty())
                note += (note.empty() ? "" : ", ") + *part;
        takeDialEntry(QString::fromStdString(entry.number), QString::fromStdString(note),
                      entry.rateLimit);
        showNormal();
        raise();
        activateWindow();
    } else if (std::holds_alternative<ReceiveCommand>(command)) {
        // Receive also waits until no session is busy, and starts reception only if no document is
        // loaded by then.
        whenIdle([this] {
            if (!document_.loaded())
                startSession(false);
        });
    } else {
        // Any other command only brings the window to the front.
        showNormal();
        raise();
        activateWindow();
    }
    return commandOk();
}

void ConsoleWindow::actOnCommandLine(const std::vector<std::string>& args) {
    CommandLineAction action = parseCommandLine(args, fs::current_path());
    switch (action.kind) {
        case CommandLineAction::Kind::None:
            break;
        case CommandLineAction::Kind::Refused:
            showError(Text::unknownFileFormat);
            break;
        case CommandLineAction::Kind::Open:
            // A false result while no preparation is running adds error #4 to the status line.
            if (!launchDocument(action.path) && !preparer_->busy())
                showErrorNumber(4);
            break;
        default:
            // Other actions are turned into channel command text and handled as if they had come
            // over the channel.
            if (auto command = forwardedCommand(action))
                answerCommand(channelCommandLine(*command));
            break;
    }
}

void ConsoleWindow::takeDialEntry(const QString& number, const QString& note, int rateCode) {
    // The number is cut to kNumberLimit, like typed input.
    number_ = number.left(kNumberLimit);
    pendingNote_ = note;
    pendingRate_ = rateCode;
    update();
}

// ---- other programs and components ----

void ConsoleWindow::runProgram(const std::string& name, const std::vector<std::string>& args) {
    fs::path program = programFolder_ / name;
    // The program must be an executable file in the console's own folder.
    if (::access(program.c_str(), X_OK) != 0) {
        showError(Text::programNotFound, QString::fromStdString(name));
        return;
    }
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    // The program is started with no wait, and a failed launch shows the same not-found message.
    if (!launchApp(argv, std::chrono::milliseconds(0), &error))
        showError(Text::programNotFound, QString::fromStdString(name));
}

void ConsoleWindow::askComponent(const char* identifier) {
    component::Created created = component::createComponent(identifier);
    if (!created.component) {
        showError(Text::componentNotFound, QString::fromLatin1(identifier));
        return;
    }
    // Components open near the panel, 500 px right of and below its top-left corner.
    QPoint at = pos() + QPoint(500, kSheetRoom + 500);
    // The created component is told apart by dynamic_cast; settings are read again only when
    // showOptions returns true.
    if (auto* options = dynamic_cast<component::OptionsWindow*>(created.component.get())) {
        if (options->showOptions(at.x(), at.y()))
            reloadSettings();
    } else if (auto* setup =
                   dynamic_cast<component::DeliveryServerSetup*>(created.component.get())) {
        setup->showServerSetup(at.x(), at.y() - 1000);
    } else if (auto* mail = dynamic_cast<component::MailWindow*>(created.component.get())) {
        mail->setAutomaticExecution(false);
        mail->showWindow(at.x(), at.y());
    }
}

void ConsoleWindow::showNumbersMenu(QPoint globalPos) {
    auto* menu = new QMenu(this);
    // The menu is deleted when it closes, and lastMenu_ keeps a pointer to the last menu shown.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(text(Text::getNumber, english_), this, [this] { runProgram("lindex", {}); });
    menu->addAction(text(Text::addNumber, english_), this, &ConsoleWindow::addNumberToPhoneBook);
    lastMenu_ = menu;
    menu->popup(globalPos);
}

void ConsoleWindow::addNumberToPhoneBook() {
    // A running phone book takes the number over its channel (and comes to the front);
    // otherwise it is started with the number.
    const std::string command = "AddItem " + number_.toStdString();
    std::string error;
    // A running phone book gets up to kPhoneBookReply to answer. Anything but an OK reply, or no
    // reply at all, falls back to starting the phone book with the number.
    std::optional<std::string> reply =
        sendCommandTo(settings_.installFolder(), phonebook::kPhoneBookApplication,
                      phonebook::kPhoneBookTopic, command, kPhoneBookReply, &error);
    if (reply && isOkReply(*reply))
        return;
    runProgram("lindex", {"AddItem", number_.toStdString()});
}

void ConsoleWindow::showMenu(QPoint globalPos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(text(Text::menuOptions, english_), this,
                    [this] { askComponent("Morvex.Opt"); });
    menu->addAction(text(Text::menuHelp, english_), this, [this] {
        imaging::ShHelpDlg(this, english_ ? "PmhelpE.hlp" : "PmhelpR.hlp", 0);
    });
    menu->addAction(text(Text::menuAbout, english_), this, &ConsoleWindow::showAbout);
    menu->addAction(text(Text::menuModemInfo, english_), this, [this] {
        protocol_->show();
        updateMask();
        // The modem is queried only when no session is active; the protocol window is shown either
        // way.
        if (!sessions_->sessionActive())
            sessions_->modemInformation();
    });
    menu->addAction(text(Text::menuExit, english_), this, &QWidget::close);
    lastMenu_ = menu;
    menu->popup(globalPos);
}

void ConsoleWindow::showAbout() {
    // The dialog is modeless and deleted on close, and its texts are plain so they show exactly as
    // written.
    auto* about = new QDialog(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setObjectName(QStringLiteral("frmAbout"));
    auto* layout = new QVBoxLayout(about);
    auto* name = new QLabel(QStringLiteral("<b>Pelmar</b>"), about);
    name->setTextFormat(Qt::RichText);
    auto* description = new QLabel(text(Text::aboutDescription, english_), about);
    description->setTextFormat(Qt::PlainText);
    auto* version = new QLabel(text(Text::aboutVersion, english_), about);
    version->setTextFormat(Qt::PlainText);
    auto* ok = new QPushButton(QStringLiteral("OK"), about);
    connect(ok, &QPushButton::clicked, about, &QDialog::accept);
    layout->addWidget(name);
    layout->addWidget(description);
    layout->addWidget(version);
    layout->addWidget(ok);
    about->show();
}

void ConsoleWindow::saveTrace() {
    std::string path = settings_.get(s::LFPath).string();
    if (chooseFile_(this, path, "txt", text(Text::saveTraceFilters, english_).toStdString(), 1) ==
        0)
        return;
    settings_.set(s::LFPath, fs::path(folderOf(path)));
    QByteArray bytes = protocol_->text().toUtf8();
    fs::path target(path);
    fs::path temporary = target;
    // The text goes to a sibling file first and is renamed over the target only after a successful
    // write, so a failed write leaves any earlier file in place.
    temporary += ".~new";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    out.close();
    std::error_code ec;
    if (!out)
        fs::remove(temporary, ec);
    else
        fs::rename(temporary, target, ec);
    // A failed write or rename shows error #25.
    if (!out || ec)
        showErrorNumber(25);
}

// ---- closing ----

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    // The question is asked only while answering is on, and No keeps the window open.
    if (answering_ && !askClose_(this, text(Text::closeQuestion, english_))) {
        event->ignore();
        return;
    }
    // A session still running is stopped and waited for (bounded) first.
    sessions_->stop();
    // The close polls every 20 ms for at most kCloseWait, blocking the UI thread meanwhile.
    auto deadline = std::chrono::steady_clock::now() + kCloseWait;
    while (sessions_->busy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QPoint at = pos();
    settings_.set(s::WinX, at.x());
    // Y is stored as the panel's top, which the constructor's move undoes.
    settings_.set(s::WinY, at.y() + kSheetRoom);
    settings_.set(s::RecPlayDirection, soundCard_ ? 1 : 0);
    settings_.set(s::SpeakerphoneOn, speakerphone_ ? 1 : 0);
    // The delivery server switch always starts off at the next run.
    settings_.set(s::ADServerOn, 0);
    // Only the console's own work files go: other programs' files in "TFD" stay.
    removeConsoleWorkFiles(settings_.installFolder());
    // The scheduler takes over automatic sending and answering; it needs the answering
    // period and "ARMOn" as they are.
    if (autoSend_ || answering_)
        runProgram("chronel", {});
    if (tray_)
        tray_->hide();
    event->accept();
}

}  // namespace pelmar::console
