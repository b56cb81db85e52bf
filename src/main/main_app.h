#pragma once

#include <QFrame>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <type_traits>

#include "main/toolkit/widgets.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// The page area: reports its width whenever it is resized.
class PageArea : public QFrame {
  Q_OBJECT

 public:
  using QFrame::QFrame;

 signals:
  void resized(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// Builds a page in the page area; the role is given only to pages that take it.
using PageClass = std::function<QWidget*(QWidget* parent, const std::optional<QString>& role)>;

template <class Page>
PageClass page_class() {
  return [](QWidget* parent, const std::optional<QString>& role) -> QWidget* {
    if constexpr (std::is_constructible_v<Page, QWidget*, QString>) {
      if (role) return new Page(parent, *role);
    }
    return new Page(parent);
  };
}

// What every till shows while the server's standby does not confirm changes, and says when
// it does again.
inline constexpr const char* kStandbyStatus =
    "The standby server is not confirming: sales are recorded on the main server only.";
inline constexpr const char* kStandbyBack = "The standby server is confirming again.";
// Logout while the database cannot be reached: the login could not open, so nothing ends.
inline constexpr const char* kLogoutUnreachable =
    "Not logged out: the database cannot be reached, and the login needs it. Log out again "
    "when it answers.";

// The working window after a login: the sidebar of the role's pages and the page area.
class MainApp : public TopWindow {
  Q_OBJECT

 public:
  // Logout starts the program anew with `restart_arguments`.
  MainApp(const QString& username, const QString& role, QStringList restart_arguments = {});

  void setup_styles();
  QPushButton* nav_btn(const QString& text, std::function<void()> command);
  void show_page(const PageClass& page, bool pass_role = false);
  void show_dash();
  // The page area's resize handler while the dashboard shows a banner.
  void on_container_resize(int width);
  // One dashboard card, not yet placed.
  QFrame* create_card(QWidget* parent, const QString& title, const QString& value,
                      const QString& colour);
  void logout();

  QString username;
  QString role;
  QPixmap dash_img;

 private:
  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QFrame* sidebar;
  PageArea* container;
  QLabel* banner_label = nullptr;
  QLabel* standby_status_ = nullptr;

  // The window's parts, built in this order.
  void set_icon_soon();
  void build_sidebar(class QHBoxLayout* layout);
  void add_page_entries();
  void add_logout_button();
  void build_page_area(QHBoxLayout* layout);
  void add_standby_status(QVBoxLayout* area_holder);

  enum class ResizeHandler { Remove, Keep };
  void clear_container(ResizeHandler handler = ResizeHandler::Remove);
  // The dashboard's banner, or the spacer when none is set; a banner that cannot be shown
  // writes the "Banner Error: " line and places neither.
  void place_banner(class Connection& conn, QVBoxLayout* layout);
  // Returns the figures as said: "Inventory 143 Units. Revenue $48.49. Low Stock 1 Items.",
  // or nothing when they could not be read.
  QString place_cards(Connection& conn, QFrame* card_row);

  QStringList restart_arguments_;
  QImage banner_source_;  // the decoded banner, stretched anew on each resize

  QVBoxLayout* sidebar_layout_;
  QVBoxLayout* container_layout_;
  class QScrollArea* page_scroll_;
  QMetaObject::Connection container_resize_;
  QString shown_page_;  // the shown page's name, said when a sidebar entry opens it
};
