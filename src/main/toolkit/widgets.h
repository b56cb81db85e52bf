#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QWidget>
#include <string>

// An entry without the toolkit's 32,767-character cap, so a long stored name survives a round
// trip through a form. While read-only it refuses text from every source, screen readers and
// other assistive tools included; the program lifts the state to change the text.
class Entry : public QLineEdit {
  Q_OBJECT

 public:
  explicit Entry(QWidget* parent = nullptr);

 private:
  QString accepted_;
};

// An entry's text as UTF-8, as the pages bind it to statements.
std::string text_of(const QLineEdit* entry);

// Replaces the text of a read-only entry: the program lifts the state for the change only.
void set_read_only_text(QLineEdit* entry, const QString& text);

// An editable combo box that stores exactly what is typed: no completion (which would turn
// "drink" into "Drinks"), no length cap. Screen readers hear its accessible name as the name
// and its current text as the value.
class TextCombo : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kComboWidth = 180;

  TextCombo(QWidget* parent, const QString& accessible_name);
  void showPopup() override;
};

// A top-level window that screen readers announce as a window with its title.
class TopWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TopWindow(QWidget* parent = nullptr);
};

// Lets assistive technology describe the toolkit's own widgets, and keeps passwords from it;
// installed once, idempotent.
void install_accessibility();

// Text events of an entry in password mode reach accessibility with every character replaced by
// the entry's mask (nothing in no-echo mode). Goes in front of an update handler installed
// before it, as tests install one to record what leaves the program.
void mask_password_text_events();

// Says `text` through the screen reader without changing the screen: a notification of no size
// in `near`'s window, shown anew with the text as its name, as screen readers speak a
// notification that appears.
void announce(QWidget* near, const QString& text);
// What a listing holds, as a screen reader hears it after a search or a report's load:
// "3 products listed.", "1 product listed.", "No products listed.".
QString listed_text(int count, const QString& one, const QString& many);

class Announcement : public QWidget {
  Q_OBJECT

 public:
  explicit Announcement(QWidget* window);
  void say(const QString& text);
};

// Keeps a scanner's keys from a box the program raises by itself (a printer's failure that
// arrives during the next sale): while it lives, keys in its first second, and those that go
// on at a scanner's pace after that, are held instead of pressing the box's button, up to
// the scan's Return. Made just before the box shows; read after it has closed.
class ScanKeeper : public QObject {
 public:
  ScanKeeper();
  ~ScanKeeper() override;
  ScanKeeper(const ScanKeeper&) = delete;
  ScanKeeper& operator=(const ScanKeeper&) = delete;
  const QString& held() const { return held_; }
  bool ended() const { return ended_; }  // the scan's Return came

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QElapsedTimer clock_;
  qint64 last_key_ = 0;
  QString held_;
  bool ended_ = false;
};
