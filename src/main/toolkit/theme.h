#pragma once

#include <QFont>
#include <QString>

class QApplication;
class QBoxLayout;
class QComboBox;
class QGridLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace theme {

inline constexpr const char* kAccent = "#1f6aa5";
inline constexpr const char* kAccentHover = "#144870";
inline constexpr const char* kEntryBackground = "#343638";
inline constexpr const char* kEntryBackgroundLight = "#F9F9FA";
inline constexpr const char* kFormFrame = "#1e1e1e";
inline constexpr const char* kAddColour = "#2e7d32";
inline constexpr const char* kUpdateColour = "#1f6aa5";
inline constexpr const char* kDeleteColour = "#c62828";
inline constexpr const char* kRestockColour = "#fb8c00";
inline constexpr const char* kResetColour = "#555555";
// The narrowest an entry of the default width becomes, so its placeholder stays readable.
inline constexpr int kEntryMinimumWidth = 100;

// Dark mode with the blue accent, set once before the first window exists.
void apply(QApplication& app);

// The dark style of every table view; applied once, later calls change nothing.
void apply_table_view_style();

// Font sizes are in pixels, so the layout looks the same at any screen resolution.
QFont font(const QString& family, int pixel_size, bool bold = false);
QFont arial(int pixel_size, bool bold = false);

// An entry (see Entry) whose accessible name is its placeholder. `width` 0 keeps the default width.
QLineEdit* entry(QWidget* parent, const QString& placeholder, int width = 0);
// A button in the theme's look, or in `fill` with a darker hover when given.
QPushButton* button(QWidget* parent, const QString& text, int width = 0, const QString& fill = {},
                    const QString& hover = {});
// A plain-text label: what it shows is never read as markup.
QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QString& colour = {});
// Colours a button's fill, hover and disabled state.
void set_button_colours(QPushButton* button, const QString& fill, const QString& hover = {},
                        const QString& disabled_fill = "#444444",
                        const QString& disabled_text = "#888888");
// Sets an entry's background, keeping the rest of its look.
void set_entry_background(QLineEdit* entry, const QString& colour);
// A hover colour a little darker than `fill`.
QString darker(const QString& fill);

// Gives a widget the object name that tests and screen-reader tools look it up by.
template <class W>
W* named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// Places `w` in row 0, `column` of a form grid, with its margins.
void form_cell(QGridLayout* grid, QWidget* w, int column, int horizontal, int vertical = 0);
// Adds `w` to `page` with padding around it, as the pages place their form and table.
void add_padded(QBoxLayout* page, QWidget* w, int horizontal, int vertical, int stretch = 0);
// The page title in the common style: "Arial" 22 bold with 10 pixels above and below.
void add_page_title(QVBoxLayout* page, QWidget* parent, const QString& text);

}  // namespace theme
