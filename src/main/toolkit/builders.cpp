#include "main/toolkit/builders.h"

#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "main/toolkit/widgets.h"

namespace theme {

QLineEdit* entry(QWidget* parent, const QString& placeholder, int width) {
  auto* e = new Entry(parent);
  e->setPlaceholderText(placeholder);
  e->setAccessibleName(placeholder);
  if (width > 0)
    e->setFixedWidth(width);
  else
    e->setMinimumWidth(kEntryMinimumWidth);  // on a small screen the page scrolls instead
  return e;
}

void set_button_colours(QPushButton* b, const QString& fill, const QString& hover,
                        const QString& disabled_fill, const QString& disabled_text) {
  b->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; }"
                     "QPushButton:hover { background-color: %2; }"
                     "QPushButton:disabled { background-color: %3; color: %4; }")
          .arg(fill, hover.isEmpty() ? darker(fill) : hover, disabled_fill, disabled_text));
}

QPushButton* button(QWidget* parent, const QString& text, int width, const QString& fill,
                    const QString& hover) {
  auto* b = new QPushButton(text, parent);
  b->setAccessibleName(text);
  if (width > 0) b->setFixedWidth(width);
  if (!fill.isEmpty()) set_button_colours(b, fill, hover);
  return b;
}

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QString& colour) {
  auto* l = new QLabel(parent);
  // Labels show data (names, paths, failures) as typed: never as markup. Their accessible
  // name is left to follow the text, so a changing figure is announced as it now reads.
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  l->setFont(font);
  if (!colour.isEmpty()) l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
  return l;
}

void set_entry_background(QLineEdit* e, const QString& colour) {
  e->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }").arg(colour));
}

void form_row(QGridLayout* grid, std::initializer_list<FormCell> cells, int first_vertical) {
  int column = 0;
  for (const FormCell& c : cells) {
    const int vertical = column == 0 ? first_vertical : 0;
    auto* cell = new QHBoxLayout;
    cell->setContentsMargins(c.horizontal, vertical, c.horizontal, vertical);
    cell->addWidget(c.widget);
    grid->addLayout(cell, 0, column++);
  }
}

void add_padded(QBoxLayout* page, QWidget* w, int horizontal, int vertical, int stretch) {
  auto* holder = new QHBoxLayout;
  holder->setContentsMargins(horizontal, vertical, horizontal, vertical);
  holder->addWidget(w);
  page->addLayout(holder, stretch);
}

void add_page_title(QVBoxLayout* page, QWidget* parent, const QString& text) {
  // The page is a panel named by its title, the name said when the page is opened.
  if (parent->accessibleName().isEmpty()) parent->setAccessibleName(text);
  page->addSpacing(10);
  page->addWidget(label(parent, text, arial(22, true)), 0, Qt::AlignHCenter);
  page->addSpacing(10);
}
}  // namespace theme
