#pragma once
// What a headless tool sets before it makes a Qt GUI application (fonts for a legend or a caption, a
// chart): the offscreen platform unless another is asked for, and, where the session has no runtime
// folder (XDG_RUNTIME_DIR unset: cron, Slurm, ssh without a login session), a private one for as long as
// the tool runs. Qt looks there for a sandbox's mark as it starts, and without one it would say on
// stderr that it takes a folder of its own: a headless tool says nothing it was not asked for.

#include <QTemporaryDir>

#include <optional>

namespace veltrane::tools {

class HeadlessGui {
 public:
  HeadlessGui();  // before the application is made; kept until it is gone

 private:
  std::optional<QTemporaryDir> runtime_;
};

}  // namespace veltrane::tools
