// karvel-pro-restore BACKUP: puts a backup in place of the shop file, keeping the file it
// replaces.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <string>

#include "database/database.h"
#include "database/scheduled_backup.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "usage: karvel-pro-restore BACKUP\n"
                 "Puts the backup BACKUP in place of the shop file %s, once it is checked and\n"
                 "no copy of the program has the shop open. The replaced file is kept as\n"
                 "karvel_pro-replaced-YYYY-MM-DD-HHMMSS.db.\n",
                 kDatabaseFile);
    return argc == 2 ? 0 : 2;
  }
  // Where the user stands, not the shop's folder entered below.
  const std::string backup =
      QFile::encodeName(QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath()).toStdString();
  try {
    enter_shop_folder();
    use_database(database_location_from_environment());
    const std::string replaced = restore_shop_file(backup);
    std::printf("Restored the shop from %s.\n", argv[1]);
    if (!replaced.empty()) std::printf("The file it replaced is kept as %s.\n", replaced.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "karvel-pro-restore: %s\n", e.what());
    return 1;
  }
}
