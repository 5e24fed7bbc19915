#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's own pictures: the icons made in assets/icons (compiled in),
// the toolbar's drawn in code.
namespace Pictures {
QIcon Settings();
QIcon Statistics();
QIcon Help();
// Frame i (0 to 7) of the rest animation, 16 x 16.
QPixmap AnimationFrame(int i);
// The program's icon in all its sizes up to largest (32 x 32 among them).
QIcon ProgramIcon(int largest = 256);
// The sizes a tray host asks for, also at twice the usual scale: what the tray
// icon needs before it can show, decoded in a fraction of the time of all sizes.
constexpr int kTrayIconLargest = 64;
// A PNG file decoded with libpng, as ARGB32; null when it cannot be read. The
// program's icon is made at start, before the tray icon shows: QImageReader
// would first load every image plugin of the toolkit (GIF, ICO, JPEG and the
// libraries they need), which costs more than the whole icon.
QImage DecodePng(const QString& file);
}  // namespace Pictures
