/*
 * Serves a CellTable to Qt's views as a flat, read-only table. Each change to the cells is wrapped
 * in the matching begin and end calls, so attached views and selections stay in step with the
 * rows. Batches arrive through append_table(), and for a reload take_for_reload() lends the table
 * out to be filled and appended again. The column count comes from the headings, so the cells must
 * always have that width.
 */
#include "main/toolkit/row_model.h"

#include <stdexcept>

RowModel::RowModel(QObject* parent) : QAbstractTableModel(parent) {}

void RowModel::set_headings(const QStringList& headings) {
  beginResetModel();
  // An equal column count lets the cell table keep its memory; otherwise a table of the new width
  // replaces it. The headings change within the same reset, so no view sees the two disagree.
  if (headings.size() == headings_.size())
    cells_.clear_keeping_memory();
  else
    cells_ = CellTable(static_cast<int>(headings.size()));
  headings_ = headings;
  endResetModel();
}

int RowModel::row_count() const { return static_cast<int>(cells_.row_count()); }

Value RowModel::value(int row, int column) const {
  if (row < 0 || row >= row_count() || column < 0 || column >= column_count())
    throw std::out_of_range("no such table cell");
  return cells_.value(static_cast<std::size_t>(row), column);
}

QString RowModel::display(int row, int column) const {
  const auto r = static_cast<std::size_t>(row);
  // Text cells are read straight from the table, without building a Value first.
  if (cells_.kind(r, column) == CellTable::Kind::Text) {
    const std::string_view text = cells_.text(r, column);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
  return QString::fromStdString(display_text(cells_.value(r, column)));
}

std::string RowModel::display_utf8(int row, int column) const {
  const auto r = static_cast<std::size_t>(row);
  if (cells_.kind(r, column) == CellTable::Kind::Text) return std::string(cells_.text(r, column));
  return display_text(cells_.value(r, column));
}

Row RowModel::row(int index) const { return cells_.row(static_cast<std::size_t>(index)); }

CellTable RowModel::take_for_reload() {
  beginResetModel();
  CellTable table = std::move(cells_);
  // The moved-from table is replaced by an empty one of the same width before the reset ends, when
  // views ask for the counts again.
  cells_ = CellTable(column_count());
  endResetModel();
  table.clear_keeping_memory();
  return table;
}

void RowModel::clear() {
  if (cells_.empty()) return;
  beginResetModel();
  cells_.clear();
  endResetModel();
}

void RowModel::append_table(CellTable&& table) {
  if (table.columns() != column_count())
    throw std::invalid_argument("rows do not match the table's columns");
  // An empty batch would give a last row before the first, which beginInsertRows() does not
  // accept.
  if (table.empty()) return;
  const int first = row_count();
  // Qt's ranges include the last row: 5 rows appended to 10 are announced as 10 to 14.
  const int last = first + static_cast<int>(table.row_count()) - 1;
  beginInsertRows({}, first, last);
  cells_.append(std::move(table));
  endInsertRows();
}

void RowModel::append_rows(const std::vector<Row>& rows) {
  CellTable table(column_count());
  table.reserve_rows(rows.size());
  for (const Row& r : rows) table.add_row(r);
  append_table(std::move(table));
}

void RowModel::remove_row(int index) { remove_rows(index, 1); }

void RowModel::remove_rows(int first, int count) {
  // A range outside the table is ignored here, whereas remove_rows_at() throws.
  if (first < 0 || count <= 0 || first + count > row_count()) return;
  beginRemoveRows({}, first, first + count - 1);
  cells_.erase_rows(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
  endRemoveRows();
}

void RowModel::remove_rows_at(const std::vector<int>& rows) {
  if (rows.empty()) return;
  // Checking the two ends covers all indices only because they are ascending.
  if (rows.front() < 0 || rows.back() >= row_count()) throw std::out_of_range("no such table row");
  // One contiguous block is one removal; scattered rows are one reset, never a removal per
  // row, which a listening screen reader would hear row by row.
  if (rows.back() - rows.front() + 1 == static_cast<int>(rows.size())) {
    // Rows 4, 5, 6 span 3 for 3 indices and land here; 4, 6 span 3 for 2 and are reset. Duplicates
    // would break the test: 4, 4, 6 would also remove row 5.
    remove_rows(rows.front(), static_cast<int>(rows.size()));
    return;
  }
  beginResetModel();
  cells_.erase_rows_at(std::vector<std::size_t>(rows.begin(), rows.end()));
  endResetModel();
}

int RowModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a flat table.
  return parent.isValid() ? 0 : row_count();
}

int RowModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count();
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return display(index.row(), index.column());
  if (role == Qt::TextAlignmentRole && centred_) return int(Qt::AlignCenter);
  // A cell read on its own is said with its column: "Category Dairy".
  if (role == Qt::AccessibleDescriptionRole && index.column() < headings_.size())
    return headings_.at(index.column());
  return {};
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= headings_.size()) return {};
  if (role == Qt::DisplayRole) return headings_.at(section);
  if (role == Qt::TextAlignmentRole && centred_) return int(Qt::AlignCenter);
  return {};
}
