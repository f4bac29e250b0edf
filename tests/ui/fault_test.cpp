// Writes that fail, for real: into a folder that refuses even root (immutable), and onto a file system
// that is full (a small tmpfs). After each failure the window names the file and the reason, an
// existing file of that name is unchanged to the byte, no temporary file is left, and the window keeps
// working. A folder that refuses new files while the settings file in it may be written gets the
// settings written in place. These tests need root, as the test command has: they set the immutable
// flag and mount; without root they skip.
//
// Files that are not what they should be: a FIFO, a device or a symbolic link where the window's own
// files belong in its data folder, or chosen in a save dialog. The window never waits on them (a
// watchdog opens a FIFO's other end when the window has waited too long, so that such a test fails
// instead of hanging) and never writes through a link into the file it leads to.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Unit1.h"
#include "strike_chart_window.h"
#include "world.h"

#include "offscreen_main.h"

using namespace veltrane;

namespace {

bool Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool IsFifo(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool IsLink(const QString& path) { return QFileInfo(path).isSymLink(); }

bool MakeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// Watches the window's thread while it works near FIFOs: once it has taken longer than the limit, the
// window is taken to be waiting on one of them, and each is opened (for reading and writing, which
// never waits) and closed again, which ends any open that waits on it, every fifth of a second until
// the watch ends. A write into a FIFO left without a reader then fails (SIGPIPE is ignored meanwhile).
class Watchdog {
 public:
  explicit Watchdog(QStringList fifos, std::chrono::seconds limit = std::chrono::seconds(20))
      : fifos_(std::move(fifos)), previous_(::signal(SIGPIPE, SIG_IGN)) {
    thread_ = std::thread([this, limit] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (done_ || wake_.wait_for(lock, limit, [this] { return done_; })) return;
      while (!done_) {
        released_ = true;
        for (const QString& fifo : fifos_) {
          const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
        wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; });
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    ::signal(SIGPIPE, previous_);
  }
  // Whether the window had to be let go.
  bool Released() const { return released_; }

 private:
  QStringList fifos_;
  void (*previous_)(int);
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A Documents folder whose data folder holds a settings file and a picture, then refuses writes.
class Trap {
 public:
  enum Kind { Immutable, ImmutableFile, Full };

  explicit Trap(Kind kind) : kind_(kind) {
    documents_ = base_.path() + "/documents";
    QDir().mkpath(documents_);
    if (kind_ == Full) mounted_ = Run("mount", {"-t", "tmpfs", "-o", "size=64k", "veltrane-full", documents_});
    QDir().mkpath(DataFolder());
    Write(DataFolder() + "veltrane2.txt", "4321\r\n0.02\r\n0.004\r\n300\r\n3\r\n");
    Write(DataFolder() + "old.bmp", QByteArray(4000, 'B'));
    if (kind_ == Immutable || kind_ == ImmutableFile) {
      locked_ = Run("chattr", {"+i", DataFolder()});
      if (kind_ == ImmutableFile) locked_ = Run("chattr", {"+i", DataFolder() + "veltrane2.txt"}) && locked_;
    } else if (mounted_) {
      Fill();  // only a file system mounted here, never the disk beneath it
    }
  }
  ~Trap() {
    if (locked_) {
      Run("chattr", {"-i", DataFolder() + "veltrane2.txt"});
      Run("chattr", {"-i", DataFolder()});
    }
    if (mounted_) Run("umount", {documents_});
  }
  bool Ready() const { return kind_ == Full ? mounted_ : locked_; }
  QString Documents() const { return documents_; }
  QString DataFolder() const { return documents_ + "/Oxvelda/Veltrane/"; }
  const char* Reason() const { return kind_ == Full ? "No space left on device" : "Operation not permitted"; }

 private:
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  }
  void Fill() {  // until the file system refuses another byte
    QFile filler(documents_ + "/filler");
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const QByteArray block(1024, 'f');
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("f", 1) == 1) {
    }
  }

  Kind kind_;
  QTemporaryDir base_;
  QString documents_;
  bool locked_ = false;
  bool mounted_ = false;
};

}  // namespace

class FaultTest : public QObject {
  Q_OBJECT

 private slots:
  // A FIFO where the settings file or the view's file belongs, there at the start: the window starts
  // at once with what it would have without the file, and both stay FIFOs.
  void aFifoInTheDataFolderAtTheStartIsNotWaitedOn() {
    for (const char* name : {"veltrane-view.txt", "veltrane2.txt"}) {
      World world;
      QVERIFY(QDir().mkpath(world.DataFolder()));
      const QString fifo = world.DataFolder() + name;
      QVERIFY(MakeFifo(fifo));
      Watchdog watch({fifo});
      TForm1 form(world.Environment());
      QVERIFY2(!watch.Released(), qPrintable(QString("the window waited on %1 at its start").arg(name)));
      QVERIFY(form.Created());
      QVERIFY(!form.TeachingView());
      QCOMPARE(form.Edit7->text(), QString("10000"));
      QVERIFY(world.errors.isEmpty());
      QVERIFY(IsFifo(fifo));
    }
  }

