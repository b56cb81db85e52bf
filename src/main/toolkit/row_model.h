#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "database/cell_table.h"
#include "database/value.h"

// Rows of database values for a table view. Cells are kept compactly, row after row, and
// their text is made only when a visible cell is painted, so a million rows stay cheap.
class RowModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RowModel(QObject* parent = nullptr);

  void set_headings(const QStringList& headings);
  // Cells and headings centred; otherwise the toolkit's own alignment applies.
  void set_centred(bool centred) { centred_ = centred; }
  const QStringList& headings() const { return headings_; }
  int row_count() const;
  int column_count() const { return static_cast<int>(headings_.size()); }
  Value value(int row, int column) const;
  // The text a cell shows.
  QString display(int row, int column) const;
  std::string display_utf8(int row, int column) const;
  Row row(int index) const;

  void clear();
  // Empties the model and hands over its table, emptied but with its memory, to be loaded again
  // and appended back.
  CellTable take_for_reload();
  // One insertion for the whole batch; `table` must have column_count() columns.
  void append_table(CellTable&& table);
  void append_rows(const std::vector<Row>& rows);
  void remove_row(int index);
  void remove_rows(int first, int count);
  // Removes the rows at ascending, distinct indices in one model step.
  void remove_rows_at(const std::vector<int>& rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList headings_;
  CellTable cells_;
  bool centred_ = true;
};
