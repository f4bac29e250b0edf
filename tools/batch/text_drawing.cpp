// veltrane-text.so: the batch tool's text drawing (text_drawing.h), with Qt Gui.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "render/caption.h"
#include "render/teaching_view.h"
#include "text_drawing.h"

namespace {

// The pixels as a picture that paints into them.
QImage Wrapped(uint32_t* pixels, int width, int height) {
  // The image borrows the caller's buffer without copying, so painting changes those pixels
  // directly and the buffer must outlive the image. Rows are packed: a width of 100 gives 400
  // bytes a row.
  return QImage(reinterpret_cast<uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int veltrane_text_interface() { return veltrane::batch::kTextInterface; }

__attribute__((visibility("default"))) void* veltrane_text_application(int* argc, char** argv) {
  // The cast to QCoreApplication* comes before the pointer turns into void*, because
  // TextLoader::Application casts it back to that same type.
  return static_cast<QCoreApplication*>(new QGuiApplication(*argc, argv));
}

__attribute__((visibility("default"))) void veltrane_text_legend(uint32_t* pixels, int width, int height) {
  QImage picture = Wrapped(pixels, width, height);
  // Declared after the picture, the painter is destroyed first and so ends while its image still
  // exists.
  QPainter painter(&picture);
  veltrane::DrawLegend(painter, 1.0);
}

__attribute__((visibility("default"))) void veltrane_text_caption(uint32_t* pixels, int width, int height, const char* text) {
  QImage picture = Wrapped(pixels, width, height);
  veltrane::DrawCaption(picture, QString::fromUtf8(text));
}
}
