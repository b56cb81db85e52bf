// karvel-pro-labels: a PDF of shelf labels (name, price, a barcode of the ID) for chosen
// products, to be printed on a label sheet or a label roll.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <string>

#include "admin_pages/shelf_labels.h"
#include "database/database.h"
#include "database/scheduled_backup.h"
#include "database/value.h"

namespace {

int usage(std::FILE* to, int status) {
  std::fprintf(to,
               "usage: karvel-pro-labels (--all | --ids LIST | --category NAME) [--copies N]\n"
               "                         [--layout LAYOUT] [--code id] [--output FILE]\n"
               "Writes shelf labels of the products in use to FILE (default labels.pdf):\n"
               "every product, the IDs of LIST (such as 1,5-9) or those of one category,\n"
               "N labels of each (default 1). LAYOUT: a4-3x8 (default), letter-3x10 or\n"
               "roll-50x30. A product's own EAN-13, UPC-A or EAN-8 is printed where it\n"
               "keeps one; --code id prints the Code 128 of its ID on every label.\n");
  return status;
}

// Qt's notes about the desktop session (no runtime folder, no display) are not the owner's
// business here; what goes wrong with the labels is said in the command's own words.
void serious_messages_only(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "karvel-pro-labels: %s\n", qPrintable(message));
}

int refuse(const char* reason) {
  std::fprintf(stderr, "karvel-pro-labels: %s\n", reason);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The labels are drawn with the system's fonts and never shown: no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(serious_messages_only);
  QGuiApplication app(argc, argv);
  LabelChoice choice;
  int selections = 0;
  std::string output = "labels.pdf";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help") return usage(stdout, 0);
    if (arg == "--all") {
      ++selections;
    } else if (arg == "--ids" && has_value) {
      const auto ids = id_list(argv[++i]);
      if (!ids) return refuse("--ids takes IDs and ranges such as 1,5-9");
      choice.ids = *ids;
      ++selections;
    } else if (arg == "--category" && has_value) {
      choice.category = argv[++i];
      ++selections;
    } else if (arg == "--copies" && has_value) {
      const auto copies = parse_whole_number(argv[++i]);
      if (!copies || *copies < 1 || *copies > 1000)
        return refuse("--copies takes a whole number from 1 to 1000");
      choice.copies = static_cast<int>(*copies);
    } else if (arg == "--layout" && has_value) {
      const auto layout = label_layout_named(argv[++i]);
      if (!layout) return refuse("--layout takes a4-3x8, letter-3x10 or roll-50x30");
      choice.layout = *layout;
    } else if (arg == "--code" && has_value) {
      if (std::string(argv[++i]) != "id") return refuse("--code takes id");
      choice.id_codes = true;
    } else if ((arg == "--output" || arg == "-o") && has_value) {
      output = argv[++i];
    } else {
      return usage(stderr, 2);
    }
  }
  if (selections != 1) return usage(stderr, 2);
  // Where the user stands, not the shop's folder entered below.
  const QString path = QFileInfo(QFile::decodeName(output.c_str())).absoluteFilePath();
  try {
    enter_shop_folder();
    use_database(database_location_from_environment());
    check_shop_here();
    const LabelsWritten written = write_shelf_labels(path, choice);
    if (!written.missing.empty()) {
      const bool one = written.missing.size() == 1 &&
                       written.missing.front().first == written.missing.front().last;
      std::fprintf(stderr, "karvel-pro-labels: no product on sale has the ID%s %s\n",
                   one ? "" : "s", id_list_text(written.missing).c_str());
    }
    std::printf("%s\n", QFile::encodeName(path).constData());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "karvel-pro-labels: %s\n", e.what());
    return 1;
  }
}
