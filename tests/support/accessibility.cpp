/*
 * Collects the accessibility events a test causes by taking the place of Qt's update handler.
 * While an active recorder lives, record() copies the details of each event it is handed into one
 * list shared by the whole program, and events() and announcements() read that list. The
 * platform's accessibility has to be switched on for this, so the constructor looks for it first.
 */
#include "support/accessibility.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <QPushButton>
#include <QTest>

#include "main/toolkit/widgets.h"

namespace {

std::vector<HeardEvent>& heard() {
  static std::vector<HeardEvent> events;
  return events;
}

void record(QAccessibleEvent* event) {
  QString text;
  if (event->type() == QAccessible::TextInserted)
    text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
  else if (event->type() == QAccessible::TextRemoved)
    text = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
  else if (event->type() == QAccessible::TextUpdated)
    text = static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved() + "|" +
           static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
  // Role and name are copied now, as the object may be gone by the time the test reads the list.
  // An event without an interface gets NoRole and an empty name.
  QAccessibleInterface* iface = event->accessibleInterface();
  heard().push_back({event->object(), event->type(), iface ? iface->role() : QAccessible::NoRole,
                     iface ? iface->text(QAccessible::Name) : QString(), event->child(), text});
}

QPlatformAccessibility* platform_accessibility() {
  QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
  return platform ? platform->accessibility() : nullptr;
}

}  // namespace

// Without platform accessibility nothing is installed, and the destructor then has nothing to
// undo.
AccessibilityRecorder::AccessibilityRecorder() : active_(platform_accessibility() != nullptr) {
  heard().clear();
  if (!active_) return;
  platform_accessibility()->setActive(true);
  install_accessibility();
  QAccessible::installUpdateHandler(record);
  mask_password_text_events();
}

AccessibilityRecorder::~AccessibilityRecorder() {
  if (!active_) return;
  QAccessible::installUpdateHandler(nullptr);
  mask_password_text_events();
  platform_accessibility()->setActive(false);
  heard().clear();
}

const std::vector<HeardEvent>& AccessibilityRecorder::events() const { return heard(); }

void AccessibilityRecorder::clear() { heard().clear(); }

QStringList AccessibilityRecorder::after_space_on(QObject* owner, const char* name) {
  // Clearing first leaves only what this press brings; the result holds what was announced before
  // keyClick() returned.
  clear();
  QTest::keyClick(owner->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::Key_Space);
  return announcements();
}

QStringList AccessibilityRecorder::announcements() const {
  QStringList said;
  for (const HeardEvent& e : heard())
    if (e.type == QAccessible::ObjectShow && e.role == QAccessible::Notification) said << e.name;
  return said;
}
