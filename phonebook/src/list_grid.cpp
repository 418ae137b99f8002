/*
 * The table view does no editing and selects whole rows only. Its list keys become signals, and
 * printable key presses become typed text for the owner's search. Column widths follow integer
 * shares of the viewport width, and resizeEvent re-applies them. selectedRange reports the
 * selection together with the cursor row.
 */
#include "list_grid.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace pelmar::phonebook::ui {

ListGrid::ListGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(SelectRows);
    setSelectionMode(ContiguousSelection);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Rows have a fixed height of the font's line height plus 4 pixels, so resizing does not
    // change how many rows fit.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    setWordWrap(false);
}

void ListGrid::showRow(int row) {
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    QModelIndex index = model()->index(row, 0);
    setCurrentIndex(index);
    selectRow(row);
    scrollTo(index, PositionAtTop);
}

// Both ends start at the cursor row, and each selected row widens them. For example, cursor 5 with
// rows 3 to 7 selected gives {3, 7}. With no cursor and no selection the result is {-1, -1}.
std::pair<int, int> ListGrid::selectedRange() const {
    int cursor = currentIndex().isValid() ? currentIndex().row() : -1;
    int low = cursor, high = cursor;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        low = std::min(low < 0 ? index.row() : low, index.row());
        high = std::max(high, index.row());
    }
    return {low, high};
}

void ListGrid::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Insert:
            emit insertPressed();
            return;
        case Qt::Key_F2:
            emit editPressed();
            return;
        case Qt::Key_Delete:
            emit deletePressed();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit enterPressed();
            return;
        case Qt::Key_Escape:
            emit escapePressed();
            return;
        case Qt::Key_F1:
            emit helpPressed();
            return;
        case Qt::Key_Backspace:
            emit backspacePressed();
            return;
        default:
            break;
    }
    QString text = event->text();
    // Characters from code 32 up without Ctrl go to the search. Control characters and Ctrl
    // combinations fall through to the table view's own handling, such as arrow navigation.
    if (!text.isEmpty() && text[0].unicode() >= 32 && !(event->modifiers() & Qt::ControlModifier)) {
        emit typed(text);
        return;
    }
    QTableView::keyPressEvent(event);
}

void ListGrid::setColumnShares(std::vector<int> shares) {
    shares_ = std::move(shares);
    applyShares();
}

void ListGrid::applyShares() {
    int total = 0;
    for (int share : shares_)
        total += share;
    // With no shares, or shares that sum to zero, the current column widths are left alone.
    if (total == 0)
        return;
    int width = viewport()->width();
    for (std::size_t c = 0; c < shares_.size(); ++c)
        setColumnWidth(static_cast<int>(c), width * shares_[c] / total);
}

void ListGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The base handler runs first so viewport()->width() already reflects the new size.
    applyShares();
}

void ListGrid::mousePressEvent(QMouseEvent* event) {
    // Emitted before the base handling, so the owner resets its state before the click moves the
    // cursor.
    emit clickedInside();
    QTableView::mousePressEvent(event);
}

}  // namespace pelmar::phonebook::ui
