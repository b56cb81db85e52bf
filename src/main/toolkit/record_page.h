#pragma once

#include <QString>

class QFrame;
class QGridLayout;
class QVBoxLayout;
class TableView;

// The shape the inventory, customer and staff pages share: a transparent page with its title,
// then (placed by the page) an optional search row, a form frame whose entries and buttons stand
// in one grid row, and the table filling the rest.
class RecordPageLayout {
 public:
  // Makes `page` transparent under its object name and gives it its title.
  RecordPageLayout(QFrame* page, const QString& object_name, const QString& title);

  QVBoxLayout* layout() const { return layout_; }
  // The form frame ("form"), placed with 20 pixels of padding left and right and 10 above and
  // below; a bordered one has the frame border. Returns the frame; `grid` is its grid.
  QFrame* add_form(bool bordered, QGridLayout*& grid);
  // The table, filling the rest of the page with the same padding.
  void add_table(TableView* tree);

 private:
  QFrame* page_;
  QVBoxLayout* layout_;
};
