#include "main/toolkit/theme.h"

#include <QApplication>
#include <QColor>
#include <QImageReader>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

#include "main/toolkit/image_file.h"

namespace theme {
namespace {

// Fusion, with masked entries showing "*" for every character.
class KarvelStyle : public QProxyStyle {
 public:
  KarvelStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

const char* kBaseStyle = R"(
QWidget { color: #DCE4EE; }
QLineEdit, QComboBox {
  background-color: #343638; border: 2px solid #565b5e; border-radius: 6px;
  padding: 2px 6px; min-height: 24px; selection-background-color: #1f6aa5;
}
QComboBox QAbstractItemView { background-color: #2b2b2b; selection-background-color: #1f6aa5; }
QPushButton {
  background-color: #1f6aa5; border: 2px solid transparent; background-clip: padding;
  border-radius: 6px; min-height: 28px; padding: 0 4px;
}
QPushButton:hover { background-color: #144870; }
QPushButton:disabled { background-color: #444444; color: #888888; }
QTabWidget::pane { border: none; }
QTabBar::tab {
  background: #2b2b2b; padding: 6px 16px; border-radius: 6px; margin: 2px;
  border: 2px solid transparent;
}
QTabBar::tab:selected { background: #1f6aa5; }
QLineEdit:focus, QComboBox:focus, QPushButton:focus,
QTabBar::tab:selected:focus { border-color: #8ecbff; }
)";

const char* kTableViewStyle = R"(
QTableView {
  background-color: #1e1e1e; color: white; border: 2px solid transparent; outline: 0;
}
QTableView:focus { border-color: #8ecbff; }
QTableView::item { border: none; padding: 0 3px; }
QTableView::item:focus { border-top: 2px solid #8ecbff; border-bottom: 2px solid #8ecbff; }
QTableView::item:selected { background-color: #1f6aa5; color: white; }
QHeaderView { background-color: #1e1e1e; }
QHeaderView::section { background-color: #2b2b2b; color: white; border: none; padding: 4px; }
)";

}  // namespace

void apply(QApplication& app) {
  // The look asks for Windows fonts; on other desktops use their metric-compatible twins.
  QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"});
  QFont::insertSubstitutions("Trebuchet MS", {"DejaVu Sans", "Liberation Sans"});
  app.setStyle(new KarvelStyle);
  QPalette p;
  p.setColor(QPalette::Window, QColor("#242424"));
  p.setColor(QPalette::WindowText, QColor("#DCE4EE"));
  p.setColor(QPalette::Base, QColor("#1e1e1e"));
  p.setColor(QPalette::AlternateBase, QColor("#2b2b2b"));
  p.setColor(QPalette::Text, QColor("#DCE4EE"));
  p.setColor(QPalette::Button, QColor(kAccent));
  p.setColor(QPalette::ButtonText, QColor("#DCE4EE"));
  p.setColor(QPalette::Highlight, QColor(kAccent));
  p.setColor(QPalette::HighlightedText, QColor("white"));
  p.setColor(QPalette::ToolTipBase, QColor("#2b2b2b"));
  p.setColor(QPalette::ToolTipText, QColor("#DCE4EE"));
  p.setColor(QPalette::PlaceholderText, QColor("#9ea3a8"));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor("#888888"));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#888888"));
  app.setPalette(p);
  app.setStyleSheet(kBaseStyle);
  QImageReader::setAllocationLimit(kImageAllocationLimitMb);
}

void apply_table_view_style() {
  if (!qApp->styleSheet().contains(kTableViewStyle))
    qApp->setStyleSheet(qApp->styleSheet() + kTableViewStyle);
}

QFont font(const QString& family, int pixel_size, bool bold) {
  QFont f(family);
  f.setPixelSize(pixel_size);
  f.setBold(bold);
  return f;
}

QFont arial(int pixel_size, bool bold) { return font("Arial", pixel_size, bold); }

QString darker(const QString& fill) { return QColor(fill).darker(125).name(); }

}  // namespace theme
