// A console window over a private installation for tests: its own data and configuration
// folders, offscreen Qt, silent sounds, and a file chooser the test answers.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console_window.h"
#include "pelmar/platform/settings.h"
#include "pelmar/testing/scoped_env.h"
#include "pelmar/testing/temp_folder.h"

// Readable failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pelmar::console::testing {

// The process's one QApplication, made on first use.
QApplication& application();

class ConsoleFixture : public ::testing::Test {
  protected:
    ConsoleFixture();
    ~ConsoleFixture() override;

    std::filesystem::path home() const { return folder_.path() / "home"; }
    std::filesystem::path config() const { return folder_.path() / "config"; }
    std::filesystem::path path(const std::string& name) const { return folder_.path() / name; }
    Settings settings() const;
    // English (true) or Russian for the next window or reload.
    void setLanguage(bool english) const;
    // The modem's port for the engine: the device behind COM1.
    void setModemPort(const std::filesystem::path& device) const;

    ConsoleWindow& window();
    // Opens the window (after the settings are written).
    ConsoleWindow& openWindow();
    void click(Key key);
    void clickAt(QPoint windowPos, Qt::MouseButton button = Qt::LeftButton);
    // Processes events until the condition holds or the time is up.
    bool waitFor(const std::function<bool()>& condition, int milliseconds);

    // What the next file dialogs answer: a path and a result (0 cancel, 1 chosen, 2 chosen
    // with the delete-old-file box).
    struct Answer {
        std::string path;
        int result = 1;
    };
    std::vector<Answer> answers;
    std::vector<int> dialogModes;  // the modes the console asked for

    // Writes a document of `pages` pages (each with a mark at row 100 + 40 × page).
    std::filesystem::path makePmx(const std::string& name, int pages) const;

  private:
    pelmar::testing::TempFolder folder_;
    std::vector<std::unique_ptr<pelmar::testing::ScopedEnv>> env_;
    std::unique_ptr<ConsoleWindow> window_;
};

}  // namespace pelmar::console::testing
