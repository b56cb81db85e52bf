// A program killed while it writes a backup or an export leaves no temporary file behind, and
// the file it was replacing stays as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include "admin_pages/report_export.h"
#include "database/backup.h"
#include "database/schema.h"
#include "database/staged_file.h"
#include "main/toolkit/workbook.h"
#include "support/case_name.h"
#include "support/fixtures.h"
#include "support/images.h"

namespace {

struct KillCase {
  // Also selects the writer in write_in_child, so renaming a case changes what it runs.
  const char* name;
  const char* target;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledWriter : public WorkDirTest, public testing::WithParamInterface<KillCase> {};

// Tells the parent that writing is under way, then waits to be killed.
[[noreturn]] void signal_and_wait(int pipe_fd) {
  const char ready = 1;
  (void)::write(pipe_fd, &ready, 1);
  // pause returns after a handled signal, so the loop is needed to keep the promise of never
  // returning.
  for (;;) ::pause();
}

std::vector<Value> sale_row(std::size_t r) {
  return {static_cast<std::int64_t>(r + 1), std::string("Tea"), std::int64_t{2}, 5.0,
          std::string("2024-01-05 10:00")};
}

void write_in_child(const std::string& what, const QString& target, int pipe_fd) {
  const QStringList headings{"Sale ID", "Product", "Qty", "Total", "Date"};
  // "backup" and "pdf" are matched by name, and every other name runs the workbook writer.
  if (what == "backup") {
    // The first block is written to the staged file and the child stops there, so the copy is
    // never finished and the target is never replaced.
    StagedFile staged(target, StagedFile::Access::Private);
    backup_database_file(kDatabaseFile, {[&](const char* data, std::size_t size) {
                                           staged.write(data, size);
                                           signal_and_wait(pipe_fd);
                                         },
                                         [&] { return staged.hidden_name(); }});
  } else if (what == "pdf") {
    write_pdf_report(target, {headings, 5000, sale_row, {}, "2026-12-16 09:30"},
                     [pipe_fd](std::size_t done) {
                       // Stops with 1024 or more of the 5000 rows done. The comparison is not for
                       // equality, so it does not depend on the exact counts the writer reports.
                       if (done >= 1024) signal_and_wait(pipe_fd);
                       return true;
                     });
  } else {
    write_workbook(target, headings, 50000, sale_row, [pipe_fd](std::size_t done) {
      // The same idea at 20480 of 50000 rows, so the kill falls in the middle of the sheet.
      if (done >= 20480) signal_and_wait(pipe_fd);
      return true;
    });
  }
}

TEST_P(KilledWriter, LeavesNoTemporaryFileAndTheOldFileWhole) {
  const KillCase& c = GetParam();
  if (std::string(c.name) == "backup") SQLITE_FILE_ONLY();  // a byte copy of the file
  create_tables();
  sql("INSERT INTO products (name) VALUES ('Tea')");
  const QString target = QDir::current().filePath(c.target);
  write_file(target, "the old file");
  // Taken before the fork and with hidden files included, so a leftover with a dotted name would
  // show up in the comparison.
  const QStringList before = QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    // An exception must not climb into the copy of the test runner that the child inherited. _exit
    // then ends the child without running the parent's exit handlers a second time.
    try {
      write_in_child(c.name, target, pipe_fds[1]);
    } catch (...) {
    }
    ::_exit(3);  // it finished without being killed: the parent reads no signal
  }
  ::close(pipe_fds[1]);
  char ready = 0;
  // This blocks until the child is in the middle of writing. The parent has closed its own write
  // end, so if the child ends early the read returns 0 instead of waiting for ever.
  ASSERT_EQ(::read(pipe_fds[0], &ready, 1), 1) << "the child ended before it wrote";
  ::close(pipe_fds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // waitpid has returned, so the child is gone and its files are closed before the folder is
  // listed. An exit with status 3 would make this false.
  EXPECT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
  EXPECT_EQ(read_file(target), "the old file");
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledWriter,
                         testing::Values(KillCase{"backup", "shop.db"},
                                         KillCase{"pdf", "report.pdf"},
                                         KillCase{"workbook", "report.xlsx"}),
                         NameField());

}  // namespace
