/*
 * Finds resource files under the installed directory if it exists, else under the working
 * directory, checked anew on each call.
 */
#include "main/toolkit/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <stdexcept>

QString packaged_resource_dir() {
  // KARVEL_RESOURCE_SUBDIR must be a string literal, as it is joined to "/../" at compile time.
  const QDir dir(QCoreApplication::applicationDirPath() + "/../" KARVEL_RESOURCE_SUBDIR);
  return dir.exists() ? dir.canonicalPath() : QString();
}

QString resource_path(const QString& relative) {
  const QString packaged = packaged_resource_dir();
  const QDir base(packaged.isEmpty() ? QDir::current().absolutePath() : packaged);
  return base.filePath(relative);
}

QIcon load_app_icon() {
  const QString path = resource_path("app_icon.ico");
  QImageReader reader(path);
  // QIcon reports no read error itself, so a reader checks first.
  if (!reader.canRead())
    throw std::runtime_error(path.toStdString() + ": " + reader.errorString().toStdString());
  return QIcon(path);
}
