#pragma once

#include <QDateTime>
#include <string>

// Backups taken without the window (by the system's scheduler) into a folder that keeps the
// newest few, and putting one of them back in place of the shop file.

inline constexpr int kBackupsKept = 14;
// The shop's folder as the menu's launcher sets it; a command run by the scheduler enters it.
inline constexpr const char* kShopHomeVariable = "KARVEL_PRO_HOME";
// The folder beside the shop that the backups go into unless another is named.
inline constexpr const char* kBackupFolder = "backups";

// Makes the folder KARVEL_PRO_HOME names the current one, where it is set; otherwise the
// current folder is the shop's. Throws when it cannot be entered.
void enter_shop_folder();
// Throws unless the shop is there to be read: always on a server; the file in the current
// folder, not moved onto a server, otherwise.
void check_shop_here();

// karvel_pro-YYYY-MM-DD-HHMMSS.db for a backup taken at `when` (local time).
std::string backup_file_name(const QDateTime& when);

// Writes one backup of the shop in use into `folder` (made, readable by its owner only, when
// missing) under the name of `when`, with the checks of every backup: a damaged database is
// refused and nothing is written. Then keeps the newest `keep` backups of the folder, deleting
// older ones only once the new one is in place; other files are never touched. Returns the
// new backup's path. Throws with the reason on failure.
std::string back_up_into(const std::string& folder, int keep,
                         const QDateTime& when = QDateTime::currentDateTime());

// Puts the backup at `backup` in place of the shop file (karvel_pro.db in the current folder)
// once it is whole (integrity check, the five tables with their columns) and no program has
// the shop open (waiting up to 2 seconds for one to close). The file it replaces is kept as
// karvel_pro-replaced-YYYY-MM-DD-HHMMSS.db; returns that name, or an empty one where there was
// no shop file. The shop never lacks a file: the old one keeps its place until the new one
// takes it. Refused for a shop on a server. Throws with the reason on failure.
std::string restore_shop_file(const std::string& backup,
                              const QDateTime& when = QDateTime::currentDateTime());
