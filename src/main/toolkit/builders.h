#pragma once

#include <QFont>
#include <QString>
#include <initializer_list>

#include "main/toolkit/theme.h"

class QBoxLayout;
class QGridLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The widgets every page is built from, in the theme's look.
namespace theme {

// An entry (see Entry) whose accessible name is its placeholder. `width` 0 keeps the default width.
QLineEdit* entry(QWidget* parent, const QString& placeholder, int width = 0);
// A button in the theme's look, or in `fill` with a darker hover when given.
QPushButton* button(QWidget* parent, const QString& text, int width = 0, const QString& fill = {},
                    const QString& hover = {});
// A plain-text label: what it shows is never read as markup.
QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QString& colour = {});
// Colours a button's fill, hover and disabled state.
void set_button_colours(QPushButton* button, const QString& fill, const QString& hover = {},
                        const QString& disabled_fill = kDisabledFill,
                        const QString& disabled_text = kDisabledText);
// Sets an entry's background, keeping the rest of its look.
void set_entry_background(QLineEdit* entry, const QString& colour);
// Gives a widget the object name that tests and screen-reader tools look it up by.
template <class W>
W* named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// Places each widget in the next column of row 0 of a form grid, with its horizontal margin;
// the first also with `first_vertical` above and below, which sets the row's height.
struct FormCell {
  QWidget* widget;
  int horizontal;
};
void form_row(QGridLayout* grid, std::initializer_list<FormCell> cells, int first_vertical = 0);
// Adds `w` to `page` with padding around it, as the pages place their form and table.
void add_padded(QBoxLayout* page, QWidget* w, int horizontal, int vertical, int stretch = 0);
// The page title in the common style: "Arial" 22 bold with 10 pixels above and below.
void add_page_title(QVBoxLayout* page, QWidget* parent, const QString& text);

}  // namespace theme
