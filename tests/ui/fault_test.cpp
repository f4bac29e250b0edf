// Writes that fail, for real: into a folder that refuses even root (immutable), and onto a file system
// that is full (a small tmpfs). After each failure the window names the file and the reason, an
// existing file of that name is unchanged to the byte, no temporary file is left, and the window keeps
// working. A folder that refuses new files while the settings file in it may be written gets the
// settings written in place. These tests need root, as the test command has: they set the immutable
// flag and mount; without root they skip.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Unit1.h"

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
