#pragma once

#include <QFont>
#include <QString>

class QApplication;

namespace theme {

// Every colour of the program. Style sheets are built from these names (see theme.cpp).
inline constexpr const char* kText = "#DCE4EE";
inline constexpr const char* kBrightText = "white";
inline constexpr const char* kMutedText = "gray";
inline constexpr const char* kPlaceholderText = "#9ea3a8";
inline constexpr const char* kWindowBackground = "#242424";
inline constexpr const char* kMainBackground = "#121212";
inline constexpr const char* kSidebarBackground = "#181818";
inline constexpr const char* kPageArea = "#1a1a1a";
inline constexpr const char* kRaised = "#2b2b2b";  // lists, tabs, headers, tooltips, hover
inline constexpr const char* kTableBackground = "#1e1e1e";
inline constexpr const char* kCardBackground = "#252525";
inline constexpr const char* kEntryBorder = "#565b5e";
inline constexpr const char* kFocusRing = "#8ecbff";
inline constexpr const char* kDisabledFill = "#444444";
inline constexpr const char* kDisabledText = "#888888";
inline constexpr const char* kPdfColour = "red";
inline constexpr const char* kExcelColour = "green";
inline constexpr const char* kPaper = "white";  // under a PDF logo's transparent parts
inline constexpr const char* kAccent = "#1f6aa5";
inline constexpr const char* kAccentHover = "#144870";
inline constexpr const char* kEntryBackground = "#343638";
// A refusal shown on a page: 6:1 against the form frame.
inline constexpr const char* kErrorText = "#ff6b6b";
// The ID entry once it holds the selected record's ID.
inline constexpr const char* kSelectedIdBackground = "#333333";
inline constexpr const char* kFormFrame = "#1e1e1e";
inline constexpr const char* kFrameBorder = "#333333";
inline constexpr const char* kAddColour = "#2e7d32";
inline constexpr const char* kUpdateColour = "#1f6aa5";
inline constexpr const char* kDeleteColour = "#c62828";
inline constexpr const char* kDeleteHover = "#a82222";
inline constexpr const char* kRestockColour = "#fb8c00";
inline constexpr const char* kResetColour = "#555555";
inline constexpr const char* kBackupColour = "#f57c00";
inline constexpr const char* kBackupHover = "#ef6c00";
inline constexpr const char* kWorkbookColour = "#1d6f42";
// The narrowest an entry of the default width becomes, so its placeholder stays readable.
inline constexpr int kEntryMinimumWidth = 100;

// Dark mode with the blue accent, set once before the first window exists.
void apply(QApplication& app);

// The dark style of every table view; applied once, later calls change nothing.
void apply_table_view_style();

// Font sizes are in pixels, so the layout looks the same at any screen resolution.
QFont font(const QString& family, int pixel_size, bool bold = false);
QFont arial(int pixel_size, bool bold = false);

// A hover colour a little darker than `fill`.
QString darker(const QString& fill);

}  // namespace theme
