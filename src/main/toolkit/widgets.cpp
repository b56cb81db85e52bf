#include "main/toolkit/widgets.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <algorithm>
#include <limits>

namespace {

constexpr int kNoLengthCap = std::numeric_limits<int>::max();

class TextComboAccessible : public QAccessibleWidget {
 public:
  explicit TextComboAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return combo()->currentText();
    if (t == QAccessible::Name && !combo()->accessibleName().isEmpty())
      return combo()->accessibleName();
    return QAccessibleWidget::text(t);
  }

  // The drop-down list and the typed text, as the toolkit's own combo box gives them, so a
  // screen reader can walk the entries and hears the one focused in the open list.
  int childCount() const override { return combo()->isEditable() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(combo()->view());
    if (index == 1 && combo()->isEditable())
      return QAccessible::queryAccessibleInterface(combo()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == combo()->view()) return 0;
    if (combo()->isEditable() && child->object() == combo()->lineEdit()) return 1;
    return -1;
  }

  QStringList actionNames() const override {
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
  }

  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

  void doAction(const QString& name) override {
    if (name == showMenuAction())
      combo()->showPopup();
    else
      QAccessibleWidget::doAction(name);
  }
};

QAccessibleInterface* factory(const QString& class_name, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (class_name == QLatin1String("TopWindow"))
    return new QAccessibleWidget(w, QAccessible::Window);
  if (class_name == QLatin1String("TextCombo")) return new TextComboAccessible(w);
  // A frame that only holds other widgets is a panel, not a window: screen readers take a
  // window for a top-level one (the toolkit reports a bare frame as one).
  if (class_name == QLatin1String("QFrame") || class_name == QLatin1String("QStackedWidget"))
    return new QAccessibleWidget(w, QAccessible::Pane);
  if (class_name == QLatin1String("Announcement"))
    return new QAccessibleWidget(w, QAccessible::Notification);
  return nullptr;
}

QAccessible::UpdateHandler next_update_handler = nullptr;
void mask_password_text(QAccessibleEvent* event);

void pass_on(QAccessibleEvent* event) {
  if (next_update_handler) {
    next_update_handler(event);
    return;
  }
  // The table has applied a model change to its cache before any handler runs, and the desktop
  // bridge ignores it: sent again it would be applied twice.
  if (event->type() == QAccessible::TableModelChanged) return;
  // Sent once more with no handler installed, it reaches the desktop's accessibility bridge.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(mask_password_text);
}

QString masked(const QLineEdit* entry, const QString& text) {
  if (entry->echoMode() == QLineEdit::NoEcho) return {};
  const QChar mask(
      entry->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, entry));
  return QString(text.size(), mask);
}

// The line edit reports typed text to accessibility as typed, whatever its echo mode: a screen
// reader would speak each character of a password. It leaves here as the entry shows it.
void mask_password_text(QAccessibleEvent* event) {
  const auto* entry = qobject_cast<const QLineEdit*>(event->object());
  if (!entry || entry->echoMode() == QLineEdit::Normal) return pass_on(event);
  QObject* object = event->object();
  switch (event->type()) {
    case QAccessible::TextInserted: {
      const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
      QAccessibleTextInsertEvent safe(object, e->changePosition(),
                                      masked(entry, e->textInserted()));
      safe.setCursorPosition(e->cursorPosition());
      return pass_on(&safe);
    }
    case QAccessible::TextRemoved: {
      const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
      QAccessibleTextRemoveEvent safe(object, e->changePosition(), masked(entry, e->textRemoved()));
      safe.setCursorPosition(e->cursorPosition());
      return pass_on(&safe);
    }
    case QAccessible::TextUpdated: {
      const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
      QAccessibleTextUpdateEvent safe(object, e->changePosition(), masked(entry, e->textRemoved()),
                                      masked(entry, e->textInserted()));
      safe.setCursorPosition(e->cursorPosition());
      return pass_on(&safe);
    }
    default:
      return pass_on(event);
  }
}

}  // namespace

void mask_password_text_events() {
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(mask_password_text);
  if (previous != mask_password_text) next_update_handler = previous;
}

void install_accessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    mask_password_text_events();
    return true;
  }();
  (void)installed;
}

Entry::Entry(QWidget* parent) : QLineEdit(parent) {
  install_accessibility();
  setMaxLength(kNoLengthCap);
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!isReadOnly()) {
      accepted_ = text;
      return;
    }
    if (text == accepted_) return;
    // Text that reached a read-only entry (e.g. through the accessibility interface) is undone.
    const int cursor = cursorPosition();
    set_read_only_text(this, accepted_);
    setCursorPosition(std::min(cursor, static_cast<int>(accepted_.size())));
  });
}

std::string text_of(const QLineEdit* entry) { return entry->text().toStdString(); }

void set_read_only_text(QLineEdit* entry, const QString& text) {
  entry->setReadOnly(false);
  entry->setText(text);
  entry->setReadOnly(true);
}

TextCombo::TextCombo(QWidget* parent, const QString& accessible_name) : QComboBox(parent) {
  install_accessibility();
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  setAccessibleName(accessible_name);
  lineEdit()->setMaxLength(kNoLengthCap);
  lineEdit()->setAccessibleName(accessible_name);
  // A fixed width whatever the entries, so a long category never squeezes the form; the open
  // list is as wide as its longest entry.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setFixedWidth(kComboWidth);
  view()->setTextElideMode(Qt::ElideNone);
}

void TextCombo::showPopup() {
  const int widest = view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 24;
  view()->setMinimumWidth(std::max(width(), widest));
  QComboBox::showPopup();
}

TopWindow::TopWindow(QWidget* parent) : QWidget(parent) { install_accessibility(); }

Announcement::Announcement(QWidget* window) : QWidget(window) {
  install_accessibility();
  setObjectName("announcement");
  setFocusPolicy(Qt::NoFocus);
  setGeometry(0, 0, 0, 0);
}

void Announcement::say(const QString& text) {
  hide();
  setAccessibleName(text);
  show();
}

QString listed_text(int count, const QString& one, const QString& many) {
  if (count == 0) return QStringLiteral("No %1 listed.").arg(many);
  return QStringLiteral("%1 %2 listed.").arg(count).arg(count == 1 ? one : many);
}

void announce(QWidget* near, const QString& text) {
  QWidget* window = near->window();
  auto* a = window->findChild<Announcement*>("announcement", Qt::FindDirectChildrenOnly);
  if (!a) a = new Announcement(window);
  a->say(text);
}

namespace {
constexpr qint64 kHeldAtFirstMs = 1000;  // a scan begun before the box may end this late
constexpr qint64 kScannerPaceMs = 50;    // a scanner types faster than any hand
}  // namespace

ScanKeeper::ScanKeeper() {
  clock_.start();
  qApp->installEventFilter(this);
}

ScanKeeper::~ScanKeeper() { qApp->removeEventFilter(this); }

bool ScanKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || ended_) return QObject::eventFilter(watched, event);
  const qint64 now = clock_.elapsed();
  if (now > kHeldAtFirstMs && (held_.isEmpty() || now - last_key_ > kScannerPaceMs))
    return QObject::eventFilter(watched, event);
  last_key_ = now;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
    ended_ = true;
  else
    held_ += key->text();
  return true;
}
