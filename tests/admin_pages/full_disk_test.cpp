// Writing onto a full disk: every file the program writes is either whole or not written, the
// file it would replace stays as it was, nothing temporary is left, and the message says why.
#include "support/full_disk.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRandomGenerator>
#include <iostream>

#include "admin_pages/reports_page.h"
#include "admin_pages/settings_page.h"
#include "admin_pages/shelf_labels.h"
#include "database/raw_sql.h"
#include "database/scheduled_backup.h"
#include "database/schema.h"
#include "support/case_name.h"
#include "support/fixtures.h"
#include "support/images.h"

namespace {

// Each case pairs one writer with one amount of room, so a failure names both the action and the
// point where the disk ran out.
struct FullDiskCase {
  const char* name;
  const char* action;  // pdf, excel, banner, backup, scheduled_backup, labels
  // Passed to the disk's fill just before the action. With 0 there is no room from the start; with
  // 16384 a writer can begin and must fail partway, which is when a half-written file could be
  // left behind.
  long free_bytes;
};
void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDiskWrite : public WorkDirTest, public testing::WithParamInterface<FullDiskCase> {
 protected:
  // The pages go first and the disk after them, all before the base class clears up. Left to the
  // destructor, they would outlive WorkDirTest::TearDown, since a fixture is destroyed only after
  // its TearDown has run.
  void TearDown() override {
    reports.reset();
    settings.reset();
    disk.reset();
    WorkDirTest::TearDown();
  }

  // A shop with enough sales that every file written is larger than the room left.
  void open_shop() {
    // The disk has to exist before the tables and files are made, because what follows is written
    // to paths relative to the current folder.
    disk = std::make_unique<FullDisk>();
    create_tables();
    add_product(std::string("Tea"), 2.5, std::int64_t{100}, std::string("Drinks"));
    auto conn = get_connection();
    // One transaction holds all the inserts, so the rows are committed once and not 8000 times.
    conn.begin();
    // The quantity cycles from 1 to 7: i = 0 gives 1 at 2.50, i = 6 gives 7 at 17.50, and i = 7
    // starts again at 1.
    for (int i = 0; i < 8000; ++i)
      RawSql::execute(
          conn, "INSERT INTO sales (product_id, qty, total_price, date) VALUES (1, $1, $2, $3)",
          {std::int64_t{i % 7 + 1}, 2.5 * (i % 7 + 1), std::string("2024-01-05 10:00")});
    conn.commit();
  }

  // Random pixels hardly compress, so the PNG stays near its raw 200 x 200 x 3 = 120,000 bytes,
  // well above the 16384 bytes that some cases leave free. A plain picture could shrink enough to
  // fit, and the write would then succeed.
  static QByteArray noisy_png() {
    QImage image(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, y, QRandomGenerator::global()->generate());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

  // Leaves .filler out of the list, so what remains can be compared with the files a writer may
  // leave.
  static QStringList files(const QString& folder = ".") {
    QStringList out = files_in(folder);
    out.removeAll(".filler");
    return out;
  }

  std::unique_ptr<FullDisk> disk;
  std::unique_ptr<ReportsPage> reports;
  std::unique_ptr<SettingsPage> settings;
};

// The old file, the shop and the page are all prepared while there is still room. Only then is the
// disk filled and the action run, so a failure can come only from the write under test. The last
// checks are shared by all actions.
TEST_P(FullDiskWrite, FailsWithTheSystemsReasonAndKeepsTheOldFile) {
  const FullDiskCase& c = GetParam();
  const std::string action = c.action;
  open_shop();
  const QByteArray old_bytes = "the file the user already had";
  QString target;
  // Stays empty for the banner and the scheduled backup, whose files lie in a subfolder and are
  // checked there.
  QStringList expected_files;
  if (action == "scheduled_backup") {
    // An older backup in the folder stays as it was.
    QDir().mkdir("backups");
    target = QDir::current().filePath("backups/karvel_pro-2024-01-01-000000.db");
  } else if (action == "banner") {
    // The chosen picture lies outside the full disk.
    write_file("../picked.png", noisy_png());
    QDir().mkdir("assets");
    target = QDir::current().filePath("assets/banner.png");
    // Set before the settings page is built below, so the old banner is the one on record when the
    // new one is chosen.
    sql("UPDATE settings SET banner_path=$1 WHERE id=1", {std::string("assets/banner.png")});
  } else {
    // The last branch serves "backup", the one action not named before it.
    target = QDir::current().filePath(action == "pdf"      ? "report.pdf"
                                      : action == "excel"  ? "report.xlsx"
                                      : action == "labels" ? "labels.pdf"
                                                           : "backup.db");
    expected_files << QFileInfo(target).fileName();
  }
  write_file(target, old_bytes);
  // An export with no report loaded does not even ask for a path, so the sold report is loaded
  // here, before the room is gone.
  if (action == "pdf" || action == "excel") {
    reports = std::make_unique<ReportsPage>(nullptr);
    reports->findChild<QPushButton*>("sold_btn")->click();
  } else {
    settings = std::make_unique<SettingsPage>(nullptr);
  }
  disk->fill(c.free_bytes);

  // The message names the final path the user knows, not a temporary one, and ends with the
  // system's own reason.
  const std::string cannot = "cannot write " + target.toStdString() + ": " + disk->reason();
  if (action == "pdf") {
    dialogs->answer_path(target);
    reports->findChild<QPushButton*>("pdf_btn")->click();
    EXPECT_EQ(dialogs->take(),
              (std::vector<Box>{{"save", "", ""}, {"error", "Error", "PDF Failed: " + cannot}}));
  } else if (action == "excel") {
    // The workbook's failure goes to the handler of failures, as any other it does not catch.
    CaptureStream err(std::cerr);
    // The answer is queued before the click, because the click itself opens the dialog that takes
    // it.
    dialogs->answer_path(target);
    reports->findChild<QPushButton*>("excel_btn")->click();
    EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"save", "", ""}}));
    // Searched for and not compared whole, so other text on the error stream does not matter.
    EXPECT_NE(err.text().find("cannot write " + target.toStdString()), std::string::npos)
        << err.text();
  } else if (action == "banner") {
    dialogs->answer_path("../picked.png");
    settings->findChild<QPushButton*>("banner_btn")->click();
    EXPECT_EQ(dialogs->take(),
              (std::vector<Box>{{"open", "", ""},
                                {"error", "Error", "Could not update banner: " + cannot}}));
  } else if (action == "labels") {
    try {
      // The 400 copies are there to make the PDF outgrow 16384 bytes; a single label might fit and
      // nothing would fail.
      write_shelf_labels(target, {.copies = 400});
      // Reached only if the write returns normally. It records the failure without leaving the
      // test, so the file checks below still run.
      ADD_FAILURE() << "written onto a full disk";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), cannot);
    }
  } else if (action == "scheduled_backup") {
    // The name comes from the time passed in: 1 December 2026, 03:15 becomes 2026-12-01-031500.
    // The error must name this new file, while `target` is the older neighbour.
    const QString backup = QDir::current().filePath("backups/karvel_pro-2026-12-01-031500.db");
    try {
      back_up_into(QDir::current().filePath("backups").toStdString(), 1,
                   QDateTime(QDate(2026, 12, 1), QTime(3, 15)));
      ADD_FAILURE() << "written onto a full disk";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(),
                engine_text("cannot write " + backup.toStdString() + ": " + disk->reason(),
                            "database or disk is full"));
    }
    // Neither the new backup nor a temporary file may stay beside the older one.
    EXPECT_EQ(files("backups"), QStringList{"karvel_pro-2024-01-01-000000.db"});
  } else {
    dialogs->answer_path(target);
    settings->findChild<QPushButton*>("backup_btn")->click();
    // The server's rows are written by SQLite into the new file, which says it in its words.
    EXPECT_EQ(dialogs->take(),
              (std::vector<Box>{{"save", "Save Database Backup As", ""},
                                {"error", "Error",
                                 "Failed to backup database:\n" +
                                     engine_text(cannot, "database or disk is full")}}));
  }
  EXPECT_EQ(read_file(target), old_bytes);
  EXPECT_EQ(files(), expected_files);
  if (action == "banner") {
    EXPECT_EQ(files("assets"), QStringList{"banner.png"});
  }
}

// Each of the six actions runs twice, once with 0 and once with 16384 bytes free.
INSTANTIATE_TEST_SUITE_P(Writes, FullDiskWrite,
                         testing::Values(FullDiskCase{"pdf_no_room", "pdf", 0},
                                         FullDiskCase{"pdf_four_pages_free", "pdf", 16384},
                                         FullDiskCase{"excel_no_room", "excel", 0},
                                         FullDiskCase{"excel_four_pages_free", "excel", 16384},
                                         FullDiskCase{"banner_no_room", "banner", 0},
                                         FullDiskCase{"banner_four_pages_free", "banner", 16384},
                                         FullDiskCase{"backup_no_room", "backup", 0},
                                         FullDiskCase{"backup_four_pages_free", "backup", 16384},
                                         FullDiskCase{"labels_no_room", "labels", 0},
                                         FullDiskCase{"labels_four_pages_free", "labels", 16384},
                                         FullDiskCase{"scheduled_no_room", "scheduled_backup", 0},
                                         FullDiskCase{"scheduled_four_pages_free",
                                                      "scheduled_backup", 16384}),
                         NameField());

}  // namespace
