#include "main/toolkit/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <limits>

namespace {

constexpr int kNoLengthCap = std::numeric_limits<int>::max();

class TextComboAccessible : public QAccessibleWidget {
 public:
  explicit TextComboAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    auto* combo = static_cast<QComboBox*>(widget());
    if (t == QAccessible::Value) return combo->currentText();
    if (t == QAccessible::Name && !combo->accessibleName().isEmpty())
      return combo->accessibleName();
    return QAccessibleWidget::text(t);
  }

  QStringList actionNames() const override {
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    if (name == showMenuAction())
      static_cast<QComboBox*>(widget())->showPopup();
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
  return nullptr;
}

}  // namespace

void install_accessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

Entry::Entry(QWidget* parent) : QLineEdit(parent) {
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
}

TopWindow::TopWindow(QWidget* parent) : QWidget(parent) { install_accessibility(); }
