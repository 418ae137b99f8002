// The window's part in the automatic modes: what they show, play and light on the panel.
#include "automatic_driver.h"
#include "console_window.h"
#include "pelmar/component/factory.h"
#include "pelmar/console/automatic_texts.h"
#include "pelmar/console/delivery_moments.h"

namespace pelmar::console {

// Fills an AutomaticPanel with lambdas that capture this and moves it into a new AutomaticDriver
// held by automatic_, so the driver reaches the window only through these callbacks; replacing
// automatic_ destroys any driver made before.
void ConsoleWindow::startAutomaticModes() {
    AutomaticPanel panel;
    // The red flag is passed as both of setStatus's last two arguments, so a red status also gets
    // the second treatment.
    panel.status = [this](const QString& text, bool red) { setStatus(text, red, red); };
    panel.sound = [this](const QString& fileName) { play(fileName); };
    panel.showWindow = [this] {
        showNormal();
        raise();
        activateWindow();  // best effort: the desktop may keep the focus elsewhere
    };
    panel.trayMessage = [this](const QString& text) {
        if (tray_)
            tray_->showMessage(QStringLiteral("Pelmar"), text);
    };
    panel.sendingLamp = [this](bool on) {
        autoSend_ = on;
        update(panelRect());
    };
    panel.lampsOff = [this] {
        autoSend_ = answering_ = server_ = false;
        update(panelRect());
    };
    panel.answeringEnded = [this] {
        answering_ = false;
        update(panelRect());
    };
    panel.showNumber = [this](const QString& number) {
        // The number shown on the panel is cut to its first 79 characters.
        number_ = number.left(79);
        update(panelRect());
    };
    // Counts as in the tray when the window is hidden or minimized.
    panel.inTray = [this] { return !isVisible() || isMinimized(); };
    // Without a tray icon the window is minimized rather than hidden.
    panel.backToTray = [this] {
        if (tray_)
            hide();
        else
            showMinimized();
    };
    automatic_ = std::make_unique<AutomaticDriver>(settings_, *sessions_, *host_, std::move(panel));
    automatic_->start();
}

void ConsoleWindow::pressDeliveryServerKey() {
    // Installed when this build carries the server's component (its set-up window and cycle).
    bool installed =
        component::createComponent("Morvex.Server").missing == component::Missing::None;
    // Before startAutomaticModes has made a driver, answering counts as not armed.
    bool armed = automatic_ && automatic_->modes().answeringArmed();
    DeliveryKey result =
        console::pressDeliveryServerKey(settings_, installed, armed, processClock().localNow());
    // Read back from the settings after the key, so the server lamp follows whatever the key
    // stored.
    server_ = settings_.get(setting::ADServerOn) != 0;
    auto refuse = [this](AutomaticText why) {
        const std::string_view said = automaticText(why, english_);
        setStatus(QString::fromUtf8(said.data(), static_cast<qsizetype>(said.size())), true, false);
        play(QStringLiteral("Error.wav"));
    };
    // Started or stopped results need no message; only these three cases are reported.
    if (result == DeliveryKey::notInstalled)
        refuse(AutomaticText::deliveryNotInstalled);
    else if (result == DeliveryKey::needsAnswering)
        refuse(AutomaticText::deliveryNeedsAnswering);
    else if (result == DeliveryKey::notStored)
        showError(Text::errorInProgram);
    update();
}

}  // namespace pelmar::console
