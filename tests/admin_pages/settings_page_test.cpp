/*
 * Tests the settings page: choosing a banner or a logo, and backing up the database. Each test
 * queues a path for the file dialog, presses a button, then compares the recorded boxes with the
 * files and the settings row. The image tests run once for the banner and once for the logo from a
 * shared case structure. The backup tests open the copy as a database of its own and check that a
 * refused or failed backup leaves the live file and any earlier copy as they were. Listings of the
 * folder show that no temporary file stays behind.
 */
#include "admin_pages/settings_page.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <iostream>

#include "database/raw_sql.h"
#include "database/schema.h"
#include "main/main_app.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fixtures.h"
#include "support/images.h"

namespace {

// Builds the page afresh for each test without showing it, as the buttons can be clicked while
// hidden.
class SettingsTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    page = std::make_unique<SettingsPage>(nullptr);
  }
  // The page is destroyed before the base class tears down what it was working with.
  void TearDown() override {
    page.reset();
    WorkDirTest::TearDown();
  }
  void press(const char* name) { page->findChild<QPushButton*>(name)->click(); }
  // Reads one column of the single settings row. The name is put straight into the SQL, so it must
  // be a plain column name; a column never set compares equal to an empty Value.
  Value column(const char* name) {
    return rows(std::string("SELECT ") + name + " FROM settings WHERE id=1")[0][0];
  }
  // Keeps the nine permission bits and drops the file type, so the result compares directly with a
  // number such as 0600.
  static mode_t mode_of(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
  }
  // Files in `folder`, hidden ones too, besides the shop's database: no temporary file may be
  // left behind.
  static QStringList files(const QString& folder = ".") { return files_in(folder); }

  std::unique_ptr<SettingsPage> page;
};

TEST_F(SettingsTest, ShowsTheTitleTheBrandingFrameAndThreeButtons) {
  QStringList labels;
  for (auto* l : page->findChildren<QLabel*>()) labels << l->text();
  EXPECT_EQ(labels, (QStringList{"System Settings", "Business Branding"}));
  QStringList buttons;
  for (auto* b : page->findChildren<QPushButton*>()) buttons << b->text();
  EXPECT_EQ(buttons,
            (QStringList{"Update Dashboard Banner", "Update Report Logo", "Backup Database"}));
  EXPECT_FALSE(QDir("assets").exists());  // building reads and makes nothing
}

// What differs between the two images: the button, the stored file's name, the settings column and
// the messages. The failure text is just the start of the message, as the reason follows it.
struct ImageCase {
  const char* name;
  const char* button;
  const char* file;
  const char* column;
  Box success;
  const char* failure;
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// Whatever is asserted here holds for banner and logo alike.
class SettingsImage : public SettingsTest, public testing::WithParamInterface<ImageCase> {};

const ImageCase kBannerCase{"banner",
                            "banner_btn",
                            "banner.png",
                            "banner_path",
                            {"info", "Success", "Banner Updated! Restart app to see changes."},
                            "Could not update banner: "};
const ImageCase kLogoCase{
    "logo",
    "logo_btn",
    "business_logo.png",
    "logo_path",
    {"info", "Success", "Logo Updated! Future PDF reports will use this logo."},
    "Could not update logo: "};

TEST_P(SettingsImage, CopiesTheChosenFileByteForByteAndStoresItsRelativePath) {
  const ImageCase& c = GetParam();
  // A JPEG goes into a file whose name ends in .png. The bytes must come through unchanged, so the
  // image is neither converted nor saved anew.
  const QByteArray jpeg = jpeg_bytes(20, 10);
  write_file("photo.jpg", jpeg);
  dialogs->answer_path(QDir::current().filePath("photo.jpg"));
  press(c.button);
  // The first box is the file dialog itself, recorded like the others, so boxes[1] is the outcome
  // wherever the tests below index the list.
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"open", "", ""}, c.success}));
  const QString stored = QStringLiteral("assets") + QDir::separator() + c.file;
  EXPECT_EQ(read_file(stored), jpeg);
  EXPECT_EQ(column(c.column), Value(stored.toStdString()));

  // A second choice replaces the file; the column keeps the same path.
  const QByteArray png = png_bytes(5, 5);
  write_file("other.png", png);
  // A path relative to the working folder this time, where the first choice was absolute.
  dialogs->answer_path("other.png");
  press(c.button);
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"open", "", ""}, c.success}));
  EXPECT_EQ(read_file(stored), png);
  EXPECT_EQ(column(c.column), Value(stored.toStdString()));
  // One file after two choices: the second took the first one's place and nothing else was left in
  // the folder.
  EXPECT_EQ(files("assets"), QStringList{c.file});
}

