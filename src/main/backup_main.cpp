// karvel-pro-backup [--keep N] [FOLDER]: one backup of the shop into FOLDER (backups/ beside
// the shop), keeping the newest N; run by the system's scheduler, or by hand.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <string>

#include "database/database.h"
#include "database/scheduled_backup.h"

namespace {

// Makes one backup from the command line: main reads the options, enters the shop's folder,
// selects the database and prints what back_up_into returns. A folder given by the user is made
// absolute before the shop's folder is entered, the default one after it. The exit status is 0 for
// success or help, 1 when the work fails and 2 for wrong arguments.
int usage(std::FILE* to, int status) {
  std::fprintf(to,
               "usage: karvel-pro-backup [--keep N] [FOLDER]\n"
               "Writes one backup of the shop into FOLDER (default: %s beside the shop) as\n"
               "karvel_pro-YYYY-MM-DD-HHMMSS.db and keeps the newest N there (default %d).\n",
               kBackupFolder, kBackupsKept);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int keep = kBackupsKept;
  std::string folder = kBackupFolder;
  bool folder_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") return usage(stdout, 0);
    // As the last argument, --keep has no number to take and ends in the usage text.
    if (arg == "--keep" && i + 1 < argc) {
      const std::string count = argv[++i];
      // stoi stops at the first character it cannot use, so end must reach the text's length: for
      // "7x" it is 1 of 2, and the count is refused.
      std::size_t end = 0;
      try {
        keep = std::stoi(count, &end);
      } catch (const std::exception&) {
        // stoi throws for "abc" or a number too large for an int; 0 then differs from the text's
        // length.
        end = 0;
      }
      if (end != count.size() || keep < 1) {
        std::fprintf(stderr, "karvel-pro-backup: --keep takes a whole number of 1 or more\n");
        return 2;
      }
    } else if (!folder_given && !arg.empty() && arg[0] != '-') {
      // Where the user stands, not the shop's folder entered below.
      folder =
          QFile::encodeName(QFileInfo(QFile::decodeName(argv[i])).absoluteFilePath()).toStdString();
      folder_given = true;
    } else {
      return usage(stderr, 2);
    }
  }
  try {
    enter_shop_folder();
    // Resolved only now, so that the default lies beside the shop and not where the command was
    // started.
    if (!folder_given)
      folder = QFile::encodeName(QFileInfo(kBackupFolder).absoluteFilePath()).toStdString();
    use_database(database_location_from_environment());
    std::printf("%s\n", back_up_into(folder, keep).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "karvel-pro-backup: %s\n", e.what());
    return 1;
  }
}
