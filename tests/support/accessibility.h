#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <vector>

// One event as it would leave the program for the desktop's accessibility bridge.
struct HeardEvent {
  QObject* object;
  QAccessible::Event type;
  QAccessible::Role role;
  QString name;  // the object's name when the event was sent
  int child;     // the child the event is about, -1 for the object itself
  QString text;  // the text a text event carries ("removed|inserted" for an update)
};

// Switches the platform's accessibility on, as a screen reader's arrival does on a desktop, and
// records every event in place of the bridge (typed passwords masked as the program masks
// them). Off again when it goes. Skip the test where `active()` is false.
class AccessibilityRecorder {
 public:
  AccessibilityRecorder();
  ~AccessibilityRecorder();
  AccessibilityRecorder(const AccessibilityRecorder&) = delete;
  AccessibilityRecorder& operator=(const AccessibilityRecorder&) = delete;

  bool active() const { return active_; }
  const std::vector<HeardEvent>& events() const;
  void clear();
  // What notifications said since the last clear, in order.
  QStringList announcements() const;
  // Presses the button named `name` below `owner` with Space, as a keyboard user does, and
  // returns what notifications said of it.
  QStringList after_space_on(QObject* owner, const char* name);

 private:
  bool active_;
};
