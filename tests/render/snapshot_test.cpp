// The snapshot file, read back with a BMP parser of its own rather than Qt's reader.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QBuffer>
#include <QImageWriter>

#include <cstdint>
#include <memory>

#include "bmp_reader.h"
#include "laid_out.h"
#include "render/bmp_bytes.h"
#include "render/field_render.h"
#include "render/snapshot.h"

namespace veltrane {
namespace {

using testing::BmpPixel;
using testing::U16;
using testing::U32;

// Draws the starting layout once, before any cycle runs, with 10,000 free and 500 flux granules.
// The image is returned by value, so it outlives the simulation and the renderer.
QImage SomeField() {
  auto sim = testing::LaidOut(5, 2, ValidateParameters({0.01, 0.005, 500, 10000}));
  QImage field = NewField();
  FieldRenderer renderer;
  renderer.DrawParticles(field, *sim);
  return field;
}

TEST(Snapshot, IsAnUncompressedTwentyFourBitBmpWithFixedHeaders) {
  QTemporaryDir dir;
  const QImage field = SomeField();
  const QString path = dir.filePath("shot.bmp");
  QString error;
  ASSERT_TRUE(SaveSnapshot(field, path, &error)) << error.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray b = file.readAll();
  // 54 header bytes and 1000 rows of 3000 bytes; 3000 is a multiple of 4, so no row is padded. The
  // assertion also ends the test before the fixed offsets below could run past a short file.
  ASSERT_EQ(b.size(), 3000054);
  EXPECT_EQ(b.left(2), QByteArray("BM"));
  EXPECT_EQ(U32(b, 2), 3000054U) << "file size";
  EXPECT_EQ(U32(b, 6), 0U) << "reserved";
  EXPECT_EQ(U32(b, 10), 54U) << "pixels start";
  EXPECT_EQ(U32(b, 14), 40U) << "information header size";
  EXPECT_EQ(U32(b, 18), 1000U) << "width";
  EXPECT_EQ(U32(b, 22), 1000U) << "height, positive: bottom row first";
  EXPECT_EQ(U16(b, 26), 1U) << "planes";
  EXPECT_EQ(U16(b, 28), 24U) << "bits per pixel";
  EXPECT_EQ(U32(b, 30), 0U) << "no compression";
  EXPECT_EQ(U32(b, 34), 3000000U) << "image size";
  // In pixels per metre: 96 dots per inch is 96 / 0.0254 = 3779.5, rounded up.
  EXPECT_EQ(U32(b, 38), 3780U) << "horizontal resolution";
  EXPECT_EQ(U32(b, 42), 3780U) << "vertical resolution";
  EXPECT_EQ(U32(b, 46), 0U) << "no colour table";
  EXPECT_EQ(U32(b, 50), 0U);

  int differing = 0;
  // Every seventh row, from the top as QImage counts them, makes 143 rows. Differences are summed
  // so that a wrong picture gives one failure, not one for each pixel.
  for (int row = 0; row < 1000; row += 7) {
    for (int column = 0; column < 1000; ++column) differing += BmpPixel(b, column, row) != field.pixel(column, row);
  }
  EXPECT_EQ(differing, 0);
  // Column 460 lies in the left strip, which covers columns 455 to 470.
  EXPECT_EQ(BmpPixel(b, 460, 0), RgbOf(kStripValue)) << "the strips are part of the picture";
}

TEST(Snapshot, SamePictureSameBytes) {
  QTemporaryDir dir;
  const QImage field = SomeField();
  QString error;
  ASSERT_TRUE(SaveSnapshot(field, dir.filePath("a.bmp"), &error));
  ASSERT_TRUE(SaveSnapshot(field, dir.filePath("b.bmp"), &error));
  QFile a(dir.filePath("a.bmp"));
  QFile b(dir.filePath("b.bmp"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
}

TEST(Snapshot, ReplacesAnExistingFileWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath("old.bmp");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Longer than a snapshot on purpose: overwriting without truncating would leave the size at
  // 5,000,000.
  old.write(QByteArray(5000000, 'x'));
  // Closing flushes the buffered bytes, so none can reach the file after the snapshot is written.
  old.close();
  QString error;
  ASSERT_TRUE(SaveSnapshot(SomeField(), path, &error));
  EXPECT_EQ(QFileInfo(path).size(), 3000054);
}

TEST(Snapshot, FailureNamesTheFileAndTheReasonAndLeavesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath("no-such-folder/shot.bmp");
  QString error;
  EXPECT_FALSE(SaveSnapshot(SomeField(), path, &error));
  EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
  EXPECT_TRUE(error.contains("No such file or directory")) << error.toStdString();
  // The missing folder must not have been created on the way either.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// The BMP bytes written without Qt (the page for browsers saves them) are those Qt's BMP writer gives
// the same picture at 96 dots per inch: a field, and small pictures whose rows need padding.
TEST(Snapshot, TheBytesWrittenWithoutQtAreQtsBmp) {
  // At three bytes a pixel, rows of 3, 1 and 5 pixels take 9, 3 and 15 bytes, padded to 12, 4 and
  // 16.
  QImage odd(3, 2, QImage::Format_RGB32), one(1, 1, QImage::Format_RGB32), wide(5, 3, QImage::Format_RGB32);
  odd.setPixel(0, 0, 0xff102030);
  odd.setPixel(2, 1, 0xffa0b0c0);
  one.fill(0xff7f0001);
  wide.fill(0xff010203);
  // The last pixel of the bottom row, right before the padding, differs from the rest, so a wrong
  // row order or a shifted row shows.
  wide.setPixel(4, 2, 0xfffefdfc);
  for (const QImage& picture : {SomeField(), odd, one, wide}) {
    SCOPED_TRACE(::testing::Message() << picture.width() << " x " << picture.height());
    QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // Qt writes the image's resolution into the header, so it must be set for the bytes to match.
    rgb.setDotsPerMeterX(kSnapshotDotsPerMeter);
    rgb.setDotsPerMeterY(kSnapshotDotsPerMeter);
    QByteArray qt;
    QBuffer buffer(&qt);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "bmp").write(rgb));
    // BmpBytes is given only a pointer, a width and a height, so the rows must follow each other
    // without gaps. RGB32 has four bytes a pixel, so its rows need no padding.
    const QImage rows = picture.convertToFormat(QImage::Format_RGB32);
    const std::vector<uint8_t> ours = BmpBytes(reinterpret_cast<const uint32_t*>(rows.constBits()), rows.width(), rows.height());
    ASSERT_EQ(static_cast<qsizetype>(ours.size()), qt.size());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ours.data()), static_cast<qsizetype>(ours.size())), qt);
  }
}

