#include "main/toolkit/record_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

#include "main/toolkit/builders.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"

RecordPageLayout::RecordPageLayout(QFrame* page, const QString& object_name, const QString& title)
    : page_(page), layout_(new QVBoxLayout(page)) {
  page->setObjectName(object_name);
  page->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(object_name));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  theme::add_page_title(layout_, page, title);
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
  theme::add_padded(layout_, form, 20, 10);
  return form;
}

void RecordPageLayout::add_table(TableView* tree) { theme::add_padded(layout_, tree, 20, 10, 1); }
