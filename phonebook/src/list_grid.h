// The grid of a list: whole-row selection, the list's keys turned into signals, and typed
// characters collected into the search text.
#pragma once

#include <QTableView>
#include <vector>

namespace pelmar::phonebook::ui {

class ListGrid : public QTableView {
    Q_OBJECT
  public:
    explicit ListGrid(QWidget* parent = nullptr);
    // Puts the cursor on a row, selects it whole and makes it the top row.
    void showRow(int row);
    // Column widths in proportion to these shares of the grid's width, kept on resizing.
    void setColumnShares(std::vector<int> shares);
    // The rows from the cursor row to the other end of the selection, in order.
    std::pair<int, int> selectedRange() const;

  signals:
    void insertPressed();
    void editPressed();
    void deletePressed();
    void enterPressed();
    void escapePressed();
    void helpPressed();
    void backspacePressed();
    void typed(const QString& text);
    void clickedInside();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyShares();
    std::vector<int> shares_;
};

}  // namespace pelmar::phonebook::ui
