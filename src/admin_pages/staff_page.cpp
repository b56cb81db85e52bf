/*
 * Builds the staff page from a search row, a form and a table, and turns the form's buttons into
 * changes to the stored accounts. A search and each successful add, update or delete run
 * load_data(), which refills the table from the database. Selecting a row runs on_select(), which
 * fills the form from it; the ID in u_id is then the key that update_u() and delete_u() work on.
 */
#include "admin_pages/staff_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "database/failure.h"
#include "database/staff.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/failure.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/record_page.h"
#include "main/toolkit/row_model.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"

using theme::named;

namespace {

// The insert was refused because another account has this user name: the user name is the
// only UNIQUE column of the accounts.
bool name_taken(const DbError& e) { return e.unique_violation(); }

}  // namespace

StaffPage::StaffPage(QWidget* parent) : QFrame(parent) {
  RecordPageLayout record(this, "StaffPage", "Staff Management");

  // The callback reads tree, which is made further down, so no search may be triggered before the
  // constructor has got past that line.
  search_entry =
      record
          .add_search_row("Search username...", 250, {5, 7, 4, 2},
                          [this] {
                            load_data();
                            announce(tree, listed_text(tree->row_count(), "account", "accounts"));
                          })
          .entry;

  QGridLayout* grid = nullptr;
  QFrame* form = record.add_form(false, grid);
  u_id = named(theme::entry(form, "ID", 50), "u_id");
  // Read-only because update_u() and delete_u() use this text as the key of the account to change:
  // it has to come from a row, not from typing.
  u_id->setReadOnly(true);
  un = named(theme::entry(form, "Username", 150), "un");
  pw = named(theme::entry(form, "Password", 150), "pw");
  pw->setEchoMode(QLineEdit::Password);
  rl = named(new TextCombo(form, "Role"), "rl");
  for (const char* role : kRoles) rl->addItem(role);
  rl->setCurrentText(kSellerRole);
  rl->setFixedWidth(120);
  auto* add_btn = named(theme::button(form, "Add", 70, theme::kAddColour), "add_btn");
  auto* update_btn = named(theme::button(form, "Update", 70, theme::kUpdateColour), "update_btn");
  auto* delete_btn = named(theme::button(form, "Delete", 70, theme::kDeleteColour), "delete_btn");
  theme::form_row(
      grid, {{u_id, 5}, {un, 5}, {pw, 5}, {rl, 5}, {add_btn, 5}, {update_btn, 5}, {delete_btn, 5}},
      15);
  grid->setColumnStretch(7, 1);

  tree = named(new TableView(this, {"ID", "User", "Role"}, 150, "Staff accounts"), "tree");
  record.add_table(tree);
  // 1 and 2 are positions in the table's header list, counted from 0: User goes to un and Role to
  // rl. Reordering the headers means changing these too.
  record_form = RecordForm(u_id).entry(un, 1).combo(rl, 2);

  connect(add_btn, &QPushButton::clicked, this, guarded("add_u", [this] { add_u(); }));
  connect(update_btn, &QPushButton::clicked, this, guarded("update_u", [this] { update_u(); }));
  connect(delete_btn, &QPushButton::clicked, this, guarded("delete_u", [this] { delete_u(); }));
  connect(tree, &TableView::selection_changed, this, guarded("on_select", [this] { on_select(); }));

  // Comes last, since load_data() reads search_entry and fills tree.
  load_data();
}

void StaffPage::load_data() {
  // The table hands out its cells, the query fills them and append_table() takes them back by
  // move, so cells must not be used after that.
  CellTable cells = tree->take_for_reload();
  const std::string search = text_of(search_entry);
  if (search.empty())
    list_staff(cells);
  else
    search_staff(search, cells);
  tree->append_table(std::move(cells));
}

void StaffPage::on_select() {
  // The password is never shown: a new one is typed, or the old one stays.
  if (record_form.copy_focused_row(*tree)) pw->clear();
}

void StaffPage::add_u() {
  // Checked before the database is touched: a new account needs both, whereas update_u() accepts
  // an empty password.
  if (un->text().isEmpty() || pw->text().isEmpty()) {
    dialogs().warning("Error", "Please fill all fields");
    return;
  }
  const auto failure = failure_of([&] {
    try {
      add_staff(text_of(un), text_of(pw), rl->currentText().toStdString());
    } catch (const DbError& e) {
      // Replaces the database's wording with one the user can act on; other errors pass through
      // unchanged.
      if (name_taken(e)) throw std::runtime_error("Username already exists");
      throw;
    }
  });
  // Shown once the connection is closed, so no lock is held while the box is open.
  if (failure) {
    dialogs().error("Error", *failure);
    return;
  }
  // Copied before the reload, so the announcement does not depend on what the reload does to the
  // form.
  const QString name = un->text();
  reload_after_change("load_data", [this] { load_data(); });
  announce(tree, QStringLiteral("Added account %1.").arg(name));
}

bool StaffPage::account_selected() {
  return record_form.holds_record(tree, "Select an account first.");
}

void StaffPage::update_u() {
  if (!account_selected()) return;
  std::optional<std::string> password;
  // An empty field leaves the optional unset, which keeps the stored password. on_select() clears
  // the field, so this is the normal state after picking a row.
  if (!pw->text().isEmpty()) password = text_of(pw);
  // A count of 0 means that no account has this ID any more, for instance because it was deleted
  // elsewhere while it stood in this form.
  if (update_staff(text_of(u_id), text_of(un), password, rl->currentText().toStdString()) == 0) {
    dialogs().error("Error", "This staff account no longer exists.");
    return;
  }
  load_data();
  dialogs().info("Success", "Staff updated");
}

void StaffPage::delete_u() {
  if (!account_selected()) return;
  const QString name = un->text();
  const auto found = staff_username(text_of(u_id));
  // Goes by the name stored under this ID, not by un, which can be typed over. Lower-casing makes
  // "Admin" and "ADMIN" match too; a missing row or a null name goes on to the question.
  if (found && !is_null(*found) &&
      QString::fromStdString(display_text(*found)).toLower() == "admin") {
    dialogs().error("Error", "Cannot delete main admin");
    return;
  }
  if (!dialogs().ask_yes_no("Confirm", "Delete this user?",
                            QStringLiteral("%1, ID %2").arg(name, u_id->text())))
    return;
  delete_staff(text_of(u_id));
  load_data();
  announce(tree, QStringLiteral("Deleted account %1.").arg(name));
}
