// karvel-pro-barcodes import [--skip-bad] FILE.csv: a catalogue's codes added to the shop's
// products, each line a product's ID and one of its codes.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <string>

#include "database/barcode_import.h"
#include "database/database.h"
#include "database/scheduled_backup.h"

namespace {

// Imports barcodes from the command line: main checks the arguments, makes the file's path
// absolute, enters the shop's folder, selects and checks the database, then hands the file to
// import_barcodes. What that returns decides the messages and the exit status: 0 for a finished
// import, 1 for a failure or refused lines, 2 for wrong arguments.
int usage(std::FILE* to, int status) {
  std::fprintf(to,
               "usage: karvel-pro-barcodes import [--skip-bad] FILE.csv\n"
               "Adds the codes of FILE.csv (two columns: product ID, code; a header line\n"
               "optional) to the shop's products in one go. A bad line is named with its\n"
               "number and why, and then nothing is added, or with --skip-bad the good\n"
               "lines are.\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bool skip_bad = false;
  std::string csv;
  // Help that was asked for goes to standard output with status 0; a call without arguments gets
  // the same text as an error.
  if (argc < 2 || std::string(argv[1]) == "--help")
    return usage(argc < 2 ? stderr : stdout, argc < 2 ? 2 : 0);
  if (std::string(argv[1]) != "import") return usage(stderr, 2);
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--skip-bad") {
      // Accepted before or after the file name.
      skip_bad = true;
    } else if (csv.empty() && !arg.empty() && arg[0] != '-') {
      // Where the user stands, not the shop's folder entered below.
      csv =
          QFile::encodeName(QFileInfo(QFile::decodeName(argv[i])).absoluteFilePath()).toStdString();
    } else {
      // Reached by an unknown option and also by a second file name, since csv is no longer empty
      // then.
      return usage(stderr, 2);
    }
  }
  if (csv.empty()) return usage(stderr, 2);
  try {
    enter_shop_folder();
    use_database(database_location_from_environment());
    check_shop_here();
    const BarcodeImport done = import_barcodes(csv, skip_bad);
    // Bad lines are named in both modes, so --skip-bad still shows what was left out.
    for (const std::string& bad : done.bad)
      std::fprintf(stderr, "karvel-pro-barcodes: %s %s\n", csv.c_str(), bad.c_str());
    // With --skip-bad the run goes on to the summary and ends with 0 even when lines were bad.
    if (!done.bad.empty() && !skip_bad) {
      std::fprintf(stderr, "karvel-pro-barcodes: nothing was added\n");
      return 1;
    }
    std::printf("Added %lld barcodes from %s", static_cast<long long>(done.added), csv.c_str());
    if (done.kept_already > 0)
      std::printf("; %lld were kept already", static_cast<long long>(done.kept_already));
    if (!done.bad.empty()) std::printf("; %zu bad lines were left out", done.bad.size());
    std::printf(".\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "karvel-pro-barcodes: %s\n", e.what());
    return 1;
  }
}