// An empty path stands for a cancelled dialog. The assets folder is made only once there is a file
// to put in it.
TEST_P(SettingsImage, CancellingChangesNothingAndMakesNoFolder) {
  dialogs->answer_path("");
  press(GetParam().button);
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"open", "", ""}}));
  EXPECT_FALSE(QFileInfo::exists("assets"));
  EXPECT_EQ(column(GetParam().column), Value());
}

TEST_P(SettingsImage, AFailedCopyKeepsThePreviousImageAndTheColumn) {
  const ImageCase& c = GetParam();
  const QString stored = QStringLiteral("assets/") + c.file;
  // The old image is put there by hand and not through the page, so the column is still unset and
  // must stay so.
  QDir().mkdir("assets");
  write_file(stored, png_bytes(3, 3));
  const QByteArray before = read_file(stored);

  // The destination itself, a missing file, and a folder cannot be copied.
  for (const QString& chosen :
       {QDir::current().filePath(stored), QDir::current().filePath("missing.png"),
        QDir::current().filePath("assets")}) {
    dialogs->answer_path(chosen);
    press(c.button);
    const auto boxes = dialogs->take();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].kind, "error");
    EXPECT_EQ(boxes[1].title, "Error");
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test; the reason after it is left open.
    EXPECT_EQ(boxes[1].text.rfind(c.failure, 0), 0u) << boxes[1].text;
    EXPECT_EQ(read_file(stored), before);
    EXPECT_EQ(column(c.column), Value());
    EXPECT_EQ(files("assets"), QStringList{c.file});
  }
}

// Fails at two different stages: first the folder cannot be made because a file has its name, then
// the copy works but the settings table is gone.
TEST_P(SettingsImage, AssetsBeingAFileIsReportedAndAFailingUpdateKeepsTheColumn) {
  SERVER_MESSAGES_IN_ENGLISH();
  const ImageCase& c = GetParam();
  write_file("pic.png", png_bytes(2, 2));
  write_file("assets", "not a folder");
  dialogs->answer_path("pic.png");
  press(c.button);
  auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text.rfind(c.failure, 0), 0u) << boxes[1].text;
  EXPECT_EQ(read_file("assets"), "not a folder");

  QFile::remove("assets");
  sql("DROP TABLE settings");
  dialogs->answer_path("pic.png");
  press(c.button);
  boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text,
            std::string(c.failure) +
                engine_text("no such table: settings", "relation \"settings\" does not exist"));
  // The file is copied before the column is written, so the new image is in place even though the
  // database refused the update.
  EXPECT_EQ(read_file(QStringLiteral("assets/") + c.file), read_file("pic.png"));
}

