#include "tools/common/headless.h"

#include <QFile>

namespace veltrane::tools {

HeadlessGui::HeadlessGui() {
  // A chart or a legend needs Qt's GUI classes, never a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Made private (0700) to this user, as the folder must be; removed with the tool.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime_.emplace().isValid()) {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
  }
}

}  // namespace veltrane::tools
