/*
 * Gives the application its dark look from the colour constants, through a Fusion-based style, a
 * palette and two style sheets whose @names are replaced by colours. apply() sets a whole new
 * application sheet, so it has to run before apply_table_view_style(), which appends to the sheet
 * in force. The font and colour helpers at the end keep no state.
 */
#include "main/toolkit/theme.h"

#include <QApplication>
#include <QColor>
#include <QImageReader>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <utility>

#include "main/toolkit/image_file.h"

namespace theme {
namespace {

// Fusion, with masked entries showing "*" for every character.
class KarvelStyle : public QProxyStyle {
 public:
  // The proxy takes ownership of the Fusion style created here.
  KarvelStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // The hint is a character code. masked() in widgets.cpp asks for the same hint, so a screen
    // reader gets the character the entry shows.
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// Style sheets name the theme's colours as @name; filled in once, from the constants.
QString with_colours(const char* sheet) {
  // A name that begins with another must come before it. With "@entry" first, "@entry_border"
  // would turn into "#343638_border" and the border rule would break.
  static const std::pair<const char*, const char*> kColours[] = {{"@text", kText},
                                                                 {"@bright", kBrightText},
                                                                 {"@entry_border", kEntryBorder},
                                                                 {"@entry", kEntryBackground},
                                                                 {"@accent_hover", kAccentHover},
                                                                 {"@accent", kAccent},
                                                                 {"@raised", kRaised},
                                                                 {"@disabled_fill", kDisabledFill},
                                                                 {"@disabled_text", kDisabledText},
                                                                 {"@focus", kFocusRing},
                                                                 {"@table", kTableBackground}};
  QString out = QString::fromLatin1(sheet);
  // Each pass replaces every occurrence of one name; a name missing from the table stays in the
  // sheet as written.
  for (const auto& [name, colour] : kColours)
    out.replace(QLatin1String(name), QLatin1String(colour));
  return out;
}

// The transparent 2px borders keep room for the focus ring, so gaining focus changes only a colour
// and nothing shifts.
const char* kBaseStyle = R"(
QWidget { color: @text; }
QLineEdit, QComboBox {
  background-color: @entry; border: 2px solid @entry_border; border-radius: 6px;
  padding: 2px 6px; min-height: 24px; selection-background-color: @accent;
}
QComboBox QAbstractItemView { background-color: @raised; selection-background-color: @accent; }
QPushButton {
  background-color: @accent; border: 2px solid transparent; background-clip: padding;
  border-radius: 6px; min-height: 28px; padding: 0 4px;
}
QPushButton:hover { background-color: @accent_hover; }
QPushButton:disabled { background-color: @disabled_fill; color: @disabled_text; }
QTabWidget::pane { border: none; }
QTabBar::tab {
  background: @raised; padding: 6px 16px; border-radius: 6px; margin: 2px;
  border: 2px solid transparent;
}
QTabBar::tab:selected { background: @accent; }
QLineEdit:focus, QComboBox:focus, QPushButton:focus,
QTabBar::tab:selected:focus { border-color: @focus; }
)";

// With the outline off, the focused cell is marked by lines above and below it, which still show
// when it is also selected.
const char* kTableViewStyle = R"(
QTableView {
  background-color: @table; color: @bright; border: 2px solid transparent; outline: 0;
}
QTableView:focus { border-color: @focus; }
QTableView::item { border: none; padding: 0 3px; }
QTableView::item:focus { border-top: 2px solid @focus; border-bottom: 2px solid @focus; }
QTableView::item:selected { background-color: @accent; color: @bright; }
QHeaderView { background-color: @table; }
QHeaderView::section { background-color: @raised; color: @bright; border: none; padding: 4px; }
)";

}  // namespace

void apply(QApplication& app) {
  // The look asks for Windows fonts; on other desktops use their metric-compatible twins.
  QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"});
  QFont::insertSubstitutions("Trebuchet MS", {"DejaVu Sans", "Liberation Sans"});
  // The application takes ownership of the style.
  app.setStyle(new KarvelStyle);
  QPalette p;
  p.setColor(QPalette::Window, QColor(kWindowBackground));
  p.setColor(QPalette::WindowText, QColor(kText));
  p.setColor(QPalette::Base, QColor(kTableBackground));
  p.setColor(QPalette::AlternateBase, QColor(kRaised));
  p.setColor(QPalette::Text, QColor(kText));
  p.setColor(QPalette::Button, QColor(kAccent));
  p.setColor(QPalette::ButtonText, QColor(kText));
  p.setColor(QPalette::Highlight, QColor(kAccent));
  p.setColor(QPalette::HighlightedText, QColor(kBrightText));
  p.setColor(QPalette::ToolTipBase, QColor(kRaised));
  p.setColor(QPalette::ToolTipText, QColor(kText));
  p.setColor(QPalette::PlaceholderText, QColor(kPlaceholderText));
  // setColor without a group writes every group, Disabled included, so these two lines must follow
  // the general Text and ButtonText ones or be overwritten.
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(kDisabledText));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(kDisabledText));
  app.setPalette(p);
  app.setStyleSheet(with_colours(kBaseStyle));
  // The limit, in megabytes, holds for every QImageReader in the process; an image needing more
  // fails to load.
  QImageReader::setAllocationLimit(kImageAllocationLimitMb);
}

void apply_table_view_style() {
  static const QString table_style = with_colours(kTableViewStyle);
  // Looking for the text itself, not a flag, means the rules are added again if the application
  // sheet has been replaced since. Skipping a repeat also spares restyling every widget.
  if (!qApp->styleSheet().contains(table_style))
    qApp->setStyleSheet(qApp->styleSheet() + table_style);
}

QFont font(const QString& family, int pixel_size, bool bold) {
  QFont f(family);
  // The size must be above zero, as Qt ignores any other with a warning.
  f.setPixelSize(pixel_size);
  f.setBold(bold);
  return f;
}

// Where Arial is not installed, the substitutes registered in apply() stand in.
QFont arial(int pixel_size, bool bold) { return font("Arial", pixel_size, bold); }

// A factor of 125 divides the HSV value by 1.25: for "#1f6aa5" the brightest channel goes from 165
// to 132.
QString darker(const QString& fill) { return QColor(fill).darker(125).name(); }

}  // namespace theme
