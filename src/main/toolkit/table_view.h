#pragma once

#include <QItemSelectionModel>
#include <QTableView>
#include <optional>
#include <vector>

#include "database/cell_table.h"
#include "database/value.h"

class RowModel;

// Reports a selection change once the focused row has moved with it: a keyboard move selects
// before it moves the focus, and the page reads the focused row. A focus move that leaves the
// selection as it was reports nothing.
class RowSelectionModel : public QItemSelectionModel {
  Q_OBJECT

 public:
  RowSelectionModel(QAbstractItemModel* model, QObject* parent);
  void setCurrentIndex(const QModelIndex& index,
                       QItemSelectionModel::SelectionFlags command) override;

 signals:
  void selection_settled();

 private:
  int moving_current_ = 0;
  bool pending_ = false;
};

// A flat multi-column list of database values: no tree column, extended selection,
// uniform rows. Cells show their display text; read_back() gives each cell's text back as an
// integer when it is a whole number as typed, as text otherwise.
class TableView : public QTableView {
  Q_OBJECT

 public:
  // `what` names what the view lists, for screen readers.
  TableView(QWidget* parent, const QStringList& headings, int column_width, const QString& what);

  void set_headings(const QStringList& headings);
  void clear();
  // Empties the view and hands over its table to be loaded again (see RowModel).
  CellTable take_for_reload();
  void append_rows(const std::vector<Row>& rows);
  void append_table(CellTable&& table);
  // Every row's displayed values, as stored.
  std::vector<Row> rows() const;
  int row_count() const;
  std::vector<Value> read_back(int row) const;
  // The texts a row shows, cell by cell, as a form copies them.
  QStringList display_texts(int row) const;
  std::vector<std::vector<Value>> read_back_all() const;
  std::optional<int> focused_row() const;
  // The row whose first column holds `id`, in a listing ordered by it (every listing with IDs).
  std::optional<int> row_with_id(std::int64_t id) const;
  std::vector<int> selected_rows() const;
  void remove_row(int row);
  void remove_rows(int first, int count);
  // Removes the rows at ascending, distinct indices in one step.
  void remove_rows_at(const std::vector<int>& rows);
  RowModel* row_model() const { return model_; }

 protected:
  // A cell too narrow for its text shows the whole text as its tooltip.
  bool viewportEvent(QEvent* event) override;
  // Entered from the keyboard with no current row, the first row becomes current (nothing is
  // selected) and a screen reader hears it; the first Down then goes to the second.
  void focusInEvent(QFocusEvent* event) override;

 signals:
  void selection_changed();

 private:
  RowModel* model_;
};
