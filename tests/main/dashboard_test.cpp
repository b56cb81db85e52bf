/*
 * Checks the dashboard inside a real main window: its banner, welcome line and three figures, what
 * remains when the database or the picture fails, and how it fits different window sizes. Tests
 * usually put rows or image files in place first, because building the window already reads them,
 * and then inspect widgets found by object name. Error lines are caught from the standard streams.
 * Two tests use a second process, one to double the screen scale and one to measure memory. The
 * last group walks through the admin's pages at two window sizes.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <iostream>

#include "database/schema.h"
#include "main/main_app.h"
#include "main/toolkit/image_file.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "ops_pages/inventory_page.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fixtures.h"
#include "support/images.h"
#include "support/needs.h"

namespace {

class Dashboard : public ShopTest {
 protected:
  // The three cards' value texts, in column order; empty when no card was placed.
  static QStringList card_values(const MainApp& app) {
    QStringList values;
    for (auto* l : child<PageArea>(&app, "container")->findChildren<QLabel*>("card_value"))
      values << l->text();
    return values;
  }
  static QStringList card_titles(const MainApp& app) {
    QStringList titles;
    for (auto* l : child<PageArea>(&app, "container")->findChildren<QLabel*>("card_title"))
      titles << l->text();
    return titles;
  }
  // The spacer takes the banner's place when there is no picture to show. After a banner error
  // there is neither, so its absence alone does not mean that a banner is present.
  static bool has_spacer(const MainApp& app) {
    return child<PageArea>(&app, "container")->findChild<QFrame*>("banner_spacer") != nullptr;
  }
  // Writes the picture and points the settings row with id 1 at it; that row must already exist.
  // The path is relative to the working directory. Empty bytes still leave an empty file behind,
  // so a test for a missing file has to remove it afterwards.
  void set_banner(const QByteArray& bytes, const QString& path = "assets/banner.png") {
    QDir().mkpath(QFileInfo(path).path());
    write_file(path, bytes);
    sql("UPDATE settings SET banner_path=$1 WHERE id=1", {path.toStdString()});
  }
  // No connection of the dashboard is left open: another one can take the whole file at once.
  // (A server's readers hold no lock a writer waits for.)
  void expect_database_free() {
    if (on_server()) return;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(kDatabaseFile, &db), SQLITE_OK);
    // SQLite answers SQLITE_BUSY while another connection holds a conflicting lock, and since this
    // handle has no busy timeout it fails at once instead of waiting.
    EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
};

TEST_F(Dashboard, AFreshShopShowsTheSpacerTheWelcomeAndZeroFigures) {
  // The capture must start before the window is built, because the constructor builds the
  // dashboard and would already have written an error line.
  CaptureStream out(std::cout);
  MainApp app("admin", "Admin");
  EXPECT_TRUE(has_spacer(app));
  EXPECT_EQ(child<QLabel>(&app, "banner_label"), nullptr);
  EXPECT_EQ(child<PageArea>(&app, "container")->findChild<QLabel*>("welcome_label")->text(),
            "Welcome, admin");
  EXPECT_EQ(card_titles(app), (QStringList{"Inventory", "Revenue", "Low Stock"}));
  EXPECT_EQ(card_values(app), (QStringList{"0 Units", "$0.00", "0 Items"}));
  auto* card = child<PageArea>(&app, "container")->findChild<QFrame*>("card");
  EXPECT_EQ(card->size(), QSize(280, 140));
  EXPECT_EQ(out.text(), "");
  expect_database_free();
}

// The statements run in order before the window exists; the values are then compared in the order
// of the cards: units, revenue, low stock.
struct FiguresCase {
  const char* name;
  std::vector<std::string> statements;
  QStringList values;
  bool texts_in_number_columns = false;  // which only the file's columns hold
};
void PrintTo(const FiguresCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test;
// TestWithParam would bring in a second copy of that base.
class DashboardSums : public Dashboard, public testing::WithParamInterface<FiguresCase> {};

TEST_P(DashboardSums, AreSummedByTheDatabase) {
  if (GetParam().texts_in_number_columns) SQLITE_FILE_ONLY();
  for (const auto& s : GetParam().statements) sql(s);
  MainApp app("sam", "Seller");
  EXPECT_EQ(card_values(app), GetParam().values);
}

// In the first case 5 + 12 gives 17; the deleted 3 is left out of both the sum and the low count.
// With text stock SQLite adds the leading number, so 12 + 0.5 + 0 gives 12.5, and text is never
// low because SQLite sorts it after every number. Revenue is 1000 + 234.50, although the product
// sold is deleted. A stock of 5 or -8 counts as low, 12 does not.
INSTANTIATE_TEST_SUITE_P(
    Shops, DashboardSums,
    testing::Values(
        FiguresCase{"deleted products do not count",
                    {"INSERT INTO products (name, stock, deleted) VALUES "
                     "('a', 5, 0), ('b', 12, 0), ('c', 3, 1)"},
                    {"17 Units", "$0.00", "1 Items"}},
        FiguresCase{
            "negative stock lowers the sum and is low",
            {"INSERT INTO products (name, stock, deleted) VALUES ('a', 5, 0), ('b', -8, 0)"},
            {"-3 Units", "$0.00", "2 Items"}},
        FiguresCase{"text stock makes the sum a real and is never low",
                    {"INSERT INTO products (name, stock, deleted) VALUES ('a', 12, 0), "
                     "('b', '0.5 kg', 0), ('c', 'none', 0)"},
                    {"12.5 Units", "$0.00", "0 Items"},
                    true},
        FiguresCase{"zero sum as a real shows 0",
                    {"INSERT INTO products (name, stock, deleted) VALUES ('a', 'x', 0)"},
                    {"0 Units", "$0.00", "0 Items"},
                    true},
        FiguresCase{"revenue is grouped with two decimals, deleted products counted",
                    {"INSERT INTO products (name, stock, deleted) VALUES ('gone', 50, 1)",
                     "INSERT INTO sales (product_id, qty, total_price) VALUES "
                     "(1, 1, 1000), (1, 1, '234.50')"},
                    {"0 Units", "$1,234.50", "0 Items"}},
        FiguresCase{"negative revenue has its minus after the dollar",
                    {"INSERT INTO sales (product_id, qty, total_price) VALUES (1, -2, -24)"},
                    {"0 Units", "$-24.00", "0 Items"}}),
    CaseName());

// In each case exactly one of the three flags is set: the picture is shown, the spacer stands in
// for it, or an error line is written. A missing file is an ordinary state and gets the spacer,
// while a file that cannot be decoded is an error.
struct BannerCase {
  const char* name;
  QByteArray bytes;  // empty: no file at the stored path
  bool shown;
  bool spacer;
  bool error_line;
};
void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

class DashboardBanner : public Dashboard, public testing::WithParamInterface<BannerCase> {};

TEST_P(DashboardBanner, ShowsADecodableImageWhateverItsName) {
  set_banner(GetParam().bytes);
  // Only the file goes; the settings row still names it, so the page meets a stored path with
  // nothing behind it.
  if (GetParam().bytes.isEmpty()) QFile::remove("assets/banner.png");
  CaptureStream out(std::cout);
  MainApp app("sam", "Seller");
  EXPECT_EQ(child<QLabel>(&app, "banner_label") != nullptr, GetParam().shown);
  EXPECT_EQ(has_spacer(app), GetParam().spacer);
  // Searching backwards from position 0 can match only at the very start. Comparing with the flag
  // works both ways, so an unexpected error line in a good case fails too.
  EXPECT_EQ(out.text().rfind("Banner Error: ", 0) == 0, GetParam().error_line) << out.text();
  EXPECT_EQ(card_values(app).size(), 3);
  EXPECT_NE(child<PageArea>(&app, "container")->findChild<QLabel*>("welcome_label"), nullptr);
  if (GetParam().shown) {
    // The small 40 x 10 picture is enlarged to the full banner size, its proportions not being
    // kept.
    EXPECT_EQ(child<QLabel>(&app, "banner_label")->pixmap().size(), QSize(850, 200));
  }
  expect_database_free();
}

// The first 200 bytes still hold the PNG signature and the header with the size, so the start
// looks like a proper image whose data then breaks off.
QByteArray truncated_png() { return png_bytes(300, 300).left(200); }

// The last file claims ten thousand million pixels, which at four bytes each would need about 40
// GB, so it has to end in an error line rather than in an attempt to draw it.
INSTANTIATE_TEST_SUITE_P(
    Files, DashboardBanner,
    testing::Values(BannerCase{"png", png_bytes(40, 10), true, false, false},
                    BannerCase{"jpeg under a png name", jpeg_bytes(40, 10), true, false, false},
                    BannerCase{"file removed", {}, false, true, false},
                    BannerCase{"text file", "not an image at all\n", false, false, true},
                    BannerCase{"truncated png", truncated_png(), false, false, true},
                    BannerCase{"png claiming 100000 x 100000", png_claiming_size(100000, 100000),
                               false, false, true}),
    CaseName());

TEST_F(Dashboard, ABrokenSettingsOrProductsTableWritesItsLineAndTheRestIsBuilt) {
  // The messages are compared word for word below, and a server could otherwise send them in
  // another language.
  SERVER_MESSAGES_IN_ENGLISH();
  sql("DROP TABLE settings");
  {
    CaptureStream out(std::cout);
    MainApp app("sam", "Seller");
    EXPECT_EQ(out.text(), engine_text("Banner Error: no such table: settings\n",
                                      "Banner Error: relation \"settings\" does not exist\n"));
    EXPECT_FALSE(has_spacer(app));
    EXPECT_EQ(card_values(app).size(), 3);
  }
  // Brings the settings table back so that the second half fails on products alone. The inner
  // block has already ended the first window and its capture, so neither can add to the second
  // capture.
  create_tables();
  sql("DROP TABLE products");
  // The table exists but has no "deleted" column, so the query for the figures fails while the
  // banner part still works.
  sql("CREATE TABLE products (id INTEGER PRIMARY KEY, stock INTEGER)");
  CaptureStream out(std::cout);
  MainApp app("sam", "Seller");
  EXPECT_EQ(out.text(), engine_text("Stats Error: no such column: deleted\n",
                                    "Stats Error: column \"deleted\" does not exist\n"));
  EXPECT_TRUE(has_spacer(app));
  // A failed query leaves no cards at all, rather than some of them or cards showing zero.
  EXPECT_TRUE(card_values(app).isEmpty());
  EXPECT_NE(child<PageArea>(&app, "container")->findChild<QLabel*>("welcome_label"), nullptr);
  expect_database_free();
}

TEST_F(Dashboard, AFailedFirstBuildLeavesThePageAreaEmptyAndTheSidebarWorking) {
  make_database_unreachable();
  CaptureStream err(std::cerr);
  MainApp app("sam", "Admin");
  EXPECT_NE(err.text().find("Exception in show_dash"), std::string::npos);
  // A till cut off from its server is told so; on the file nothing is shown.
  const auto boxes = dialogs->take();
  EXPECT_EQ(boxes.size(), on_server() ? 1u : 0u);
  for (const Box& box : boxes) EXPECT_EQ(box.title, "Error");
  EXPECT_TRUE(child<PageArea>(&app, "container")
                  ->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)
                  .isEmpty());
  // The database is still out of reach here, yet the settings page must open. Only direct children
  // are counted, so the 1 stands for the page itself and not for the widgets inside it.
  for (auto* b : child<QFrame>(&app, "sidebar")->findChildren<QPushButton*>())
    if (b->text() == "Settings / Banner") b->click();
  EXPECT_EQ(
      child<PageArea>(&app, "container")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
      1);
}

TEST_F(Dashboard, TheBannerFollowsThePageAreaWidthByTheTwoRules) {
  set_banner(png_bytes(40, 10));
  MainApp app("sam", "Seller");
  ASSERT_NE(child<QLabel>(&app, "banner_label"), nullptr);
  EXPECT_EQ(app.dash_img.size(), QSize(850, 200));  // built before any layout
  app.resize(1400, 800);
  app.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
  // The width is read from the laid-out page area instead of being written down, since it depends
  // on how much the sidebar takes.
  const int area = child<PageArea>(&app, "container")->width();
  EXPECT_EQ(app.dash_img.size(), QSize(area - 80, 200));
  EXPECT_EQ(child<QLabel>(&app, "banner_label")->pixmap().size(), QSize(area - 80, 200));

  // On resize a width of 100 or less leaves the last size.
  for (int narrow : {180, 150}) {
    // The event is sent by hand, so the page area keeps its real geometry and the handler sees
    // only the width given here. 180 - 80 = 100 is still too narrow to be used, and so is 150 - 80
    // = 70.
    QResizeEvent event(QSize(narrow, 600), child<PageArea>(&app, "container")->size());
    QCoreApplication::sendEvent(child<PageArea>(&app, "container"), &event);
    EXPECT_EQ(app.dash_img.size(), QSize(area - 80, 200)) << narrow;
  }
  // One pixel more crosses the limit: 181 - 80 = 101 is taken as the new width.
  QResizeEvent wider(QSize(181, 600), child<PageArea>(&app, "container")->size());
  QCoreApplication::sendEvent(child<PageArea>(&app, "container"), &wider);
  EXPECT_EQ(app.dash_img.size(), QSize(101, 200));

  // After another page, resizing leaves the held image alone.
  app.show_page(page_class<InventoryPage>(), true);
  // The cache key changes when the pixmap is replaced or redrawn, even at the same size, so it
  // shows a redraw that comparing sizes would miss.
  const qint64 key = app.dash_img.cacheKey();
  app.resize(1300, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(app.dash_img.cacheKey(), key);
}

// At 200 % the banner is drawn from twice the pixels, not enlarged from the 100 % picture: run
// again in a process of its own on a screen scaled twice.
TEST_F(Dashboard, TheBannerIsDrawnForTheScreensPixelsAtTwiceTheScale) {
  // The variable marks the second run. Without it the started process would take the other branch
  // and start yet another process.
  if (qEnvironmentVariableIsSet("KARVEL_TEST_TWICE_SCALED")) {
    // The picture is wider than the banner's pixels can be: in a window 1200 wide that is at most
    // 2 * (1200 - 80) = 2240, so 2400 never has to be enlarged.
    set_banner(png_bytes(2400, 600));
    MainApp app("sam", "Seller");
    app.resize(1200, 800);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    ASSERT_EQ(app.devicePixelRatioF(), 2.0);
    const int area = child<PageArea>(&app, "container")->width();
    const QPixmap shown = child<QLabel>(&app, "banner_label")->pixmap();
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    // The pixmap holds twice the pixels in both directions, 400 for a height of 200, while its
    // size in layout units stays that of the unscaled banner.
    EXPECT_EQ(shown.size(), QSize(2 * (area - 80), 400));
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(area - 80, 200));
    return;
  }
  QProcess twice;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Qt reads the scale factor when the application starts, so it cannot be changed for the process
  // that is already running.
  environment.insert("QT_SCALE_FACTOR", "2");
  environment.insert("KARVEL_TEST_TWICE_SCALED", "1");
  twice.setProcessEnvironment(environment);
  twice.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=Dashboard.TheBannerIsDrawnForTheScreensPixelsAtTwiceTheScale"});
  ASSERT_TRUE(twice.waitForFinished(30000));
  const QString said = QString::fromUtf8(twice.readAllStandardOutput());
  EXPECT_EQ(twice.exitCode(), 0) << said.toStdString();
  // An exit code of 0 is not enough: a filter that matches nothing also ends with 0. If this test
  // is renamed, the filter above must follow, and this line is what notices.
  EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
}

// Each card is one object for a screen reader, its title and its value.
TEST_F(Dashboard, EachCardIsNamedByItsTitleAndValue) {
  add_product(std::string("Tea"), 2.5, std::int64_t{4}, std::string("Drinks"));
  MainApp app("sam", "Admin");
  QStringList names;
  for (auto* card : child<PageArea>(&app, "container")->findChildren<QFrame*>("card"))
    names << card->accessibleName();
  // A stock of 4 counts as low, so the one product appears in the first card and in the last.
  EXPECT_EQ(names, (QStringList{"Inventory 4 Units", "Revenue $0.00", "Low Stock 1 Items"}));
}

TEST_F(Dashboard, ChoosingDashboardAgainReadsTheDatabaseAndTheBannerAgain) {
  MainApp app("sam", "Seller");
  EXPECT_TRUE(has_spacer(app));
  // Picture and row are changed while the window is open, so they can appear only if the click
  // reads both again.
  set_banner(jpeg_bytes(30, 30));
  sql("INSERT INTO products (name, stock, deleted) VALUES ('a', 4, 0)");
  for (auto* b : child<QFrame>(&app, "sidebar")->findChildren<QPushButton*>())
    if (b->text() == "Dashboard") b->click();
  EXPECT_NE(child<QLabel>(&app, "banner_label"), nullptr);
  EXPECT_EQ(card_values(app), (QStringList{"4 Units", "$0.00", "1 Items"}));
}

struct LyingChunkCase {
  const char* name;
  quint32 length;
};
void PrintTo(const LyingChunkCase& c, std::ostream* os) { *os << c.name; }

class LyingPngChunk : public testing::TestWithParam<LyingChunkCase> {};

// Reads one figure, in KiB, from Linux's process status. The field must include its colon: for
// "VmSize:" a line "VmSize:   5120 kB" is cut after the name and trimmed, and its first word gives
// 5120. The result is -1 when no line starts with the field.
long vm_kib(const char* field) {
  QFile status("/proc/self/status");
  status.open(QIODevice::ReadOnly);
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ')[0].toLong();
  return -1;
}

// A few hundred bytes must not cost gigabytes: the decode is refused before it allocates.
KARVEL_NEEDS(LyingPngChunk, nothing);
TEST_P(LyingPngChunk, IsRefusedBeforeAnythingLargeIsAllocated) {
  QTemporaryDir dir;
  const QString path = dir.filePath("banner.png");
  const QByteArray png = png_with_text_chunk_claiming(GetParam().length);
  // The whole file stays below 1200 bytes, so the length its chunk claims cannot be backed by
  // data.
  ASSERT_LT(png.size(), 1200);
  write_file(path, png);

  // Measured in a child process, whose peak starts at what it has now.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child only measures. The exception is swallowed because the refusal itself is checked
  // later in the parent, and _exit ends the child without running the rest of the test program a
  // second time.
  if (child == 0) {
    const long before = vm_kib("VmSize:");
    try {
      decode_image_file(path);
    } catch (...) {
    }
    // The peak of the address space counts memory that was reserved but never touched, so a large
    // buffer shows up even if the decoder gives up before filling it.
    const long growth = vm_kib("VmPeak:") - before;
    (void)::write(pipe_fds[1], &growth, sizeof growth);
    ::_exit(0);
  }
  long growth_kib = -1;
  ASSERT_EQ(::read(pipe_fds[0], &growth_kib, sizeof growth_kib),
            static_cast<ssize_t>(sizeof growth_kib));
  ::waitpid(child, nullptr, 0);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  // The limit is 100 MiB, half of the smallest length claimed by the cases, so reserving the
  // claimed length fails each of them.
  EXPECT_LT(growth_kib, 100 * 1024) << "the decode reserved " << growth_kib / 1024 << " MiB";

  try {
    decode_image_file(path);
    ADD_FAILURE() << "decoded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("not a PNG or JPEG image"), std::string::npos) << e.what();
  }
}

// 0x7FFFFFF0 is 16 bytes short of 2 GiB, 0x40000000 is 1 GiB, and 200u << 20 is 200 MiB.
INSTANTIATE_TEST_SUITE_P(Lengths, LyingPngChunk,
                         testing::Values(LyingChunkCase{"two_gigabytes", 0x7FFFFFF0u},
                                         LyingChunkCase{"one_gigabyte", 0x40000000u},
                                         LyingChunkCase{"two_hundred_megabytes", 200u << 20}),
                         NameField());

class WindowFit : public Dashboard {
 protected:
  static QScrollArea* page_scroll(MainApp& app) {
    return app.findChild<QScrollArea*>("page_scroll");
  }
};

TEST_F(WindowFit, OpensAt1200By800WithTheCardsAndABanner) {
  set_banner(png_bytes(40, 10));
  MainApp app("sam", "Admin");
  app.show();
  QApplication::processEvents();
  EXPECT_EQ(app.size(), QSize(1200, 800));
  // The window must be able to shrink to 984 by 708, which leaves 40 and 60 pixels to spare on a
  // 1024 by 768 screen.
  EXPECT_LE(app.minimumSizeHint().width(), 1024 - 40);
  EXPECT_LE(app.minimumSizeHint().height(), 768 - 60);
}

// From a small laptop's 1024 to 1920: the cards stand whole, evenly narrowed where the row is
// short, and the dashboard never scrolls sideways.
TEST_F(WindowFit, TheCardsFitEveryWidthAndTheDashboardNeverScrollsSideways) {
  set_banner(png_bytes(40, 10));
  MainApp app("sam", "Admin");
  app.show();
  for (const int width : {1024, 1100, 1200, 1440, 1920}) {
    app.resize(width, 768);
    QApplication::processEvents();
    QScrollArea* scroll = page_scroll(app);
    // A maximum of 0 means that there is nothing to scroll to in that direction.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << width;
    const auto cards = child<PageArea>(&app, "container")->findChildren<QFrame*>("card");
    ASSERT_EQ(cards.size(), 3);
    for (QFrame* card : cards) {
      // One pixel of difference is allowed because a width does not always divide by three: 800
      // pixels would be shared as 267, 267 and 266.
      EXPECT_LE(std::abs(card->width() - cards[0]->width()), 1) << width;
      EXPECT_GE(card->width(), 200) << width;
      EXPECT_LE(card->width(), 280) << width;
      // The card's corner is translated into the visible part of the page, so a card that is
      // partly cut off fails even when its own width is right.
      const QRect in_view(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
      EXPECT_TRUE(scroll->viewport()->rect().contains(in_view)) << width;
    }
    // Where the row has room (900 px and more) each keeps its 280.
    EXPECT_TRUE(width < 1440 || cards[0]->width() == 280) << width << " " << cards[0]->width();
    // The banner is the page area's visible width less 80.
    EXPECT_EQ(app.dash_img.width(), scroll->viewport()->width() - 80)
        << width << " container " << child<PageArea>(&app, "container")->width();
  }
}

TEST_F(WindowFit, TheBannerFollowsTheWidthBothWaysAndNeverHoldsTheWindowWide) {
  set_banner(png_bytes(40, 10));
  MainApp app("sam", "Admin");
  app.resize(1900, 1000);
  app.show();
  QApplication::processEvents();
  EXPECT_EQ(app.dash_img.width(), child<PageArea>(&app, "container")->width() - 80);
  app.resize(1100, 800);
  QApplication::processEvents();
  // A label asks for at least the size of its pixmap. If that request reached the window, the wide
  // banner drawn at 1900 would keep it from shrinking to 1100.
  EXPECT_EQ(app.width(), 1100);
  EXPECT_EQ(app.dash_img.width(), child<PageArea>(&app, "container")->width() - 80);
  EXPECT_LE(app.minimumSizeHint().width(), 1024 - 40);
}

TEST_F(WindowFit, TabbingToAControlOutOfViewScrollsItIntoView) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("Drinks"));
  MainApp app("sam", "Admin");
  app.resize(800, 600);
  app.show();
  QApplication::setActiveWindow(&app);
  QPushButton* inventory = nullptr;
  for (auto* b : child<QFrame>(&app, "sidebar")->findChildren<QPushButton*>())
    if (b->text() == "Inventory") inventory = b;
  inventory->click();
  QApplication::processEvents();
  QScrollArea* scroll = page_scroll(app);
  // The test means something only if the page is wider than its view; otherwise the button would
  // be visible from the start.
  ASSERT_GT(scroll->horizontalScrollBar()->maximum(), 0);
  auto* name = child<PageArea>(&app, "container")->findChild<QLineEdit*>("p_name");
  name->setFocus();
  // Tab along the form to its last button, which starts outside the visible part.
  QWidget* target = child<PageArea>(&app, "container")->findChild<QPushButton*>("delete_btn");
  ASSERT_NE(target, nullptr);
  // The limit of 20 ends the loop if Tab never reaches the button, and the check after it then
  // reports that.
  for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), target);
  QApplication::processEvents();
  const QRect in_view(target->mapTo(scroll->viewport(), QPoint(0, 0)), target->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(in_view)) << in_view.x() << "," << in_view.y();
  // The form's entries stay readable; the page scrolls instead of squeezing them.
  for (const char* entry : {"p_name", "p_price", "p_stock"})
    EXPECT_GE(child<PageArea>(&app, "container")->findChild<QLineEdit*>(entry)->width(),
              theme::kEntryMinimumWidth);
}

TEST_F(WindowFit, TabFromLogoutGoesStraightIntoThePage) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("Drinks"));
  MainApp app("sam", "Admin");
  app.resize(800, 600);
  app.show();
  QApplication::setActiveWindow(&app);
  for (auto* b : child<QFrame>(&app, "sidebar")->findChildren<QPushButton*>())
    if (b->text() == "Inventory") b->click();
  QApplication::processEvents();
  QScrollArea* scroll = page_scroll(app);
  // A scroll area that took focus would be a stop of its own between Logout and the first control
  // of the page.
  EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(scroll->accessibleName().isEmpty());
  auto* logout = child<QPushButton>(&app, "logout_btn");
  logout->setFocus(Qt::TabFocusReason);
  QTest::keyClick(logout, Qt::Key_Tab);
  QWidget* first = QApplication::focusWidget();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(child<PageArea>(&app, "container")->isAncestorOf(first))
      << first->metaObject()->className() << " " << first->objectName().toStdString();
}

struct PageFitCase {
  const char* name;
  QSize window;
};
void PrintTo(const PageFitCase& c, std::ostream* os) { *os << c.name; }

class EveryPageFits : public WindowFit, public testing::WithParamInterface<PageFitCase> {};

// Every page of the admin's sidebar, with a banner and a long category: no sideways scrolling,
// and every button inside the window.
TEST_P(EveryPageFits, WithoutScrollingSideways) {
  set_banner(png_bytes(40, 10));
  // A category of 60 letters would widen a page that sizes itself by its longest text.
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string(60, 'C'));
  MainApp app("sam", "Admin");
  app.resize(GetParam().window);
  app.show();
  QApplication::processEvents();
  QScrollArea* scroll = page_scroll(app);
  std::vector<QPushButton*> nav;
  for (auto* b : child<QFrame>(&app, "sidebar")->findChildren<QPushButton*>())
    if (b->objectName() == "nav_btn") nav.push_back(b);
  // The count guards the loop below: were an entry renamed or missing, its page would otherwise go
  // unchecked without notice.
  ASSERT_EQ(nav.size(), 7u);
  for (QPushButton* page : nav) {
    page->click();
    QApplication::processEvents();
    const std::string name = page->text().toStdString();
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << name;
    for (auto* b : child<PageArea>(&app, "container")->findChildren<QPushButton*>()) {
      // Buttons that would not be shown, such as those on a closed tab, have no meaningful
      // position and are passed over.
      if (!b->isVisibleTo(&app)) continue;
      // The rectangle is taken in window coordinates, so a button below the lower edge fails too,
      // which the horizontal scroll bar could not reveal.
      const QRect in_window(b->mapTo(&app, QPoint(0, 0)), b->size());
      EXPECT_TRUE(app.rect().contains(in_window))
          << name << ": " << b->text().toStdString() << " at " << in_window.x() << ","
          << in_window.y() << " " << in_window.width() << "x" << in_window.height();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryPageFits,
                         testing::Values(PageFitCase{"window_1200_by_800", QSize(1200, 800)},
                                         PageFitCase{"laptop_1024_by_768", QSize(1024, 768)}),
                         NameField());

}  // namespace