// A good image is stored first, so that there is something a bad choice could spoil.
TEST_P(SettingsImage, AFileThatIsNoImageNeverReplacesTheOldOne) {
  const ImageCase& c = GetParam();
  const QString stored = QStringLiteral("assets") + QDir::separator() + c.file;
  write_file("good.png", png_bytes(4, 4));
  dialogs->answer_path("good.png");
  press(c.button);
  ASSERT_EQ(dialogs->take().back(), c.success);
  const QByteArray before = read_file(stored);

  write_file("notes.png", "a shopping list, not a picture\n");
  // The first 200 bytes still begin as a PNG does, so a check of the name or the opening bytes
  // would accept it; the picture has to be read in full.
  write_file("cut.png", png_bytes(300, 300).left(200));
  for (const char* chosen : {"notes.png", "cut.png"}) {
    dialogs->answer_path(chosen);
    press(c.button);
    EXPECT_EQ(dialogs->take(),
              (std::vector<Box>{{"open", "", ""},
                                {"error", "Error",
                                 std::string(c.failure) + chosen +
                                     " is not a PNG or JPEG image that can be read"}}));
    EXPECT_EQ(read_file(stored), before);
    EXPECT_EQ(column(c.column), Value(stored.toStdString()));
  }
}

INSTANTIATE_TEST_SUITE_P(Images, SettingsImage, testing::Values(kBannerCase, kLogoCase),
                         CaseName());

TEST_F(SettingsTest, AFolderThatCannotBeMadeGoesToTheGuard) {
  // A working folder that was removed cannot hold a new folder, whoever runs the test.
  QDir().mkdir("gone");
  // Kept as an absolute path, since relative ones stop working once the current folder is removed.
  const QString here = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent("gone"));
  write_file(here + "/pic.png", png_bytes(2, 2));
  ASSERT_TRUE(QDir(here).rmdir("gone"));
  dialogs->answer_path(here + "/pic.png");
  CaptureStream err(std::cerr);
  press("banner_btn");
  // Back in the shop's folder before anything is checked, because the database and the tear-down
  // are reached from there.
  QDir::setCurrent(here);
  // This failure shows no error box, unlike a failed copy: the file dialog is the sole box and the
  // reason goes to the error stream.
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"open", "", ""}}));
  EXPECT_NE(err.text().find("Exception in change_banner"), std::string::npos);
  EXPECT_EQ(column("banner_path"), Value());
}

// The stored file holds JPEG data under a .png name, so the dashboard must go by the content and
// not by the ending.
TEST_F(SettingsTest, TheDashboardShowsAJpegChosenAsBanner) {
  write_file("photo.jpg", jpeg_bytes(50, 20));
  dialogs->answer_path("photo.jpg");
  press("banner_btn");
  EXPECT_EQ(dialogs->take().back(), kBannerCase.success);
  MainApp app("sam", "Seller");
  EXPECT_NE(child<QLabel>(&app, "banner_label"), nullptr);
}

// ---- backup ----

const Box kBackupDialog{"save", "Save Database Backup As", ""};
// Expected by the tests that aim a backup at the live file, whether by its own name or by another
// path.
const Box kLiveFileRefused{
    "error", "Error", "Failed to backup database:\nthe chosen file is the live database itself"};

// Runs on SQLite only, where the database is a file that can be missing. The single box shows that
// the user is not asked for a target first.
TEST_F(SettingsTest, BackupWithoutADatabaseSaysSoBeforeAnyDialog) {
  SQLITE_FILE_ONLY();
  QFile::remove("karvel_pro.db");
  press("backup_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", "Database file not found!"}}));
}

TEST_F(SettingsTest, BackupReplacesAnExistingFileWithAPrivateCopy) {
  sql("INSERT INTO products (name) VALUES ('Tea')");
  write_file("copy.db", "old content");
  // The old file is readable by everyone, so the 0600 checked below shows that the backup does not
  // take over its permissions.
  ASSERT_EQ(::chmod("copy.db", 0644), 0);
  const QString path = QDir::current().filePath("copy.db");
  dialogs->answer_path(path);
  press("backup_btn");
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{kBackupDialog,
                              {"info", "Success",
                               "Database backed up successfully to:\n" + path.toStdString()}}));
  EXPECT_EQ(dialogs->last_default_extension, ".db");
  EXPECT_EQ(mode_of("copy.db"), 0600u);
  // Opening the copy and querying it proves that it is a usable database and not just a file of
  // the right name.
  Connection copy("copy.db");
  EXPECT_EQ(RawSql::query(copy, "SELECT name FROM products"),
            (std::vector<Row>{{std::string("Tea")}}));
  EXPECT_EQ(files(), QStringList{"copy.db"});
}

