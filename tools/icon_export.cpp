// Build tool: writes the PNG sizes of the window icon that desktop menus look up.
// Usage: icon_export <icon.ico> <output folder> <size>...
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: icon_export icon.ico folder size...\n");
    return 2;
  }
  // The largest picture in the icon file, scaled down where a size is missing.
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  QImage best;
  do {
    const QImage image = reader.read();
    if (!image.isNull() && image.width() > best.width()) best = image;
  } while (reader.jumpToNextImage());
  if (best.isNull()) {
    std::fprintf(stderr, "icon_export: cannot read %s\n", argv[1]);
    return 1;
  }
  const QDir out(QString::fromLocal8Bit(argv[2]));
  for (int i = 3; i < argc; ++i) {
    const int size = QString::fromLocal8Bit(argv[i]).toInt();
    const QString path = out.filePath(QStringLiteral("%1x%1.png").arg(size));
    const QImage scaled = best.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(path, "PNG")) {
      std::fprintf(stderr, "icon_export: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
