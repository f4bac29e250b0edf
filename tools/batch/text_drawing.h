#pragma once
// The text the batch tool draws into its pictures (the teaching view's legend, the caption), kept in a
// library of its own, veltrane-text.so, which the tool loads only when a run asks for text: Qt Gui,
// fonts and the libraries behind them are loaded by it alone, so that every other run (a series, a
// shot, a movie without a caption) needs none of them.
//
// The library's functions, by name: plain C, so that the tool and the library share no C++ type but
// Qt Core's, which both load once.

#include <cstdint>

namespace veltrane::batch {

// Changes whenever a function below does: a library of another build is refused.
inline constexpr int kTextInterface = 1;

extern "C" {
using TextInterfaceFunction = int();
// The application that draws the text: a Qt GUI application on the offscreen platform, made once;
// the tool's QCoreApplication (ffmpeg runs as a QProcess), which the tool deletes.
using TextApplicationFunction = void*(int* argc, char** argv);
// The legend at the top left of the field, `pixels` 0xAARRGGBB, width x height, rows from the top.
using TextLegendFunction = void(uint32_t* pixels, int width, int height);
// The caption's band and its UTF-8 text (lines split at '\n') along the bottom.
using TextCaptionFunction = void(uint32_t* pixels, int width, int height, const char* text);
}

inline constexpr char kTextInterfaceName[] = "veltrane_text_interface";
inline constexpr char kTextApplicationName[] = "veltrane_text_application";
inline constexpr char kTextLegendName[] = "veltrane_text_legend";
inline constexpr char kTextCaptionName[] = "veltrane_text_caption";

}  // namespace veltrane::batch
