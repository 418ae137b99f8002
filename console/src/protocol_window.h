// The protocol window beside the panel: the session trace, capped to its last lines, and a
// key that saves the whole text to a file.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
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
    // Adds lines (a batch of whole lines, each ending in a line feed).
    void addLines(const QString& lines);
    QString text() const { return text_->toPlainText(); }
    void setLanguage(bool english);

  signals:
    void saveAsked();

  private:
    QPlainTextEdit* text_;
    QPushButton* save_;
};

}  // namespace pelmar::console
