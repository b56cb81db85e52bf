/*
 * Puts the program's message boxes, file choosers, progress display and restart behind one
 * replaceable object. Callers reach it through dialogs(), and set_dialogs swaps it and hands the
 * old one back. The message methods and the yes/no question share message_box, which ties each box
 * to the active window. Long work asks for a progress object and calls update as it goes; the
 * result tells it whether to carry on.
 */
#include "main/toolkit/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QUrl>
#include <stdexcept>

namespace {

// Created on first use, so it is ready even for a call made during static initialisation.
// Returning the pointer itself by reference lets set_dialogs replace it.
std::unique_ptr<Dialogs>& installed() {
  static std::unique_ptr<Dialogs> current = std::make_unique<QtDialogs>();
  return current;
}

// Null when no window of the program is active; the box then opens without a parent.
QWidget* parent_window() { return QApplication::activeWindow(); }

}  // namespace

// The reference holds only while this implementation exists, so fetch it anew after set_dialogs.
Dialogs& dialogs() { return *installed(); }

// The caller owns the result and can pass it back to restore it. The replacement must not be null,
// because dialogs() dereferences it unchecked.
std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> replacement) {
  auto previous = std::move(installed());
  installed() = std::move(replacement);
  return previous;
}

std::unique_ptr<QMessageBox> QtDialogs::message_box(QMessageBox::Icon icon, const QString& title,
                                                    const QString& text,
                                                    QMessageBox::StandardButtons buttons) {
  // The box starts with empty text, so the real text is set only once the format is plain.
  auto box = std::make_unique<QMessageBox>(icon, title, QString(), buttons, parent_window());
  // Messages carry data (names, paths, failures): shown and announced as typed, never as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  return box;
}

void QtDialogs::info(const QString& title, const QString& text) {
  message_box(QMessageBox::Information, title, text)->exec();
}

void QtDialogs::warning(const QString& title, const QString& text) {
  message_box(QMessageBox::Warning, title, text)->exec();
}

void QtDialogs::error(const QString& title, const QString& text) {
  message_box(QMessageBox::Critical, title, text)->exec();
}

// True only for Yes, which Enter picks as the default button; Escape or closing the box counts as
// No.
bool QtDialogs::ask_yes_no(const QString& title, const QString& text, const QString& which) {
  auto box = message_box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
  if (!which.isEmpty()) box->setAccessibleDescription(which);
  box->setDefaultButton(QMessageBox::Yes);
  return box->exec() == QMessageBox::Yes;
}

namespace {

// Qt's own dialog in the program's look, wherever the desktop offers no dependable one of its
// own (a desktop without a file-chooser service shows an empty window instead).
void prefer_own_dialog(QFileDialog& dialog) {
#ifndef Q_OS_WIN
  dialog.setOption(QFileDialog::DontUseNativeDialog);
#else
  (void)dialog;
#endif
}

}  // namespace

QString QtDialogs::open_file(const QString& title, const QStringList& filters) {
  QFileDialog dialog(parent_window(), title);
  prefer_own_dialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // Cancelling gives an empty path, which callers must test for before using it.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString QtDialogs::save_file(const QString& default_extension, const QStringList& filters,
                             const QString& title) {
  QFileDialog dialog(parent_window(), title);
  prefer_own_dialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  QString suffix = default_extension;
  // Both ".csv" and "csv" are accepted and end up as "csv", which the dialog appends to a typed
  // name that has no suffix.
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

void QtDialogs::open_with_default_app(const QString& path) {
  // Made absolute first, because a relative path would not give a complete file URL. For
  // "bill.pdf" the failure text names "PDF files".
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
    throw std::runtime_error("no application to open " +
                             QFileInfo(path).suffix().toUpper().toStdString() + " files was found");
}

namespace {

class QtProgress : public Progress {
 public:
  QtProgress(QString label, std::int64_t total) : label_(std::move(label)), total_(total) {
    // Time counts from construction, not from the first update, so create the object when the work
    // starts.
    clock_.start();
  }

  bool update(std::int64_t done) override {
    // Events are first processed once the box is up: it is modal, so no other handler can
    // start while this work is half done.
    if (!box_) {
      // During the first second no events are processed, so the window does not respond and
      // nothing can be cancelled yet.
      if (clock_.elapsed() < 1000) return true;
      box_ = std::make_unique<QProgressDialog>(label_, "Cancel", 0, scale(total_), parent_window());
      box_->setWindowModality(Qt::ApplicationModal);
      box_->setMinimumDuration(0);
      // Otherwise the box would reset and hide itself as soon as the value reached the maximum,
      // even with work still to finish.
      box_->setAutoReset(false);
      box_->setAutoClose(false);
    } else if (shown_.isValid() && shown_.elapsed() < 50) {
      // Redraws are at least 50 ms apart, so frequent calls cost little; a cancel is reported by
      // the next call that does redraw.
      return true;
    }
    box_->setLabelText(QStringLiteral("%1 (%2 of %3)").arg(label_).arg(done).arg(total_));
    // For a modal box setValue also processes events, which is how the click on Cancel arrives
    // before wasCanceled is read.
    box_->setValue(scale(done));
    shown_.start();
    return !box_->wasCanceled();
  }

 private:
  // The bar counts in int; a larger total is shown in proportion.
  int scale(std::int64_t n) const {
    // A total of 0 returns here too, so the division below never has a zero divisor.
    if (total_ <= 1'000'000'000) return static_cast<int>(n);
    // With a total of 4,000,000,000, a count of 1,000,000,000 becomes 0.25 * 1e9 = 250,000,000,
    // and the full total becomes 1e9, which fits an int.
    return static_cast<int>(static_cast<double>(n) / static_cast<double>(total_) * 1e9);
  }

  QString label_;
  std::int64_t total_;
  QElapsedTimer clock_;
  // Not valid until the first draw, so a new box is filled in at once.
  QElapsedTimer shown_;
  std::unique_ptr<QProgressDialog> box_;
};

}  // namespace

std::unique_ptr<Progress> QtDialogs::progress(const QString& label, std::int64_t total) {
  return std::make_unique<QtProgress>(label, total);
}

void QtDialogs::restart_program(const QString& program, const QStringList& arguments) {
  // The new process is detached and outlives this one. Only a failure to start throws; this
  // process is not ended here.
  if (!QProcess::startDetached(program, arguments))
    throw std::runtime_error("cannot start " + program.toStdString());
}
