#include "main/toolkit/workbook.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR)
    throw std::runtime_error(std::string(what) + ": " + lxw_strerror(error));
}

}  // namespace

void write_workbook(const QString& path, const QStringList& headings,
                    const std::vector<std::vector<Value>>& rows) {
  const QFileInfo target(path);
  const QString folder = target.absolutePath();
  // Reserve a unique name in the target folder; the library then writes that file itself.
  QTemporaryFile reserve(folder + "/." + target.fileName() + ".XXXXXX");
  if (!reserve.open())
    throw std::runtime_error("cannot write in " + folder.toStdString() + ": " +
                             reserve.errorString().toStdString());
  const std::string temp_path = QFile::encodeName(reserve.fileName()).toStdString();
  reserve.close();

  std::string tmpdir = QFile::encodeName(folder).toStdString();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.data();
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(temp_path.c_str(), &options);
  if (!book) throw std::runtime_error("cannot create workbook " + path.toStdString());

  try {
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet) throw std::runtime_error("cannot add a worksheet");
    for (int c = 0; c < headings.size(); ++c)
      check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                   headings.at(c).toUtf8().constData(), nullptr),
            "heading");
    lxw_row_t r = 1;
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        if (auto i = std::get_if<std::int64_t>(&row[c])) {
          check(worksheet_write_number(sheet, r, col, static_cast<double>(*i), nullptr), "number");
        } else {
          const std::string text = display_text(row[c]);
          check(worksheet_write_string(sheet, r, col, text.c_str(), nullptr), "text");
        }
      }
      ++r;
    }
  } catch (...) {
    workbook_close(book);
    QFile::remove(reserve.fileName());
    throw;
  }
  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    QFile::remove(reserve.fileName());
    check(closed, "cannot write workbook");
  }
  // The reserved name is private to its owner; the workbook gets a shop's usual permissions.
  QFile::setPermissions(reserve.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther);
  std::error_code ec;
  std::filesystem::rename(temp_path, QFile::encodeName(target.absoluteFilePath()).toStdString(),
                          ec);
  if (ec) {
    QFile::remove(reserve.fileName());
    throw std::runtime_error("cannot save " + path.toStdString() + ": " + ec.message());
  }
}
