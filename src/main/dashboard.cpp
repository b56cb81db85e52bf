#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <iostream>

#include "database/branding.h"
#include "database/database.h"
#include "database/sales.h"
#include "main/main_app.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/formatting.h"
#include "main/toolkit/image_file.h"
#include "main/toolkit/theme.h"

namespace {

constexpr int kBannerHeight = 200;

// A numeric sum as SQLite gives it: integers and reals as they are, null as 0.
double as_number(const Value& v) {
  if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (auto d = std::get_if<double>(&v)) return *d;
  return 0;
}

// The banner `width` logical pixels wide, drawn at the screen's own resolution: at 200 % from
// twice the pixels, not enlarged from the 100 % picture.
QPixmap stretched(const QImage& image, int width, qreal ratio) {
  QPixmap pixmap =
      QPixmap::fromImage(image.scaled(qRound(width * ratio), qRound(kBannerHeight * ratio),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

}  // namespace

void MainApp::show_dash() {
  clear_container(ResizeHandler::Keep);
  auto* layout = static_cast<QVBoxLayout*>(container->layout());
  auto conn = get_connection();

  place_banner(conn, layout);

  auto* welcome = theme::label(container, QStringLiteral("Welcome, %1").arg(username),
                               theme::arial(32, true), theme::kAccent);
  welcome->setObjectName("welcome_label");
  auto* row = new QHBoxLayout;
  row->setContentsMargins(40, 0, 0, 0);
  row->addWidget(welcome, 0, Qt::AlignLeft);
  layout->addLayout(row);

  auto* card_row = new QFrame(container);
  card_row->setObjectName("card_row");
  card_row->setStyleSheet("#card_row { background: transparent; }");
  card_row->setAccessibleName("Dashboard figures");
  auto* card_holder = new QHBoxLayout;
  card_holder->setContentsMargins(40, 40, 40, 40);
  card_holder->addWidget(card_row);
  layout->addLayout(card_holder);
  layout->addStretch(1);

  // Opening the dashboard says its figures, which a screen reader could not otherwise reach.
  const QString figures = place_cards(conn, card_row);
  shown_page_ = figures.isEmpty() ? QStringLiteral("Dashboard") : "Dashboard. " + figures;
}

void MainApp::place_banner(Connection& conn, QVBoxLayout* layout) {
  try {
    const Value path = banner_path(conn);
    const QString file = is_null(path) ? QString() : QString::fromStdString(display_text(path));
    if (file.isEmpty() || !QFileInfo::exists(file)) {
      auto* spacer = new QFrame(container);
      spacer->setObjectName("banner_spacer");
      spacer->setFixedHeight(20);
      spacer->setStyleSheet("#banner_spacer { background: transparent; }");
      layout->addWidget(spacer);
      return;
    }
    banner_source_ = decode_image_file(file);
    int width = container->width() - 80;
    if (width < 100) width = 850;
    dash_img = stretched(banner_source_, width, container->devicePixelRatioF());
    banner_label = new QLabel(container);
    banner_label->setObjectName("banner_label");
    banner_label->setAccessibleName("Banner");
    banner_label->setPixmap(dash_img);
    // The picture follows the page area's width; it must not hold the area at its own width,
    // or a window once widened could never be narrowed again.
    banner_label->setMinimumWidth(1);
    auto* holder = new QHBoxLayout;
    holder->setContentsMargins(40, 20, 40, 10);
    holder->addWidget(banner_label, 0, Qt::AlignHCenter);
    layout->addLayout(holder);
    if (!container_resize_)
      container_resize_ =
          connect(container, &PageArea::resized, this, [this](int w) { on_container_resize(w); });
  } catch (const std::exception& e) {
    std::cout << "Banner Error: " << e.what() << std::endl;
  }
}

QString MainApp::place_cards(Connection& conn, QFrame* card_row) {
  try {
    const auto [stock, revenue, low] = dashboard_figures(conn);
    const bool no_stock = is_null(stock) || as_number(stock) == 0;
    const QString stock_text =
        no_stock ? QStringLiteral("0") : QString::fromStdString(display_text(stock));

    // The cards stand in one row, each 280 wide where the row has room; where it has not, all
    // three narrow evenly down to 200, so the page never needs to scroll sideways.
    auto* row = new QHBoxLayout(card_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
      QString title, value, colour;
    } cards[] = {
        {"Inventory", stock_text + " Units", theme::kAccent},
        {"Revenue", QString::fromStdString(money_text(as_number(revenue), true)),
         theme::kAddColour},
        {"Low Stock", QString::fromStdString(display_text(low)) + " Items", theme::kDeleteColour},
    };
    QStringList said;
    for (int c = 0; c < 3; ++c) {
      said << cards[c].title + " " + cards[c].value + ".";
      auto* cell = new QHBoxLayout;
      cell->setContentsMargins(10, 0, 10, 0);
      cell->addWidget(create_card(card_row, cards[c].title, cards[c].value, cards[c].colour));
      row->addLayout(cell);
    }
    row->addStretch(1);
    return said.join(' ');
  } catch (const std::exception& e) {
    std::cout << "Stats Error: " << e.what() << std::endl;
  }
  return {};
}

namespace {
// A card asks for 280 x 140 and takes less width, down to 200, when the row is short of it.
class Card : public QFrame {
 public:
  using QFrame::QFrame;
  QSize sizeHint() const override { return {280, 140}; }
};
}  // namespace

QFrame* MainApp::create_card(QWidget* parent, const QString& title, const QString& value,
                             const QString& colour) {
  auto* card = new Card(parent);
  card->setObjectName("card");
  // One object for a screen reader: "Inventory 143 Units".
  card->setAccessibleName(title + " " + value);
  card->setFixedHeight(140);
  card->setMinimumWidth(200);
  card->setMaximumWidth(280);
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  card->resize(280, 140);
  card->setStyleSheet(QStringLiteral("#card { background-color: %1; border: 1px solid %2; }")
                          .arg(theme::kCardBackground, theme::kFrameBorder));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* title_label = theme::label(card, title, theme::arial(13, true), theme::kMutedText);
  title_label->setObjectName("card_title");
  auto* value_label = theme::label(card, value, theme::arial(26, true), colour);
  value_label->setObjectName("card_value");
  layout->addSpacing(20);
  layout->addWidget(title_label, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
  layout->addWidget(value_label, 0, Qt::AlignHCenter);
  layout->addSpacing(5);
  layout->addStretch(1);
  return card;
}

void MainApp::on_container_resize(int width) {
  if (dash_img.isNull() || banner_source_.isNull()) return;
  const int w = width - 80;
  if (w <= 100) return;
  dash_img = stretched(banner_source_, w, container->devicePixelRatioF());
  if (banner_label) banner_label->setPixmap(dash_img);
}
