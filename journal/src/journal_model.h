// The list of one log over its rows: cells are decoded only when the view asks for them, so a
// log of many thousands of records shows at once.
#pragma once

#include <QAbstractTableModel>

#include "pelmar/journal/journal_rows.h"
#include "ui_text.h"

namespace pelmar::journal::ui {

class JournalModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    JournalModel(Language language, QObject* parent = nullptr);

    // Takes freshly loaded rows of a group ('1' receive log: 7 columns, '2' send log: 8).
    void setRows(JournalRows rows, char group);
    const JournalRows& rows() const { return rows_; }
    char group() const { return group_; }
    // The row's record now holds these bytes (marked seen: it loses its bold face).
    void replaceRecord(int row, std::string_view record);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    Language language_;
    JournalRows rows_;
    char group_ = '1';
};

}  // namespace pelmar::journal::ui
