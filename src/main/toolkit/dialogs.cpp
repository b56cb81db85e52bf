#include "main/toolkit/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#include <stdexcept>

namespace {

std::unique_ptr<Dialogs>& installed() {
  static std::unique_ptr<Dialogs> current = std::make_unique<QtDialogs>();
  return current;
}

QWidget* parent_window() { return QApplication::activeWindow(); }

}  // namespace

Dialogs& dialogs() { return *installed(); }

std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> replacement) {
  auto previous = std::move(installed());
  installed() = std::move(replacement);
  return previous;
}

std::unique_ptr<QMessageBox> QtDialogs::message_box(QMessageBox::Icon icon, const QString& title,
                                                    const QString& text,
                                                    QMessageBox::StandardButtons buttons) {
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

bool QtDialogs::ask_yes_no(const QString& title, const QString& text) {
  auto box = message_box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
  box->setDefaultButton(QMessageBox::Yes);
  return box->exec() == QMessageBox::Yes;
}

QString QtDialogs::open_file(const QString& title, const QStringList& filters) {
  return QFileDialog::getOpenFileName(parent_window(), title, QString(), filters.join(";;"));
}

QString QtDialogs::save_file(const QString& default_extension, const QStringList& filters,
                             const QString& title) {
  QFileDialog dialog(parent_window(), title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  QString suffix = default_extension;
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

void QtDialogs::open_with_default_app(const QString& path) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
    throw std::runtime_error("cannot open " + path.toStdString());
}

void QtDialogs::restart_program(const QString& program, const QStringList& arguments) {
  if (!QProcess::startDetached(program, arguments))
    throw std::runtime_error("cannot start " + program.toStdString());
}
