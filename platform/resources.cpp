// SPDX-License-Identifier: MIT
#include "platform/resources.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QMap>
#include <QPainter>
#include <QString>
#include <algorithm>

namespace {

QImage LoadBitmapNamed(const QString& name) {
  // Each picture is decoded once; copies share its pixels.
  static QHash<QString, QImage> decoded;
  if (const auto found = decoded.constFind(name); found != decoded.constEnd()) {
    return found.value();
  }
  // The format is named, so that no image format plug-in is looked for or loaded.
  for (const char* extension : {"bmp", "png"}) {
    const QString path = QString(":/res/%1.%2").arg(name, extension);
    if (QFile::exists(path)) {
      const QImage image(path, extension);
      decoded.insert(name, image);
      return image;
    }
  }
  return QImage();
}

}  // namespace

QImage LoadBitmapResource(int id) {
  return LoadBitmapNamed(QString("bitmap%1").arg(id));
}

QImage LoadBitmapResource2x(int id) {
  return LoadBitmapNamed(QString("bitmap%1-2x").arg(id));
}

namespace {

// An icon whose pictures are decoded when a size is first asked for, not when the icon is made:
// a window icon of seven sizes then costs nothing before the window shows.
class CResourceIconEngine : public QIconEngine {
 public:
  explicit CResourceIconEngine(QMap<int, QString> files) : files(std::move(files)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int wanted = std::max(size.width(), size.height());
    if (files.isEmpty() || wanted <= 0) {
      return QPixmap();
    }
    // The smallest picture at least as big, else the biggest; scaled down to the size asked.
    auto chosen = files.lowerBound(wanted);
    if (chosen == files.end()) {
      --chosen;
    }
    QPixmap& decoded = pictures[chosen.key()];
    if (decoded.isNull()) {
      decoded = QPixmap::fromImage(QImage(chosen.value(), "png"));
    }
    if (decoded.isNull() || decoded.size() == size) {
      return decoded;
    }
    return decoded.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap picture = pixmap(rect.size() * ratio, mode, state);
    painter->drawPixmap(rect, picture);
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return QSize(side, side);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int side : files.keys()) {
      sizes.append(QSize(side, side));
    }
    return sizes;
  }
  QIconEngine* clone() const override { return new CResourceIconEngine(*this); }

 private:
  QMap<int, QString> files;  // side -> resource path
  QMap<int, QPixmap> pictures;
};

}  // namespace

QIcon LoadIconResource(int id) {
  static QHash<int, QIcon> loaded;
  if (const auto found = loaded.constFind(id); found != loaded.constEnd()) {
    return found.value();
  }
  QMap<int, QString> files;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString path = QString(":/res/icon%1-%2.png").arg(id).arg(size);
    if (QFile::exists(path)) {
      files.insert(size, path);
    }
  }
  const QIcon icon = files.isEmpty() ? QIcon() : QIcon(new CResourceIconEngine(std::move(files)));
  loaded.insert(id, icon);
  return icon;
}

QPixmap LoadIconPixmap(int id, int size) {
  return LoadIconResource(id).pixmap(size, size);
}
