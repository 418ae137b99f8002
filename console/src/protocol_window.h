// The protocol window beside the panel: the session trace, capped to its last lines, and a
// key that saves the whole text to a file.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace pelmar::console {

class ProtocolWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 170;
    static constexpr int kHeight = 302;
    // Older lines go once this many are shown, so a long session never grows memory.
    static constexpr int kLineCap = 5000;

    explicit ProtocolWindow(QWidget* parent);
    // Adds lines (a batch of whole lines, each ending in a line feed). They are shown a slice
    // per turn of the event loop, so a burst never holds the window; lines that would scroll
    // past the cap before they are shown are dropped at once.
    void addLines(const QString& lines);
    // The whole trace, lines not yet shown included.
    QString text() const;
    static constexpr int kLinesPerTurn = 400;
    void setLanguage(bool english);

  signals:
    void saveAsked();

  private:
    void showSlice();
    QPlainTextEdit* text_;
    QStringList pending_;
    bool sliceQueued_ = false;
    QPushButton* save_;
};

}  // namespace pelmar::console
