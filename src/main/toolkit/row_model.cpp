#include "main/toolkit/row_model.h"

#include <stdexcept>

RowModel::RowModel(QObject* parent) : QAbstractTableModel(parent) {}

void RowModel::set_headings(const QStringList& headings) {
  beginResetModel();
  headings_ = headings;
  cells_.clear();
  endResetModel();
}

int RowModel::row_count() const {
  return headings_.isEmpty() ? 0 : static_cast<int>(cells_.size() / headings_.size());
}

const Value& RowModel::value(int row, int column) const {
  return cells_.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(column_count()) +
                   static_cast<std::size_t>(column));
}

Row RowModel::row(int index) const {
  const auto width = static_cast<std::size_t>(column_count());
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * width);
  return Row(first, first + static_cast<std::ptrdiff_t>(width));
}

void RowModel::clear() {
  if (cells_.empty()) return;
  beginResetModel();
  cells_.clear();
  cells_.shrink_to_fit();
  endResetModel();
}

void RowModel::append_cells(std::vector<Value>&& cells) {
  const auto width = static_cast<std::size_t>(column_count());
  if (width == 0 || cells.size() % width != 0)
    throw std::invalid_argument("rows do not match the table's columns");
  if (cells.empty()) return;
  const int first = row_count();
  const int last = first + static_cast<int>(cells.size() / width) - 1;
  beginInsertRows({}, first, last);
  if (cells_.empty()) {
    cells_ = std::move(cells);
  } else {
    cells_.insert(cells_.end(), std::make_move_iterator(cells.begin()),
                  std::make_move_iterator(cells.end()));
  }
  endInsertRows();
}

void RowModel::append_rows(const std::vector<Row>& rows) {
  std::vector<Value> cells;
  cells.reserve(rows.size() * static_cast<std::size_t>(column_count()));
  for (const Row& r : rows) {
    if (static_cast<int>(r.size()) != column_count())
      throw std::invalid_argument("row does not match the table's columns");
    cells.insert(cells.end(), r.begin(), r.end());
  }
  append_cells(std::move(cells));
}

void RowModel::remove_row(int index) { remove_rows(index, 1); }

void RowModel::remove_rows(int first, int count) {
  if (first < 0 || count <= 0 || first + count > row_count()) return;
  const auto width = static_cast<std::ptrdiff_t>(column_count());
  beginRemoveRows({}, first, first + count - 1);
  const auto begin = cells_.begin() + first * width;
  cells_.erase(begin, begin + count * width);
  endRemoveRows();
}

int RowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : row_count();
}

int RowModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count();
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return QString::fromStdString(display_text(value(index.row(), index.column())));
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= headings_.size()) return {};
  if (role == Qt::DisplayRole) return headings_.at(section);
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}
