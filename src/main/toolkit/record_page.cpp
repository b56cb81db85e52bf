/*
 * Builds the parts of a record page and moves texts from its table into its form. RecordPageLayout
 * stacks title, search row, form and table in one vertical layout, in the order the page adds
 * them. Its form frame gets a FormFolder, which listens to the frame's resize and show events,
 * measures the grid's first row once, and then narrows the entries or moves the buttons to a
 * second row. RecordForm keeps pointers to the page's fields with their column numbers; the ID
 * field's text alone tells whether a record is held.
 */
#include "main/toolkit/record_page.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "main/toolkit/builders.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"

namespace {

// Fits a form's one row of entries and buttons into the frame's width (see add_form).
class FormFolder : public QObject {
 public:
  FormFolder(QFrame* form, QGridLayout* grid) : QObject(form), form_(form), grid_(grid) {
    form->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    // Changing widths or moving buttons can resize the form while fit() still runs; fitting_
    // ignores that nested event instead of starting over.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && !fitting_) {
      fitting_ = true;
      fit();
      fitting_ = false;
    }
    return false;
  }

 private:
  struct Cell {
    QLayout* layout;
    QWidget* widget;
    int column;
    int part;   // the width the page gave it
    int floor;  // the narrowest it may become
    bool fixed;
    int margins;
  };

  // Runs at the first fit rather than in the constructor, because add_form() attaches the folder
  // while the grid is still empty. Only cells that are a layout around exactly one widget are
  // measured; others are skipped and take no part in the sums.
  void capture() {
    for (int column = 0; column < grid_->columnCount(); ++column) {
      QLayoutItem* item = grid_->itemAtPosition(0, column);
      if (!item || !item->layout() || item->layout()->count() != 1) continue;
      QWidget* w = item->layout()->itemAt(0)->widget();
      if (!w) continue;
      const bool fixed = w->minimumWidth() == w->maximumWidth();
      const int part = std::max(w->minimumWidth(), w->minimumSizeHint().width());
      const bool button = qobject_cast<QPushButton*>(w) != nullptr;
      const bool entry = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
      const QMargins m = item->layout()->contentsMargins();
      // The floor starts equal to the part, so labels and buttons never narrow. An entry outside
      // column 0 that is 150 wide gets a floor of 90, while one of 70 keeps 70.
      Cell cell{item->layout(), w, column, part, part, fixed, m.left() + m.right()};
      // Entries narrow; a label keeps its text's width.
      if (entry) cell.floor = std::min(part, column == 0 ? 60 : 90);
      (button ? buttons_ : entries_).push_back(cell);
    }
    for (const Cell& c : entries_) {
      entries_part_ += c.part + c.margins;
      entries_floor_ += c.floor + c.margins;
    }
    for (const Cell& c : buttons_) buttons_width_ += c.part + c.margins;
    // The frame may be as narrow as the folded form: the layout no longer holds it wider.
    form_->setMinimumWidth(std::max(entries_floor_, buttons_width_));
    // Measured once only: fit() changes the very widths read above, and a second pass would take
    // narrowed entries for the page's own sizes.
    captured_ = true;
  }

  void fit() {
    if (!captured_) capture();
    if (entries_.empty() || buttons_.empty()) return;
    const int room = form_->width();
    // With entries of 500 that can shrink to 300 and buttons of 200, a room of 600 keeps one row
    // and takes 100 off the entries; a room of 450 is under 500, so the buttons move down and the
    // entries lose only 50.
    const bool fold = room < entries_floor_ + buttons_width_;
    set_folded(fold);
    const int entries_room = fold ? room : room - buttons_width_;
    narrow_by(std::max(0, entries_part_ - entries_room));
  }

  // Takes `excess` pixels off the entries, each in proportion to how far it may narrow.
  void narrow_by(int excess) {
    int slack = 0;
    for (const Cell& c : entries_) slack += c.part - c.floor;
    for (const Cell& c : entries_) {
      int width = c.part;
      // Shares are rounded up so that together they cover the excess, and capped so no entry
      // passes its floor. For 51 pixels over slacks of 60 and 40, the entries give up 31 and 21.
      if (excess > 0 && slack > 0)
        width -= std::min(c.part - c.floor, (excess * (c.part - c.floor) + slack - 1) / slack);
      if (c.floor == c.part) continue;
      // A fixed entry needs its minimum and maximum moved together; the others get only a new
      // minimum and may still stretch.
      if (c.fixed)
        c.widget->setFixedWidth(width);
      else
        c.widget->setMinimumWidth(width);
    }
  }

  void set_folded(bool fold) {
    if (fold == folded_) return;
    folded_ = fold;
    // Made at the first fold and kept for later ones, so a form that never gets too narrow has no
    // second row.
    if (!second_row_) {
      second_row_ = new QHBoxLayout;
      second_row_->setContentsMargins(0, 0, 0, 0);
      second_row_->setSpacing(0);
      grid_->addLayout(second_row_, 1, 0, 1, grid_->columnCount());
    }
    for (const Cell& c : buttons_) {
      if (fold) {
        // Removing only detaches the cell's layout and does not delete it. It must leave one
        // parent before the other can take it.
        grid_->removeItem(c.layout);
        second_row_->addLayout(c.layout);
      } else {
        second_row_->removeItem(c.layout);
        grid_->addLayout(c.layout, 0, c.column);
      }
    }
    // The stretch keeps the folded buttons to the left. On unfolding, the loop has already taken
    // the buttons out, so item 0 is the stretch; takeAt() gives up its ownership, hence the
    // delete. Left in place, it would stand before the buttons at the next fold.
    if (fold)
      second_row_->addStretch(1);
    else if (QLayoutItem* stretch = second_row_->takeAt(0))
      delete stretch;
  }

