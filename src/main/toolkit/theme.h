#pragma once

#include <QFont>
#include <QString>

class QApplication;

namespace theme {

inline constexpr const char* kAccent = "#1f6aa5";
inline constexpr const char* kAccentHover = "#144870";
inline constexpr const char* kEntryBackground = "#343638";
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
