#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "app/Pictures.h"

namespace {

// The pixels as the toolkit's own reader decodes them, in the same format.
QImage ReadByQt(const QString& file) {
  return QImage(file).convertToFormat(QImage::Format_ARGB32);
}

// The program's icons, and a small picture with an odd width (rows padded in
// memory) and colours that show a swapped channel or a lost alpha.
TEST(DecodePng, SamePixelsAsTheToolkitsReader) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage odd(3, 2, QImage::Format_ARGB32);
  const QRgb colours[] = {qRgba(255, 0, 0, 255),  qRgba(0, 255, 0, 128),  qRgba(0, 0, 255, 10),
                          qRgba(12, 34, 56, 255), qRgba(200, 100, 50, 0), qRgba(1, 2, 3, 77)};
  for (int i = 0; i < 6; ++i) odd.setPixel(i % 3, i / 3, colours[i]);
  const QString oddFile = dir.filePath(QStringLiteral("odd.png"));
  ASSERT_TRUE(odd.save(oddFile, "png"));

  QStringList files{oddFile};
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    files << QStringLiteral(":/icons/talvenor-%1.png").arg(size);
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    const QImage ours = Pictures::DecodePng(file);
    const QImage qt = ReadByQt(file);
    ASSERT_FALSE(qt.isNull());
    ASSERT_EQ(ours.format(), QImage::Format_ARGB32);
    ASSERT_EQ(ours.size(), qt.size());
    for (int y = 0; y < qt.height(); ++y)
      for (int x = 0; x < qt.width(); ++x)
        ASSERT_EQ(ours.pixel(x, y), qt.pixel(x, y)) << "at " << x << "," << y;
  }
  EXPECT_EQ(Pictures::DecodePng(oddFile).pixel(1, 0), colours[1]);
}

TEST(DecodePng, UnreadableFilesGiveNoPicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(40, 40, QImage::Format_ARGB32).save(&buffer, "png");
  }
  const struct {
    const char* name;
    QByteArray content;
  } cases[] = {
      {"empty.png", QByteArray()},
      {"text.png", QByteArray("not a picture at all\n")},
      {"truncated.png", png.left(png.size() / 2)},
      {"header-only.png", png.left(8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile f(dir.filePath(QString::fromLatin1(c.name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content);
    f.close();
    EXPECT_TRUE(Pictures::DecodePng(f.fileName()).isNull());
  }
  EXPECT_TRUE(Pictures::DecodePng(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

// The tray icon gets the small sizes only; the window all of them.
TEST(ProgramIcon, SizesUpToTheLargestAsked) {
  const auto sizes = [](const QIcon& icon) {
    QList<int> s;
    for (const QSize& size : icon.availableSizes()) s << size.width();
    std::sort(s.begin(), s.end());
    return s;
  };
  EXPECT_EQ(sizes(Pictures::ProgramIcon(Pictures::kTrayIconLargest)),
            (QList<int>{16, 24, 32, 48, 64}));
  EXPECT_EQ(sizes(Pictures::ProgramIcon()), (QList<int>{16, 24, 32, 48, 64, 128, 256}));
}

}  // namespace
