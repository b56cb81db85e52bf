#include "main/toolkit/image_file.h"

#include <QImageReader>
#include <stdexcept>

QImage decode_image_file(const QString& path) {
  QImageReader::setAllocationLimit(kImageAllocationLimitMb);
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  if (format != "png" && format != "jpeg")
    throw std::runtime_error(path.toStdString() + ": not a PNG or JPEG image");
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
