// The window's part in the automatic modes: what they show, play and light on the panel.
#include "automatic_driver.h"
#include "console_window.h"

namespace pelmar::console {

void ConsoleWindow::startAutomaticModes() {
    AutomaticPanel panel;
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
        number_ = number.left(79);
        update(panelRect());
    };
    automatic_ = std::make_unique<AutomaticDriver>(settings_, *sessions_, *host_, std::move(panel));
    automatic_->start();
}

}  // namespace pelmar::console
