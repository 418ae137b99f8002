// The rows of a loaded list as a table: each cell is read from the record store's loaded set
// when the view asks for it, so the view holds no copy of the rows.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "pelmar/phonebook/phone_entry.h"
#include "pelmar/records/record_store.h"

namespace pelmar::phonebook::ui {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    ListModel(records::RecordStore& store, int kind, std::vector<FieldSpan> columns,
              QObject* parent = nullptr);

    void setKind(int kind) { kind_ = kind; }
    void setHeaders(QStringList headers);
    // Shows the store's loaded set afresh, with the header of `redColumn` red.
    void reload(int redColumn);
    // The Windows-1251 text of a cell, for searching.
    std::string cellBytes(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    records::RecordStore& store_;
    int kind_;
    std::vector<FieldSpan> columns_;
    QStringList headers_;
    int rows_ = 0;
    int redColumn_ = 0;
};

}  // namespace pelmar::phonebook::ui
