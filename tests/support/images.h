#pragma once

#include <QByteArray>
#include <QString>

// Small image files for tests, written with the toolkit's own encoders.
QByteArray png_bytes(int width, int height, const char* colour = "red");
QByteArray jpeg_bytes(int width, int height, const char* colour = "blue");
// A valid PNG whose header claims the given size, although it holds a 1 x 1 picture.
QByteArray png_claiming_size(quint32 width, quint32 height);
// A valid 300 x 120 PNG with a text chunk, right after its header, that claims `length` bytes
// of which the file holds only a few.
QByteArray png_with_text_chunk_claiming(quint32 length);
void write_file(const QString& path, const QByteArray& bytes);
QByteArray read_file(const QString& path);
