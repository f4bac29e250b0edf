#pragma once
// Loads veltrane-text.so (text_drawing.h) when a run asks for text: from where it is installed beside
// the tool (VELTRANE_TEXT_LIBRARY, relative to the tool's own folder: the same in a build tree).

#include <QCoreApplication>

#include <cstdint>
#include <string>

#include "text_drawing.h"

namespace veltrane::batch {

class TextLoader {
 public:
  // Loads the library; false with a message that names it and says why.
  bool Load(std::string* error);
  // The library's functions, once it is loaded.
  QCoreApplication* Application(int& argc, char** argv) const;
  void Legend(uint32_t* pixels, int width, int height) const { legend_(pixels, width, height); }
  void Caption(uint32_t* pixels, int width, int height, const char* text) const { caption_(pixels, width, height, text); }

  // Where the library is looked for: beside the running program, as installed.
  static std::string Path();

 private:
  TextApplicationFunction* application_ = nullptr;
  TextLegendFunction* legend_ = nullptr;
  TextCaptionFunction* caption_ = nullptr;
};

}  // namespace veltrane::batch
