#include "main/toolkit/table_view.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "main/toolkit/row_model.h"
#include "main/toolkit/widgets.h"

RowSelectionModel::RowSelectionModel(QAbstractItemModel* model, QObject* parent)
    : QItemSelectionModel(model, parent) {
  connect(this, &QItemSelectionModel::selectionChanged, this, [this] {
    if (moving_current_ > 0)
      pending_ = true;
    else
      emit selection_settled();
  });
}

void RowSelectionModel::setCurrentIndex(const QModelIndex& index,
                                        QItemSelectionModel::SelectionFlags command) {
  ++moving_current_;
  QItemSelectionModel::setCurrentIndex(index, command);
  --moving_current_;
  if (moving_current_ == 0 && std::exchange(pending_, false)) emit selection_settled();
}

TableView::TableView(QWidget* parent, const QStringList& headings, int column_width,
                     const QString& what)
    : QTableView(parent), model_(new RowModel(this)) {
  // A table keeps no layout item per row, so a million rows load and scroll at once.
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  horizontalHeader()->setHighlightSections(false);
  setTabKeyNavigation(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAccessibleName(what);
  setAccessibleDescription("Space or an arrow key selects a row.");
  model_->set_headings(headings);
  // Pages that give their columns a width also centre them; a table given none (the sales
  // reports) keeps the toolkit's own alignment.
  model_->set_centred(column_width > 0);
  setModel(model_);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setSectionsMovable(false);
  if (column_width > 0)
    for (int c = 0; c < headings.size(); ++c) horizontalHeader()->resizeSection(c, column_width);
  auto* selection = new RowSelectionModel(model_, this);
  QItemSelectionModel* default_selection = selectionModel();
  setSelectionModel(selection);
  delete default_selection;
  connect(selection, &RowSelectionModel::selection_settled, this,
          [this] { emit selection_changed(); });
}

void TableView::set_headings(const QStringList& headings) { model_->set_headings(headings); }
void TableView::clear() { model_->clear(); }
CellTable TableView::take_for_reload() { return model_->take_for_reload(); }
void TableView::append_rows(const std::vector<Row>& rows) { model_->append_rows(rows); }
void TableView::append_table(CellTable&& table) { model_->append_table(std::move(table)); }
int TableView::row_count() const { return model_->row_count(); }
void TableView::remove_row(int row) { model_->remove_row(row); }
void TableView::remove_rows(int first, int count) { model_->remove_rows(first, count); }
void TableView::remove_rows_at(const std::vector<int>& rows) { model_->remove_rows_at(rows); }

std::vector<Row> TableView::rows() const {
  std::vector<Row> out;
  out.reserve(static_cast<std::size_t>(row_count()));
  for (int r = 0; r < row_count(); ++r) out.push_back(model_->row(r));
  return out;
}

std::vector<Value> TableView::read_back(int row) const {
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(model_->column_count()));
  for (int c = 0; c < model_->column_count(); ++c)
    out.push_back(::read_back(model_->display_utf8(row, c)));
  return out;
}

QStringList TableView::display_texts(int row) const {
  QStringList out;
  for (int c = 0; c < model_->column_count(); ++c) out << model_->display(row, c);
  return out;
}

std::vector<std::vector<Value>> TableView::read_back_all() const {
  std::vector<std::vector<Value>> out;
  out.reserve(static_cast<std::size_t>(row_count()));
  for (int r = 0; r < row_count(); ++r) out.push_back(read_back(r));
  return out;
}

std::optional<int> TableView::focused_row() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return std::nullopt;
  return current.row();
}

std::optional<int> TableView::row_with_id(std::int64_t id) const {
  const auto id_at = [this](int row) -> std::optional<std::int64_t> {
    return integer_value(model_->value(row, 0));
  };
  int low = 0, high = row_count() - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const auto at = id_at(mid);
    if (!at) return std::nullopt;
    if (*at == id) return mid;
    if (*at < id)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return std::nullopt;
}

std::vector<int> TableView::selected_rows() const {
  // From the selection's ranges: selectedRows() tests every row against every range, which
  // grows with the square of a large selection.
  std::vector<int> out;
  const QItemSelection selection = selectionModel()->selection();
  for (const QItemSelectionRange& range : selection)
    for (int r = range.top(); r <= range.bottom(); ++r) out.push_back(r);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void TableView::focusInEvent(QFocusEvent* event) {
  if (event->reason() != Qt::MouseFocusReason && !currentIndex().isValid() && row_count() > 0)
    selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
  QTableView::focusInEvent(event);
  // The view itself is announced as focused after this handler; its current cell is then
  // announced in its place, so the row is heard, not only the table's name.
  // Reading a row does not select it, and the buttons act on the selected row only: whether
  // it is selected is said after it.
  if (QAccessible::isActive())
    QTimer::singleShot(0, this, [this] {
      if (!hasFocus() || !currentIndex().isValid()) return;
      QTableView::currentChanged(currentIndex(), {});
      announce(this, selectionModel()->isRowSelected(currentIndex().row())
                         ? QStringLiteral("Selected.")
                         : QStringLiteral("Not selected: Space selects this row."));
    });
}

bool TableView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
  // The room the delegate gives the text: the cell less the style's text margins and the
  // item padding of the theme (3 px each side).
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1 + 3;
  const QRect cell = visualRect(index);
  if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > cell.width() - 2 * margin)
    QToolTip::showText(help->globalPos(), text, viewport(), cell);
  else
    QToolTip::hideText();
  return true;
}
