#pragma once
// A file system of the test's own that fills up or refuses writes for real: a small tmpfs mounted on a
// temporary folder, unmounted when the test ends. Mounting needs root; without it Ready() is false and
// the test skips. Nothing is ever written to fill the disk beneath.

#include <sys/mount.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace veltrane::testing {

class SmallDisk {
 public:
  // size as mount takes it ("64k"); readOnly mounts it so that it refuses every write.
  explicit SmallDisk(const std::string& size = "64k", bool readOnly = false) {
    const std::string options = "size=" + size + ",mode=0777";
    mounted_ = ::mount("veltrane-test", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                       readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Ready() const { return mounted_; }
  // Room freed without touching a file: the file system made larger where it stands.
  bool Grow(const std::string& size) const {
    const std::string options = "size=" + size + ",mode=0777";
    return mounted_ && ::mount("veltrane-test", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_REMOUNT,
                               options.c_str()) == 0;
  }
  QString Path(const QString& name = {}) const { return name.isEmpty() ? dir_.path() : dir_.filePath(name); }
  // Writes until the file system takes no more.
  void Fill() const {
    QFile filler(Path("filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("f", 1) == 1) {
    }
  }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

}  // namespace veltrane::testing