  QFrame* form_;
  QGridLayout* grid_;
  QHBoxLayout* second_row_ = nullptr;
  std::vector<Cell> entries_, buttons_;
  // One row's widths, summed once: the entries as the page gave them and at their narrowest,
  // and the buttons.
  int entries_part_ = 0, entries_floor_ = 0, buttons_width_ = 0;
  bool captured_ = false;
  bool folded_ = false;
  bool fitting_ = false;
};

}  // namespace

// The folder is a child of the frame, which deletes it.
void fold_when_narrow(QFrame* frame, QGridLayout* grid) { new FormFolder(frame, grid); }

RecordPageLayout::RecordPageLayout(QFrame* page, const QString& object_name, const QString& title)
    : page_(page), layout_(new QVBoxLayout(page)) {
  page->setObjectName(object_name);
  // The "#name" selector limits the rule to the page itself; a bare declaration would cascade to
  // its child widgets.
  page->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(object_name));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  theme::add_page_title(layout_, page, title);
}

RecordPageLayout::SearchRow RecordPageLayout::add_search_row(const QString& placeholder, int width,
                                                             const std::array<int, 4>& gaps,
                                                             std::function<void()> load) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(20, 5, 20, 5);
  row->setSpacing(0);
  auto* entry = theme::named(theme::entry(page_, placeholder, width), "search_entry");
  auto* search = theme::named(theme::button(page_, "Search", 80), "search_btn");
  auto* reset = theme::named(theme::button(page_, "Reset", 80, theme::kResetColour), "reset_btn");
  row->addSpacing(gaps[0]);
  row->addWidget(entry);
  row->addSpacing(gaps[1]);
  row->addWidget(search);
  row->addSpacing(gaps[2]);
  row->addWidget(reset);
  row->addSpacing(gaps[3]);
  row->addStretch(1);
  layout_->addLayout(row);
  // Each button keeps its own copy of `load`, and page_ as context ends the connection with the
  // page.
  QObject::connect(search, &QPushButton::clicked, page_, guarded("load_data", load));
  QObject::connect(reset, &QPushButton::clicked, page_, guarded("reset_search", [entry, load] {
                     entry->clear();
                     load();
                   }));
  return {entry, row};
}

QFrame* RecordPageLayout::add_form(bool bordered, QGridLayout*& grid) {
  auto* form = theme::named(new QFrame(page_), "form");
  form->setStyleSheet(
      bordered ? QStringLiteral("#form { background-color: %1; border: 1px solid %2; }")
                     .arg(theme::kFormFrame, theme::kFrameBorder)
               : QStringLiteral("#form { background-color: %1; }").arg(theme::kFormFrame));
  grid = new QGridLayout(form);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  fold_when_narrow(form, grid);
  theme::add_padded(layout_, form, 20, 10);
  return form;
}

void RecordPageLayout::add_table(TableView* tree) { theme::add_padded(layout_, tree, 20, 10, 1); }

RecordForm& RecordForm::entry(QLineEdit* entry, int column) {
  entries_.emplace_back(entry, column);
  return *this;
}

RecordForm& RecordForm::combo(QComboBox* box, int column, const QString& prompt) {
  combos_.push_back({box, column, prompt});
  return *this;
}

namespace {
// A box that is not editable changes only if one of its items has this text, and has no line edit
// to scroll.
void show_in_combo(QComboBox* box, const QString& text) {
  box->setCurrentText(text);
  if (box->lineEdit()) box->lineEdit()->setCursorPosition(0);
}
}  // namespace

std::optional<int> RecordForm::copy_focused_row(const TableView& tree) const {
  const auto row = tree.focused_row();
  if (!row) return std::nullopt;
  // Every column bound by entry() or combo() must exist in the table, since at() requires a valid
  // index.
  const QStringList shown = tree.display_texts(*row);
  set_read_only_text(id_, shown.at(0));
  id_->setCursorPosition(0);
  for (const auto& [entry, column] : entries_) {
    entry->setText(shown.at(column));
    // setText() leaves the cursor at the end, which would show a long text's tail.
    entry->setCursorPosition(0);
  }
  for (const Combo& c : combos_) show_in_combo(c.box, shown.at(c.column));
  return row;
}

void RecordForm::clear() const {
  set_read_only_text(id_, {});
  for (const auto& [entry, column] : entries_) entry->clear();
  for (const Combo& c : combos_) show_in_combo(c.box, c.prompt);
}

bool RecordForm::holds_record(QWidget* near, const QString& say_when_none) const {
  if (!id_->text().isEmpty()) return true;
  announce(near, say_when_none);
  return false;
}
