/*
 * Writes workbooks with write_workbook and checks them by reading them back with read_workbook or
 * by looking at what is left in the folder. The checks cover cell types and texts, a very long
 * file name, permissions and a write that fails. The tests work in the current directory, so
 * relative and absolute paths name the same files. Two of them change settings of the whole
 * process, the umask and the file size limit, and put these back before they end.
 */
#include "main/toolkit/workbook.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <csignal>

#include "support/fixtures.h"
#include "support/workbook_reader.h"
#include "support/needs.h"

namespace {

class Workbook : public WorkDirTest {
 protected:
  // The mask 0777 drops the file type bits and leaves the permissions.
  static mode_t mode_of(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
  }
  void write(const QString& path) { write_workbook(path, {"N"}, {{std::int64_t{1}}}); }
};

// Restores the process's umask when a test ends.
struct Umask {
  explicit Umask(mode_t mask) : previous(::umask(mask)) {}
  ~Umask() { ::umask(previous); }
  mode_t previous;
};

TEST_F(Workbook, AwkwardValuesAreKeptExactOrVisiblyReplacedAndTheSheetStaysWellFormed) {
  // 2^53 + 1 is the first whole number a double cannot hold; as a number it would turn into
  // 9007199254740992, so it is expected as text while 2^53 itself stays a number.
  const std::int64_t big = (std::int64_t{1} << 53) + 1;
  const std::string long_text = std::string(39999, 'a') + "z";
  const QString path = QDir::current().filePath("awkward.xlsx");
  write_workbook(path, {"What", "Value"},
                 {{std::string("2^53 + 1"), big},
                  {std::string("-2^53 - 1"), -big},
                  {std::string("2^53"), std::int64_t{1} << 53},
                  {std::string("lone byte"), std::string("caf\xe9!")},
                  {std::string("nul"), std::string("a\0b", 3)},
                  {std::string("long"), long_text},
                  {std::string("empty"), std::string("")},
                  {std::string("control"), std::string("tab\there\x01")},
                  {std::string("accents"), std::string("Cr\xc3\xa8me \xe2\x82\xac")}});
  const auto sheet = read_workbook(path);  // throws unless the XML is well formed
  ASSERT_EQ(sheet.size(), 10u);
  EXPECT_EQ(sheet[1][1], (Cell{"inlineStr", "9007199254740993"}));
  EXPECT_EQ(sheet[2][1], (Cell{"inlineStr", "-9007199254740993"}));
  EXPECT_EQ(sheet[3][1], (Cell{"n", "9007199254740992"}));
  EXPECT_EQ(sheet[4][1], (Cell{"inlineStr", "caf\xef\xbf\xbd!"}));  // U+FFFD
  // The literal is split because a b right after \xbd would be read as part of the hex escape.
  EXPECT_EQ(sheet[5][1], (Cell{"inlineStr",
                               "a\xef\xbf\xbd"
                               "b"}));
  const QString cut = QString::fromStdString(sheet[6][1].text);
  // The 40,000 characters are cut to 32,766 and the ellipsis, which makes 32,767.
  EXPECT_EQ(cut.size(), 32767);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
  EXPECT_TRUE(cut.startsWith("aaaa"));
  EXPECT_EQ(sheet[7].size(), 1u);  // an empty text is a blank cell
  EXPECT_EQ(sheet[8][1].type, "inlineStr");
  EXPECT_EQ(sheet[9][1], (Cell{"inlineStr", "Cr\xc3\xa8me \xe2\x82\xac"}));
}

KARVEL_NEEDS(WorkbookCellText, nothing);
TEST(WorkbookCellText, CutsLongTextsWithoutSplittingACharacter) {
  // 32,765 letters and then emoji, each two UTF-16 units.
  std::string text(32765, 'a');
  for (int i = 0; i < 4; ++i) text += "\xf0\x9f\x98\x80";
  // These are 32,773 units. Keeping 32,766 before the ellipsis would take the letters and half an
  // emoji, so the result may be one unit shorter than the limit.
  const QString cut = QString::fromStdString(workbook_cell_text(text));
  EXPECT_LE(cut.size(), 32767);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
  EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
  EXPECT_EQ(workbook_cell_text(std::string(32767, 'a')), std::string(32767, 'a'));
}

TEST_F(Workbook, ANameOfTwoHundredAndFiftyFiveBytesCanBeWritten) {
  const QString name = QString(250, 'w') + ".xlsx";
  ASSERT_EQ(QFile::encodeName(name).size(), 255);
  write(QDir::current().filePath(name));
  EXPECT_EQ(read_workbook(name)[1][0], (Cell{"n", "1"}));
  // Hidden files are listed too, so a temporary file left behind would show.
  EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST_F(Workbook, FollowsTheUmaskAndAReplacedFileKeepsItsPermissions) {
  {
    Umask mask(077);
    write("private.xlsx");
    EXPECT_EQ(mode_of("private.xlsx"), 0600u);
  }
  {
    Umask mask(022);
    write("shared.xlsx");
    EXPECT_EQ(mode_of("shared.xlsx"), 0644u);
    // 0640 differs from the 0644 the umask gives, so lost permissions would be noticed.
    ASSERT_EQ(::chmod("shared.xlsx", 0640), 0);
    write("shared.xlsx");
    EXPECT_EQ(mode_of("shared.xlsx"), 0640u);
  }
}

// The library does not check the writes of its temporary sheet file: when they fail the sheet
// is cut short, and the workbook must then be refused rather than saved.
TEST_F(Workbook, ASheetCutShortIsRefusedAndNothingIsSaved) {
  // By default this signal ends the process; when it is ignored, the write fails with an error
  // instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  rlimit small = saved;
  small.rlim_cur = 16384;
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::vector<std::vector<Value>> rows;
  // The names alone come to 8000 x 23 = 184,000 bytes, far more than the limit of 16,384.
  for (int i = 0; i < 8000; ++i)
    rows.push_back({std::int64_t{i}, std::string("Green tea, loose leaves")});
  std::string failure;
  try {
    write_workbook(QDir::current().filePath("cut.xlsx"), {"ID", "Name"}, rows);
  } catch (const std::runtime_error& e) {
    failure = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_NE(failure.find("cannot write "), std::string::npos) << failure;
  EXPECT_FALSE(QFile::exists("cut.xlsx"));
  EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden), QStringList{});
}

}  // namespace
