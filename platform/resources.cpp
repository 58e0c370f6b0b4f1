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
  // The format is named, so that no image format plug-in is looked for or loaded.
  for (const char* extension : {"bmp", "png"}) {
    const QString path = QString(":/res/bitmap%1.%2").arg(id).arg(extension);
    if (QFile::exists(path)) {
      const QImage image(path, extension);
      decoded.insert(id, image);
      return image;
    }
  }
  return QImage();
}

QIcon LoadIconResource(int id) {
  static QHash<int, QIcon> loaded;
  if (const auto found = loaded.constFind(id); found != loaded.constEnd()) {
    return found.value();
  }
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString path = QString(":/res/icon%1-%2.png").arg(id).arg(size);
    if (QFile::exists(path)) {
      icon.addPixmap(QPixmap::fromImage(QImage(path, "png")));
    }
  }
  loaded.insert(id, icon);
  return icon;
}

QPixmap LoadIconPixmap(int id, int size) {
  return LoadIconResource(id).pixmap(size, size);
}
