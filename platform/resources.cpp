// SPDX-License-Identifier: MIT
#include "platform/resources.h"

#include <QFile>
#include <QHash>
#include <QString>

QImage LoadBitmapResource(int id) {
  // Each picture is decoded once; copies share its pixels.
  static QHash<int, QImage> decoded;
  if (const auto found = decoded.constFind(id); found != decoded.constEnd()) {
    return found.value();
  }
  for (const char* extension : {"bmp", "png"}) {
    const QString path = QString(":/res/bitmap%1.%2").arg(id).arg(extension);
    if (QFile::exists(path)) {
      const QImage image(path);
      decoded.insert(id, image);
      return image;
    }
  }
  return QImage();
}

QIcon LoadIconResource(int id) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString path = QString(":/res/icon%1-%2.png").arg(id).arg(size);
    if (QFile::exists(path)) {
      icon.addFile(path, QSize(size, size));
    }
  }
  return icon;
}

QPixmap LoadIconPixmap(int id, int size) {
  return LoadIconResource(id).pixmap(size, size);
}