// A PNG shot, written without Qt (png_bytes.h), read back by Qt's reader: the same pixels (a field, and
// small pictures whose rows each filter differently), the resolution of a Shot, and the record in a text
// chunk: tEXt where it is ASCII, iTXt (UTF-8) where it is not, none where there is none.
TEST(Snapshot, APngReadsBackAsItsPixelsResolutionAndRecord) {
  QImage ramp(7, 5, QImage::Format_RGB32);  // rows that rise, fall and repeat: None, Sub and Up all win
  for (int y = 0; y < ramp.height(); ++y) {
    for (int x = 0; x < ramp.width(); ++x) {
      // At x = 2, y = 1 the value is 210: red is 210, green 1470 cut to 190, blue 630 cut to 118.
      // Odd rows share their values, but row 3 has a constant blue.
      const int v = y % 2 == 0 ? 30 * x + y : 250 - 20 * x;
      ramp.setPixel(x, y, qRgb(v & 0xff, (v * 7) & 0xff, y == 3 ? 200 : (v * 3) & 0xff));
    }
  }
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(0xff7f0001);
  const struct {
    QImage picture;
    QString record;
    const char* chunk;
  } cases[] = {
      {SomeField(), QStringLiteral(R"({"program":"veltrane-batch","command":"veltrane-batch --shot a.png"})"), "tEXt"},
      {ramp, QStringLiteral("r\u00e9sum\u00e9 \u2713 \u00b7 it's $HOME"), "iTXt"},
      {one, QString(), nullptr},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.picture.width() << " x " << c.picture.height());
    const QString path = dir.filePath("shot.png");
    QString error;
    ASSERT_TRUE(SaveSnapshot(c.picture, path, &error, c.record)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const char* kind : {"tEXt", "iTXt", "zTXt"}) {
      // The null check comes first because a std::string cannot be compared with a null pointer.
      // No case expects zTXt, the compressed kind.
      EXPECT_EQ(bytes.contains(kind), c.chunk != nullptr && std::string(kind) == c.chunk) << kind;
    }
    const QImage read(path);
    ASSERT_FALSE(read.isNull());
    // Both sides are converted because QImage counts pictures of different formats as unequal, and
    // the reader chooses its own format.
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), c.picture.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(read.dotsPerMeterX(), kSnapshotDotsPerMeter);
    EXPECT_EQ(read.dotsPerMeterY(), kSnapshotDotsPerMeter);
    // Without a record Qt finds no such key and returns an empty string, which equals the null
    // QString of the last case.
    EXPECT_EQ(read.text(QStringLiteral("provenance")), c.record);
  }
}

}  // namespace
}  // namespace veltrane
