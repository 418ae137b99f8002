/*
 * The model keeps no cells, only a row count and the column spans. Each cell is fetched from the
 * store by kind and row number and cut out of the record by its span's offset and width. reload
 * wraps the new count in a model reset so views query everything again. data turns a field into
 * UTF-8 for display, while cellBytes returns the raw field text for searching.
 */
#include "list_model.h"

#include <QBrush>
#include <QColor>

#include "pelmar/phonebook/entry_text.h"
#include "pelmar/records/record_bytes.h"

namespace pelmar::phonebook::ui {

ListModel::ListModel(records::RecordStore& store, int kind, std::vector<FieldSpan> columns,
                     QObject* parent)
    : QAbstractTableModel(parent), store_(store), kind_(kind), columns_(std::move(columns)) {}

void ListModel::setHeaders(QStringList headers) {
    headers_ = std::move(headers);
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void ListModel::reload(int redColumn) {
    beginResetModel();
    // The count is a snapshot. If the store's loaded set changes, the view does not see it until
    // reload is called again.
    rows_ = static_cast<int>(store_.loadedCount(kind_));
    redColumn_ = redColumn;
    endResetModel();
}

std::string ListModel::cellBytes(int row, int column) const {
    std::optional<std::string> record = store_.record(kind_, static_cast<std::uint32_t>(row));
    // A row the store does not have, or a column outside the spans, gives an empty string.
    if (!record || column < 0 || column >= columnCount())
        return {};
    return std::string(
        records::fieldText(*record, columns_[column].offset, columns_[column].width));
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    // Only the display role is served, so views use default colours and fonts for cells.
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    std::optional<std::string> record =
        store_.record(kind_, static_cast<std::uint32_t>(index.row()));
    if (!record)
        return {};
    const FieldSpan& span = columns_[index.column()];
    return QString::fromStdString(fieldAsUtf8(*record, span.offset, span.width));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section < headers_.size() ? headers_[section] : QString();
    // Only the header of the red column is drawn red. A redColumn that matches no section leaves
    // every header black.
    if (role == Qt::ForegroundRole)
        return QBrush(section == redColumn_ ? QColor(Qt::red) : QColor(Qt::black));
    return {};
}

}  // namespace pelmar::phonebook::ui
