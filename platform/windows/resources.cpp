// SPDX-License-Identifier: MIT
#include "platform/windows/resources.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QMap>
#include <QPainter>
#include <QResource>
#include <QString>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

uint32_t Le32(const uchar* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t Le16(const uchar* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Where the rows of an uncompressed BMP with rows bottom-up lie among the program's own bytes,
// for a picture of `bits` bits a pixel; every position checked against the resource's size.
struct CBmpLayout {
  const uchar* info = nullptr;  // the information header, followed by the colour table
  int32_t width = 0;
  int32_t height = 0;
  uint32_t colours = 0;        // entries in the colour table
  const uchar* top = nullptr;  // the top row
  qint64 stride = 0;           // bytes from one row to the next, downwards: negative
};

std::optional<CBmpLayout> BmpLayoutAt(const QResource& resource, uint16_t bits) {
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
    return std::nullopt;
  }
  const auto* data = resource.data();
  const qint64 size = resource.size();
  constexpr qint64 kFileHeader = 14;
  if (!data || size < kFileHeader + 40 || data[0] != 'B' || data[1] != 'M') {
    return std::nullopt;
  }
  const uchar* info = data + kFileHeader;
  const uint32_t headerSize = Le32(info);
  const auto width = static_cast<int32_t>(Le32(info + 4));
  const auto height = static_cast<int32_t>(Le32(info + 8));
  const uint32_t compression = Le32(info + 16);
  const uint32_t used = Le32(info + 32);
  const uint32_t offset = Le32(data + 10);
  const uint32_t colours = bits > 8 ? used : used == 0 ? 256 : used;
  const qint64 stride = (qint64{width} * bits + 31) / 32 * 4;
  if (headerSize != 40 || Le16(info + 14) != bits || compression != 0 || width <= 0 ||
      height <= 0 || width > 32767 || height > 32767 || colours > 256 ||
      kFileHeader + 40 + 4 * qint64{colours} > offset || offset + stride * height > size) {
    return std::nullopt;
  }
  return CBmpLayout{info, width, height, colours, data + offset + stride * (height - 1), -stride};
}

// An uncompressed 8-bit BMP with rows bottom-up among the program's own bytes, where it lies;
// nothing for any other kind of picture, which the general decoder then reads.
std::optional<CIndexedPicture> IndexedBmpAt(const QString& path) {
  const std::optional<CBmpLayout> layout = BmpLayoutAt(QResource(path), 8);
  if (!layout) {
    return std::nullopt;
  }
  CIndexedPicture picture;
  picture.top = layout->top;
  picture.stride = layout->stride;
  picture.width = layout->width;
  picture.height = layout->height;
  const uchar* entry = layout->info + 40;
  for (uint32_t k = 0; k < layout->colours; ++k, entry += 4) {
    picture.colours.append(qRgb(entry[2], entry[1], entry[0]));
  }
  picture.dotsPerMeterX = static_cast<int32_t>(Le32(layout->info + 24));
  picture.dotsPerMeterY = static_cast<int32_t>(Le32(layout->info + 28));
  return picture;
}

// Such a BMP read straight from the program's own bytes: the rows are copied as they are, far
// faster than a general decoder reads them. A null image for any other kind of picture.
QImage ReadIndexedBmp(const QString& path) {
  const std::optional<CIndexedPicture> picture = IndexedBmpAt(path);
  if (!picture) {
    return QImage();
  }
  QImage image(picture->width, picture->height, QImage::Format_Indexed8);
  if (image.isNull()) {
    return QImage();
  }
  image.setColorTable(picture->colours);
  image.setDotsPerMeterX(picture->dotsPerMeterX);
  image.setDotsPerMeterY(picture->dotsPerMeterY);
  for (int y = 0; y < picture->height; ++y) {
    std::memcpy(image.scanLine(y), picture->top + y * picture->stride,
                static_cast<size_t>(picture->width));
  }
  return image;
}

// An uncompressed 24-bit BMP of the program's own (the title picture) read from its bytes in one
// pass, into the 32-bit form the general decoder gives: no decoder is set up, and no row is read
// twice. A null image for any other kind of picture.
QImage ReadTrueColourBmp(const QString& path) {
  const std::optional<CBmpLayout> layout = BmpLayoutAt(QResource(path), 24);
  if (!layout || layout->colours != 0) {
    return QImage();
  }
  QImage image(layout->width, layout->height, QImage::Format_RGB32);
  if (image.isNull()) {
    return QImage();
  }
  image.setDotsPerMeterX(static_cast<int32_t>(Le32(layout->info + 24)));
  image.setDotsPerMeterY(static_cast<int32_t>(Le32(layout->info + 28)));
  for (int y = 0; y < layout->height; ++y) {
    const uchar* from = layout->top + y * layout->stride;
    auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < layout->width; ++x, from += 3) {
      to[x] = qRgb(from[2], from[1], from[0]);
    }
  }
  return image;
}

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
      QImage image;
      if (std::strcmp(extension, "bmp") == 0) {
        image = ReadIndexedBmp(path);
        if (image.isNull()) {
          image = ReadTrueColourBmp(path);
        }
      }
      if (image.isNull()) {
        image = QImage(path, extension);
      }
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

std::optional<CIndexedPicture> IndexedBitmapResource(int id) {
  return IndexedBmpAt(QString(":/res/bitmap%1.bmp").arg(id));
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
