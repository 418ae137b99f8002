/*
 * Exposes a JournalRows set as a read-only Qt table. Each data request decodes only the cell it
 * asks for; new incoming records are drawn bold and sound records blue. setRows swaps in a whole
 * reload inside a model reset, while replaceRecord updates one row in place and signals only a
 * font change.
 */
#include "journal_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>

namespace pelmar::journal::ui {

JournalModel::JournalModel(Language language, QObject* parent)
    : QAbstractTableModel(parent), language_(language) {}

void JournalModel::setRows(JournalRows rows, char group) {
    // The reset covers both the rows and the group, since the group decides the column count.
    beginResetModel();
    rows_ = std::move(rows);
    group_ = group;
    endResetModel();
}

void JournalModel::replaceRecord(int row, std::string_view record) {
    if (row < 0 || row >= rowCount())
        return;
    rows_.replaceRecord(static_cast<std::uint32_t>(row), record);
    // Only the font role is signalled, because marking a record seen changes its bold face and not
    // its text.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::FontRole});
}

int JournalModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.count());
}

int JournalModel::columnCount(const QModelIndex& parent) const {
    // The send log ('2') gets an eighth column, row cell 7, headed "Recipient"; any other group
    // shows 7 columns.
    return parent.isValid() ? 0 : (group_ == '2' ? 8 : 7);
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::uint32_t>(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(rows_.cell(row, index.column()));
        case Qt::FontRole: {
            if (!rows_.isNew(row))
                return {};
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        case Qt::ForegroundRole:
            // Column 0's cell is the file name. A name ending in "wav", in any case, colours every
            // cell of the row, not just that one.
            if (rows_.cell(row, 0).size() >= 3 &&
                QString::fromStdString(rows_.cell(row, 0)).right(3).toLower() == "wav")
                return QBrush(QColor(0, 0, 192));
            return {};
        default:
            return {};
    }
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    // Horizontal header text is bold and left-aligned; vertical headers get no data at all.
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
        case 0:
            return language_("Document", "Документ");
        case 1:
            return language_("Date", "Дата");
        case 2:
            return language_("Time", "Время");
        case 3:
            return language_("Pages", "Страниц");
        case 4:
            return language_("Quality", "Качество");
        case 5:
            return language_("Status", "Статус");
        case 6:
            return language_("Fax number", "Номер факса");
        case 7:
            return language_("Recipient", "Получатель");
        default:
            return {};
    }
}

}  // namespace pelmar::journal::ui
