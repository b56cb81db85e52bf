#pragma once

#include <QImage>
#include <QString>

// The most memory one decoded branding image may take, in megabytes: a picture whose header
// claims more is refused before any pixel is read. The decoder's own limit is set to this once,
// with the theme.
inline constexpr int kImageAllocationLimitMb = 256;

// Decodes a PNG or JPEG file by its content, whatever its name says. Throws with a readable
// text when the file is missing, is no PNG or JPEG, is damaged or claims too large a size.
QImage decode_image_file(const QString& path);