// The live file is compared byte for byte, and the empty listing shows that no partial copy was
// left beside it.
TEST_F(SettingsTest, BackupCancelledOrOntoTheLiveFileChangesNothing) {
  SQLITE_FILE_ONLY();
  dialogs->answer_path("");
  press("backup_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{kBackupDialog}));

  const QByteArray live = read_file("karvel_pro.db");
  dialogs->answer_path(QDir::current().filePath("karvel_pro.db"));
  press("backup_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{kBackupDialog, kLiveFileRefused}));
  EXPECT_EQ(read_file("karvel_pro.db"), live);
  EXPECT_EQ(files(), QStringList{});
}

// The write transaction stays open during the whole backup. The copy must neither wait for it nor
// take in its row.
TEST_F(SettingsTest, BackupDuringAnotherWriteHoldsExactlyTheCommittedData) {
  sql("INSERT INTO products (name) VALUES ('committed')");
  auto writer = get_connection();
  dialogs->connections_of_other_programs = 1;
  writer.begin();
  RawSql::execute(writer, "INSERT INTO products (name) VALUES ('uncommitted')");
  ASSERT_TRUE(writer.in_transaction());
  dialogs->answer_path("during.db");
  press("backup_btn");
  EXPECT_EQ(dialogs->take().back().title, "Success");
  // Committed only after the backup has finished, so the second product cannot be in the copy by
  // right.
  writer.commit();
  Connection copy("during.db");
  EXPECT_EQ(RawSql::query(copy, "PRAGMA integrity_check"), (std::vector<Row>{{std::string("ok")}}));
  EXPECT_EQ(RawSql::query(copy, "SELECT name FROM products"),
            (std::vector<Row>{{std::string("committed")}}));
}

// In write-ahead mode committed rows can still lie in the separate log file, so copying the main
// file alone could miss them. The backup has to read through the database engine.
TEST_F(SettingsTest, BackupOfADatabaseInWriteAheadModeHoldsItsCommittedData) {
  SQLITE_FILE_ONLY();
  // Another tool may have switched the file to write-ahead mode.
  rows("PRAGMA journal_mode=WAL");
  sql("INSERT INTO products (name) VALUES ('in the log')");
  auto writer = get_connection();
  dialogs->connections_of_other_programs = 1;
  writer.begin();
  RawSql::execute(writer, "INSERT INTO products (name) VALUES ('uncommitted')");
  dialogs->answer_path("wal.db");
  press("backup_btn");
  EXPECT_EQ(dialogs->take().back().title, "Success");
  writer.commit();
  Connection copy("wal.db");
  EXPECT_EQ(RawSql::query(copy, "PRAGMA integrity_check"), (std::vector<Row>{{std::string("ok")}}));
  EXPECT_EQ(RawSql::query(copy, "SELECT name FROM products"),
            (std::vector<Row>{{std::string("in the log")}}));
  EXPECT_EQ(mode_of("wal.db"), 0600u);
}

TEST_F(SettingsTest, ADamagedDatabaseNeverReplacesAGoodBackup) {
  SQLITE_FILE_ONLY();
  {
    auto conn = get_connection();
    conn.begin();
    // Enough rows to spread the products over many pages, so that the damage below lands in their
    // data. The enclosing block closes this connection before the file is read and rewritten.
    for (int i = 0; i < 2000; ++i)
      RawSql::execute(conn, "INSERT INTO products (name, category) VALUES ($1, 'Food')",
                      {"Product number " + std::to_string(i)});
    conn.commit();
  }
  dialogs->answer_path("good.db");
  press("backup_btn");
  ASSERT_EQ(dialogs->take().back().title, "Success");
  const QByteArray good = read_file("good.db");

  // One page of the products goes bad, as on a failing disk.
  QByteArray live = read_file("karvel_pro.db");
  const int page_size = 4096;
  // Pages are counted from zero: a file of 40960 bytes has ten, the last is number 9 and starts at
  // byte 36864.
  const int last_page = static_cast<int>(live.size()) / page_size - 1;
  // Overwrites the first 16 bytes of that page, where SQLite keeps a table page's header. The
  // length stays the same, so the size gives no hint of the damage.
  live.replace(last_page * page_size, 16, QByteArray(16, '\xff'));
  write_file("karvel_pro.db", live);

  dialogs->answer_path("good.db");
  press("backup_btn");
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].title, "Error");
  EXPECT_EQ(boxes[1].text.rfind("Failed to backup database:\nthe database is damaged", 0), 0u)
      << boxes[1].text;
  // The earlier backup is intact to the byte, so the damage was noticed before the target was
  // touched.
  EXPECT_EQ(read_file("good.db"), good);
  EXPECT_EQ(files(), QStringList{"good.db"});
}

