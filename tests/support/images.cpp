/*
 * Encodes one-colour pictures in memory with Qt, then patches bytes of finished PNGs to make them
 * claim sizes they do not have.
 */
#include "support/images.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <stdexcept>

namespace {

QByteArray encode(int width, int height, const char* colour, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(colour));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) throw std::runtime_error("cannot encode a test image");
  return bytes;
}

quint32 crc32_of(const QByteArray& data) {
  quint32 crc = 0xffffffffu;
  for (unsigned char byte : data) {
    crc ^= byte;
    // The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied just then.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes the highest byte first, as PNG does: 300 becomes 00 00 01 2c. The array must already hold
// these four bytes.
void put_be32(QByteArray& data, int at, quint32 value) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

}  // namespace

QByteArray png_bytes(int width, int height, const char* colour) {
  return encode(width, height, colour, "PNG");
}

QByteArray jpeg_bytes(int width, int height, const char* colour) {
  return encode(width, height, colour, "JPEG");
}

QByteArray png_claiming_size(quint32 width, quint32 height) {
  QByteArray png = png_bytes(1, 1);
  // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), 5 more bytes, CRC (4).
  put_be32(png, 16, width);
  put_be32(png, 20, height);
  // The CRC covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12, so it is computed
  // after both sizes are in. With the old one a decoder could reject the header before it looks at
  // the size.
  put_be32(png, 29, crc32_of(png.mid(12, 17)));
  return png;
}

QByteArray png_with_text_chunk_claiming(quint32 length) {
  QByteArray png = png_bytes(300, 120);
  QByteArray chunk(8, '\0');
  put_be32(chunk, 0, length);
  chunk.replace(4, 4, "tEXt");
  // The length is given because the text holds a zero byte: 7 + 1 + 11 = 19.
  chunk += QByteArray("Comment\0a few words", 19);
  png.insert(33, chunk);  // after the signature and the header chunk
  return png;
}

void write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray read_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}