  // The window's own files made FIFOs, a device or symbolic links while it runs: V and Exit never wait
  // on them, write nothing through a link (the file it leads to keeps its bytes, and a link that leads
  // nowhere makes no file), name the file and the reason, and leave each as it is. The window goes on:
  // the view switches, and Exit that could not save does not quit.
  void theWindowsOwnFilesAreWrittenOnlyAsRegularFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    for (const char* name : {"veltrane-view.txt", "veltrane2.txt"}) {
      QTest::addRow("%s, a FIFO", name) << name << "fifo" << "it is a FIFO, not a regular file";
      QTest::addRow("%s, a link to a file", name) << name << "link" << "it is a symbolic link";
      QTest::addRow("%s, a link to nothing", name) << name << "dangling" << "it is a symbolic link";
      QTest::addRow("%s, a device", name) << name << "device" << "it is a character device, not a regular file";
    }
  }

  void theWindowsOwnFilesAreWrittenOnlyAsRegularFiles() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const QString path = world.DataFolder() + name;
    const QString target = world.documents.filePath("elsewhere/target.txt");
    QVERIFY(QDir().mkpath(world.documents.filePath("elsewhere")));
    const QByteArray kept = "the test's own file\n";
    QStringList fifos;
    if (kind == "fifo") {
      QVERIFY(MakeFifo(path));
      fifos << path;
    } else if (kind == "device") {
      // The null device's numbers: nothing would wait on it, but it is not the window's file.
      if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        QSKIP("cannot make a device node here (needs root)");
      }
    } else {
      if (kind == "link") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kept) == kept.size());
      }
      QVERIFY(QFile::link(target, path));
    }
    const bool view = name == "veltrane-view.txt";
    {
      Watchdog watch(fifos);
      if (view) {
        Key(form, Qt::Key_V);
      } else {
        QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);  // Exit
      }
      QVERIFY2(!watch.Released(), "the window waited on its own file");
    }
    const QString said = view ? form.StatusNotice()->accessibleName() : world.errors.value(0);
    QVERIFY2(said.contains("\"" + QDir::toNativeSeparators(path) + "\": " + reason), qPrintable(said));
    if (view) {
      QVERIFY(form.TeachingView());
    } else {
      QCOMPARE(world.quits, 0);
    }
    if (kind == "link") {
      QVERIFY(IsLink(path));
      QFile file(target);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), kept);
    } else if (kind == "dangling") {
      QVERIFY(IsLink(path));
      QVERIFY2(!QFileInfo::exists(target), "the file the link names was made");
    } else if (kind == "fifo") {
      QVERIFY(IsFifo(path));
    } else {
      struct stat st {};
      QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode));
    }
  }

  // A FIFO or a device chosen in a save dialog (Shot, the chart's PNG and CSV) is refused at once with
  // the file's name and the reason; nothing waits on it and it stays what it is. So is a table whose
  // record beside it (NAME.json) is a FIFO. A regular file chosen through a link is written as ever.
  void aFifoOrADeviceChosenInASaveDialogIsRefused() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const QString fifo = world.documents.filePath("pipe");
    QVERIFY(MakeFifo(fifo));
    const QString table = world.documents.filePath("points.csv");
    QVERIFY(MakeFifo(table + ".json"));
    Watchdog watch({fifo, table + ".json"});
    const QString reason = "it is a FIFO, not a regular file";

    world.nextFile = fifo;
    QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);  // Shot
    QCOMPARE(world.errors.size(), 1);
    QVERIFY2(world.errors[0].contains("\"" + fifo + "\": " + reason), qPrintable(world.errors[0]));
    world.nextFile = "/dev/null";
    QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
    QCOMPARE(world.errors.size(), 2);
    QVERIFY2(world.errors[1].contains("\"/dev/null\": it is a character device, not a regular file"), qPrintable(world.errors[1]));

    // The chart says each refusal in a message box over it.
    auto chartSays = [&form](const char* filter, const char* suffix) {
      for (QMessageBox* old : form.StrikeChart()->findChildren<QMessageBox*>()) delete old;
      form.StrikeChart()->AskAndSave(QLatin1String(filter), QLatin1String(suffix));
      QMessageBox* box = form.StrikeChart()->findChild<QMessageBox*>();
      return box ? box->text() : QString("(no message)");
    };
    world.nextFile = fifo;
    for (const auto& [filter, suffix] : {std::pair{"PNG image (*.png)", "png"}, std::pair{"CSV table (*.csv)", "csv"}}) {
      const QString said = chartSays(filter, suffix);
      QVERIFY2(said.contains("\"" + fifo + "\": " + reason), qPrintable(said));
    }
    world.nextFile = table;
    const QString said = chartSays("CSV table (*.csv)", "csv");
    QVERIFY2(said.contains("\"" + table + ".json\": " + reason), qPrintable(said));
    QVERIFY2(!watch.Released(), "the window waited on a FIFO it was asked to save into");
    QVERIFY(IsFifo(fifo) && IsFifo(table + ".json"));

    // Through a link to a regular file, as ever: the file it leads to takes the picture.
    const QString picture = world.documents.filePath("picture.bmp");
    QVERIFY(QFile(picture).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(picture, world.documents.filePath("latest.bmp")));
    world.nextFile = world.documents.filePath("latest.bmp");
    QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
    QCOMPARE(world.errors.size(), 2);
    QCOMPARE(QFileInfo(picture).size(), 3000054);
    QVERIFY(IsLink(world.documents.filePath("latest.bmp")));
  }

  // Record into a FIFO: refused before ffmpeg starts, with the file's name and the reason.
  void recordingIntoAFifoIsRefused() {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) QSKIP("ffmpeg is not installed (scripts/deps.sh installs it)");
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    world.nextFile = world.documents.filePath("pipe.mkv");
    QVERIFY(MakeFifo(*world.nextFile));
    {
      Watchdog watch({*world.nextFile});
      form.ToggleRecording();
      QVERIFY2(!watch.Released(), "Record waited on a FIFO");
    }
    QVERIFY(!form.Recording());
    QCOMPARE(world.errors.size(), 1);
    QVERIFY2(world.errors[0].contains("\"" + *world.nextFile + "\": it is a FIFO, not a regular file"), qPrintable(world.errors[0]));
    QVERIFY(IsFifo(*world.nextFile));
  }

  void failedWritesLoseNothing_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("snapshot");
    QTest::newRow("settings, folder and file immutable") << int(Trap::ImmutableFile) << false;
    QTest::newRow("settings onto a full file system") << int(Trap::Full) << false;
    QTest::newRow("snapshot into an immutable folder") << int(Trap::Immutable) << true;
    QTest::newRow("snapshot onto a full file system") << int(Trap::Full) << true;
  }

  void failedWritesLoseNothing() {
    QFETCH(int, kind);
    QFETCH(bool, snapshot);
    Trap trap(static_cast<Trap::Kind>(kind));
    if (!trap.Ready()) QSKIP("cannot set up the fault: it needs root, chattr and mount");
    const QString target = trap.DataFolder() + (snapshot ? "old.bmp" : "veltrane2.txt");
    const QByteArray before = Bytes(target);
    const QStringList entries = Entries(trap.DataFolder());
    QVERIFY(!before.isEmpty());

    QStringList errors;
    FormEnvironment env;
    env.documentsFolder = [&] { return std::optional<QString>(trap.Documents()); };
    env.showError = [&](const QString& m) { errors << m; };
    env.askFile = [&](QFileDialog&) { return std::optional<QString>(target); };
    int quits = 0;
    env.quit = [&] { ++quits; };
    env.seed = 3;
    TForm1 form(env);
    QVERIFY(form.Created());
    QCOMPARE(form.Edit7->text(), QString("4321"));  // read before the write fails
    form.show();
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QTRY_VERIFY(form.sim->Cycles >= 20);
    QTest::mouseClick(snapshot ? form.SpeedButton5 : form.SpeedButton4, Qt::LeftButton);

    QCOMPARE(errors.size(), 1);
    QCOMPARE(quits, 0);
    QVERIFY2(errors[0].contains(target), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains(trap.Reason()), qPrintable(errors[0]));
    QCOMPARE(Bytes(target), before);
    QCOMPARE(Entries(trap.DataFolder()), entries);  // no temporary file left behind
    QVERIFY(!form.sim->Running);

    // The window keeps working.
    const int32_t cycles = form.sim->Cycles;
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QTRY_VERIFY(form.sim->Cycles > cycles + 10);
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QTRY_VERIFY(!form.sim->Running);
    QVERIFY(form.isVisible());
  }

  // The folder allows no new file, so no temporary file can be made beside the settings; the file itself
  // may be written: Exit writes it in place and quits.
  void settingsInAFolderThatRefusesNewFilesAreWrittenInPlace() {
    Trap trap(Trap::Immutable);
    if (!trap.Ready()) QSKIP("cannot set up the fault: it needs root and chattr");
    const QStringList entries = Entries(trap.DataFolder());
    QStringList errors;
    int quits = 0;
    FormEnvironment env;
    env.documentsFolder = [&] { return std::optional<QString>(trap.Documents()); };
    env.showError = [&](const QString& m) { errors << m; };
    env.quit = [&] { ++quits; };
    env.seed = 3;
    TForm1 form(env);
    form.show();
    form.Edit7->setText("1234");
    QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);
    QCOMPARE(errors, QStringList());
    QCOMPARE(quits, 1);
    QCOMPARE(Bytes(trap.DataFolder() + "veltrane2.txt"), QByteArray("1234\r\n0.02\r\n0.004\r\n300\r\n3\r\n"));
    QCOMPARE(Entries(trap.DataFolder()), entries);
  }
};

VELTRANE_QTEST_MAIN(FaultTest)
#include "fault_test.moc"
