#include "main/toolkit/image_file.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <stdexcept>

namespace {

// libpng takes a chunk's length on trust and allocates it before reading, so a few hundred
// bytes that claim a 2 GB text chunk cost 2 GB. Every chunk must fit in the file.
void refuse_lying_png_chunks(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;  // the reader says why
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (file.read(8) != QByteArray(kSignature, 8)) return;
  const qint64 size = file.size();
  qint64 at = 8;
  while (at + 8 <= size) {
    file.seek(at);
    const QByteArray head = file.read(8);
    if (head.size() != 8) break;
    const quint32 length = qFromBigEndian<quint32>(head.constData());
    // Length, type, data and CRC.
    if (length > 0x7FFFFFFFu || at + 12 + static_cast<qint64>(length) > size)
      throw std::runtime_error(path.toStdString() +
                               ": not a PNG or JPEG image (a part of the PNG claims " +
                               std::to_string(length) + " bytes, more than the file holds)");
    if (head.mid(4, 4) == "IEND") break;
    at += 12 + static_cast<qint64>(length);
  }
}

}  // namespace

QImage decode_image_file(const QString& path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  if (format != "png" && format != "jpeg")
    throw std::runtime_error(path.toStdString() + ": not a PNG or JPEG image");
  if (format == "png") refuse_lying_png_chunks(path);
  const QSize size = reader.size();
  if (size.isValid() &&
      static_cast<double>(size.width()) * size.height() * 4 > kImageAllocationLimitMb * 1048576.0)
    throw std::runtime_error(path.toStdString() + ": the image is too large (" +
                             std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                             ")");
  QImage image = reader.read();
  if (image.isNull())
    throw std::runtime_error(path.toStdString() + ": " + reader.errorString().toStdString());
  return image;
}
