#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLineEdit;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;
class TableView;

// The shape the inventory, customer and staff pages share: a transparent page with its title,
// then (placed by the page) an optional search row, a form frame whose entries and buttons stand
// in one grid row, and the table filling the rest.
// Lets the row of entries and then buttons that `grid` holds in its first row fit `frame`'s
// width: where the frame is too narrow, the entries narrow (not below 60 for the first, 90
// for the others) and, if that is not enough, the buttons move to a second row in the same
// order, so the Tab order stays. At a width that holds the row nothing changes.
void fold_when_narrow(QFrame* frame, QGridLayout* grid);

class RecordPageLayout {
 public:
  // Makes `page` transparent under its object name and gives it its title.
  RecordPageLayout(QFrame* page, const QString& object_name, const QString& title);

  QVBoxLayout* layout() const { return layout_; }

  // The search row, placed with 20 pixels of padding left and right and 5 above and below: the
  // entry ("search_entry", `width` wide, `placeholder` as its prompt), Search ("search_btn")
  // and Reset ("reset_btn"), each after its gap in `gaps`, whose last follows Reset; then a
  // stretch, after which a page may add buttons of its own to `row`. Search runs `load`;
  // Reset empties the entry and then runs it.
  struct SearchRow {
    QLineEdit* entry;
    QHBoxLayout* row;
  };
  SearchRow add_search_row(const QString& placeholder, int width, const std::array<int, 4>& gaps,
                           std::function<void()> load);
  // The form frame ("form"), placed with 20 pixels of padding left and right and 10 above and
  // below; a bordered one has the frame border. Returns the frame; `grid` is its grid, whose
  // first row the page fills with its entries and then its buttons. Where the frame is too
  // narrow for that row, the entries narrow (not below 60 for the first, 90 for the others)
  // and, if that is not enough, the buttons move to a second row in the same order.
  QFrame* add_form(bool bordered, QGridLayout*& grid);
  // The table, filling the rest of the page with the same padding.
  void add_table(TableView* tree);

 private:
  QFrame* page_;
  QVBoxLayout* layout_;
};

// A record page's form bound to its table's columns: the read-only ID entry to the first, each
// other entry or combo box to its own. Selecting a row copies the texts the row shows into the
// form; clearing empties it (a combo box shows its prompt).
class RecordForm {
 public:
  RecordForm() = default;
  explicit RecordForm(QLineEdit* id) : id_(id) {}
  RecordForm& entry(QLineEdit* entry, int column);
  RecordForm& combo(QComboBox* combo, int column, const QString& prompt = {});

  // Copies the shown texts of the table's focused row and returns that row; none when no row
  // is focused. Each field shows the start of its text, where a long name or ID is recognised.
  std::optional<int> copy_focused_row(const TableView& tree) const;
  void clear() const;
  // Whether a record is in the form (its ID shown). A press that acts on none shows nothing,
  // so a screen reader hears `say_when_none` near `near`.
  bool holds_record(QWidget* near, const QString& say_when_none) const;

 private:
  struct Combo {
    QComboBox* box;
    int column;
    QString prompt;
  };
  QLineEdit* id_ = nullptr;
  std::vector<std::pair<QLineEdit*, int>> entries_;
  std::vector<Combo> combos_;
};