struct SecondPathCase {
  const char* name;
};
void PrintTo(const SecondPathCase& c, std::ostream* os) { *os << c.name; }

class BackupOntoLiveFile : public SettingsTest, public testing::WithParamInterface<SecondPathCase> {
 protected:
  // The bind mount shows the working folder inside itself, so it has to be taken away before the
  // base class tears down. MNT_DETACH lets it go even while something still uses it.
  void TearDown() override {
    if (bound_) ::umount2("other", MNT_DETACH);
    SettingsTest::TearDown();
  }
  // Set once the mount has succeeded, so the hard-link case and a skipped test unmount nothing.
  bool bound_ = false;
};

// Comparing path texts would miss both cases, since the chosen path differs from the live one
// while the file behind it is the same.
TEST_P(BackupOntoLiveFile, IsRefusedWhateverPathReachesIt) {
  SQLITE_FILE_ONLY();
  const std::string how = GetParam().name;
  QString path;
  if (how == "hard_link") {
    // A hard link is a second name for the same inode in the same folder.
    ASSERT_EQ(::link("karvel_pro.db", "alias.db"), 0);
    path = QDir::current().filePath("alias.db");
  } else {
    QDir().mkdir("other");
    // A bind mount makes the same folder appear at a second place. It needs root, so without it,
    // or where mounting fails, the case is skipped.
    if (::geteuid() != 0 || ::mount(QFile::encodeName(QDir::currentPath()).constData(), "other",
                                    nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "a bind mount needs root";
    bound_ = true;
    path = QDir::current().filePath("other/karvel_pro.db");
  }
  sql("INSERT INTO products (name) VALUES ('Tea')");
  struct stat before {};
  ASSERT_EQ(::stat("karvel_pro.db", &before), 0);
  dialogs->answer_path(path);
  press("backup_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{kBackupDialog, kLiveFileRefused}));
  // Sales recorded from now on still go into the file the program opens.
  struct stat after {};
  ASSERT_EQ(::stat("karvel_pro.db", &after), 0);
  // The same inode before and after means that the live file was not swapped for a new one under
  // its name.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(rows("SELECT name FROM products"), (std::vector<Row>{{std::string("Tea")}}));
}

INSTANTIATE_TEST_SUITE_P(SecondPaths, BackupOntoLiveFile,
                         testing::Values(SecondPathCase{"hard_link"}, SecondPathCase{"bind_mount"}),
                         NameField());

// Only the start of the reason is compared, as the rest depends on where the test runs.
TEST_F(SettingsTest, BackupIntoAMissingFolderSaysWhy) {
  dialogs->answer_path("no/such/folder/b.db");
  press("backup_btn");
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text.rfind("Failed to backup database:\ncannot write in ", 0), 0u);
}

}  // namespace
