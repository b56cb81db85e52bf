/*
 * Builds the customer directory page and carries out its buttons' work. The constructor checks the
 * role first; for a refused role it builds only the access-denied panel, so the entries and the
 * table stay null and the other handlers must not run. Otherwise a row selected in the table is
 * copied into the form, and Add, Update and Delete act on what the form holds. A change that
 * succeeds reloads the table, clears the form and is announced, in that order; one that fails
 * leaves by exception before any of these steps.
 */
#include "ops_pages/customer_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "database/customers.h"
#include "database/failure.h"
#include "database/staff.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/record_page.h"
#include "main/toolkit/row_model.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"

using theme::named;

UserManagementPage::UserManagementPage(QWidget* parent, QString role)
    : QFrame(parent), user_role(std::move(role)) {
  setObjectName("UserManagementPage");
  setStyleSheet("#UserManagementPage { background: transparent; }");
  // This check must come before RecordPageLayout, because show_access_denied installs its own
  // layout on the page and a widget takes only one.
  if (!role_reaches_back_office(user_role.toStdString())) {
    show_access_denied();
    return;
  }
  RecordPageLayout record(this, "UserManagementPage", "Customer Directory");

  QGridLayout* grid = nullptr;
  form = record.add_form(true, grid);
  c_id = named(theme::entry(form, "ID", 50), "c_id");
  c_id->setReadOnly(true);
  c_name = named(theme::entry(form, "Full Name", 150), "c_name");
  c_phone = named(theme::entry(form, "Phone", 120), "c_phone");
  c_email = named(theme::entry(form, "Email", 150), "c_email");
  auto* add_btn = named(theme::button(form, "Add", 70, theme::kAddColour), "add_btn");
  auto* update_btn = named(theme::button(form, "Update", 70, theme::kUpdateColour), "update_btn");
  btn_delete = named(theme::button(form, "Delete", 70), "btn_delete");
  theme::form_row(grid,
                  {{c_id, 5},
                   {c_name, 5},
                   {c_phone, 5},
                   {c_email, 5},
                   {add_btn, 2},
                   {update_btn, 2},
                   {btn_delete, 2}},
                  15);
  grid->setColumnStretch(7, 1);

  // Disabled for everyone but administrators: the fill stays red, the text turns grey.
  theme::set_button_colours(btn_delete, theme::kDeleteColour, {}, theme::kDeleteColour,
                            theme::kMutedText);
  // The button stays visible but disabled, so its click never reaches delete_customer for other
  // roles.
  if (!role_is_admin(user_role.toStdString())) btn_delete->setEnabled(false);

  tree = named(new TableView(this, {"ID", "Name", "Phone", "Email"}, 100, "Customers"), "tree");
  record.add_table(tree);
  // The numbers are table columns and must follow the heading order above: 1 is Name, 2 is Phone,
  // 3 is Email.
  record_form = RecordForm(c_id).entry(c_name, 1).entry(c_phone, 2).entry(c_email, 3);

  connect(add_btn, &QPushButton::clicked, this,
          guarded("add_customer", [this] { add_customer(); }));
  connect(update_btn, &QPushButton::clicked, this,
          guarded("update_customer", [this] { update_customer(); }));
  connect(btn_delete, &QPushButton::clicked, this,
          guarded("delete_customer", [this] { delete_customer(); }));
  connect(tree, &TableView::selection_changed, this, guarded("on_select", [this] { on_select(); }));

  // Comes last because it fills the table through tree, which has to exist by now.
  load_customers();
}

void UserManagementPage::show_access_denied() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(50, 50, 50, 50);
  auto* panel = named(new QFrame(this), "access_denied");
  panel->setStyleSheet(
      QStringLiteral("#access_denied { background-color: %1; }").arg(theme::kRaised));
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(20, 0, 20, 0);
  inner->setSpacing(0);
  auto* lock = named(theme::label(panel, QString::fromUtf8("\U0001F512 ACCESS DENIED"),
                                  theme::arial(30, true), theme::kDeleteColour),
                     "denied_title");
  auto* why = named(theme::label(panel, "Administrative privileges required.", theme::arial(14)),
                    "denied_text");
  inner->addSpacing(20);
  inner->addWidget(lock, 0, Qt::AlignHCenter);
  // The layout's own spacing is 0, so these two spacers add up to a gap of 30 between the title
  // and the text.
  inner->addSpacing(20);
  inner->addSpacing(10);
  inner->addWidget(why, 0, Qt::AlignHCenter);
  inner->addSpacing(10);
  outer->addWidget(panel, 0, Qt::AlignCenter);
}

// Takes a cell table from the view, fills it from the database and moves it back. The cells must
// not be read after the move, and the view gets no new rows if the listing throws.
void UserManagementPage::load_customers() {
  CellTable cells = tree->take_for_reload();
  list_customers(cells);
  tree->append_table(std::move(cells));
}

// The page shows nothing when a change is refused or acts on no customer; a screen reader
// hears why. A refusal still reaches the failure guard as before.
void UserManagementPage::write_or_say(const char* verb, const std::function<void()>& write) {
  try {
    write();
  } catch (const DbError& e) {
    // Only a unique violation gets a spoken reason, as it is the one failure that can be traced to
    // the phone number typed. Other database errors go straight on to the rethrow.
    if (e.unique_violation())
      announce(tree, QStringLiteral("Not %1: the phone number %2 is already in the directory.")
                         .arg(QLatin1String(verb), c_phone->text()));
    // The rethrow also ends the calling handler, so after a refusal the form keeps what was typed
    // and can be corrected.
    throw;
  }
}

bool UserManagementPage::customer_selected() {
  return record_form.holds_record(tree, "Select a customer first.");
}

void UserManagementPage::add_customer() {
  // Checked before the database is touched. Only the e-mail may be left empty.
  if (c_name->text().isEmpty() || c_phone->text().isEmpty())
    return announce(tree, "Not added: a customer needs a name and a phone number.");
  const QString name = c_name->text();
  // The leading :: is needed: inside the class the bare name would find this member, which takes
  // no arguments, instead of the database function.
  write_or_say("added", [&] {
    ::add_customer({text_of(c_name), text_of(c_phone), text_of(c_email)});
  });
  load_customers();
  clear_form();
  announce(tree, QStringLiteral("Added customer %1.").arg(name));
}

void UserManagementPage::update_customer() {
  if (!customer_selected()) return;
  // Read now because clear_form empties the entry before the announcement uses the name.
  const QString name = c_name->text();
  write_or_say("updated", [&] {
    ::update_customer(text_of(c_id), {text_of(c_name), text_of(c_phone), text_of(c_email)});
  });
  load_customers();
  clear_form();
  announce(tree, QStringLiteral("Updated customer %1.").arg(name));
}

void UserManagementPage::delete_customer() {
  if (!customer_selected()) return;
  const QString name = c_name->text();
  // The question names the same ID that is deleted below, so the user confirms exactly that
  // record. Any answer but yes leaves the form and the table as they were.
  if (!dialogs().ask_yes_no("Confirm", "Are you sure you want to delete this customer?",
                            QStringLiteral("%1, ID %2").arg(name, c_id->text())))
    return;
  ::delete_customer(text_of(c_id));
  load_customers();
  clear_form();
  announce(tree, QStringLiteral("Deleted customer %1.").arg(name));
}

void UserManagementPage::on_select() { record_form.copy_focused_row(*tree); }

void UserManagementPage::clear_form() { record_form.clear(); }
