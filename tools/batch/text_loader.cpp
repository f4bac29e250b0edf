/*
 * Finds the text library from the running program's location, opens it with dlopen and keeps its
 * drawing functions as pointers. Load must have returned true before the application, legend or
 * caption is asked for, since those calls go through the pointers untested.
 */
#include "text_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace veltrane::batch {

std::string TextLoader::Path() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link cannot be read, the path is taken from the working directory instead.
  const std::filesystem::path folder = ec ? std::filesystem::path(".") : self.parent_path();
  return (folder / VELTRANE_TEXT_LIBRARY).lexically_normal().string();
}

bool TextLoader::Load(std::string* error) {
  const std::string path = Path();
  // Never unloaded: the application it makes lives until the tool ends.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    *error = "its text drawing, \"" + path + "\", cannot be loaded (" + (why ? why : "no reason given") +
             "): install veltrane whole, or run without --caption and --view strikes";
    return false;
  }
  const auto find = [&](const char* name) { return ::dlsym(library, name); };
  auto* interface = reinterpret_cast<TextInterfaceFunction*>(find(kTextInterfaceName));
  application_ = reinterpret_cast<TextApplicationFunction*>(find(kTextApplicationName));
  legend_ = reinterpret_cast<TextLegendFunction*>(find(kTextLegendName));
  caption_ = reinterpret_cast<TextCaptionFunction*>(find(kTextCaptionName));
  // The null tests come first, so the interface number is asked for only when all four names were
  // found. A refusal can leave the pointers set: only Load's result tells whether they may be
  // used.
  if (interface == nullptr || application_ == nullptr || legend_ == nullptr || caption_ == nullptr ||
      interface() != kTextInterface) {
    *error = "its text drawing, \"" + path + "\", is of another build of veltrane: install veltrane whole";
    return false;
  }
  return true;
}

QCoreApplication* TextLoader::Application(int& argc, char** argv) const {
  return static_cast<QCoreApplication*>(application_(&argc, argv));
}

}  // namespace veltrane::batch
