// The window, driven through real mouse events on its real controls, under the offscreen platform.
// Every test gives the window a Documents folder of its own.

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QMessageBox>
#include <QPushButton>
#include <QFileInfo>
#include <QFileDialog>
#include <QLocale>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QToolButton>
#include <QSlider>
#include <QInputDialog>
#include <QLabel>

#include <cstdlib>
#include <memory>

#include "Unit1.h"
#include "field_view.h"
#include "render/field_render.h"
#include "run_command.h"
#include "storage/settings_file.h"
#include "strike_chart_window.h"
#include "veltrane/grid_view.h"
#include "world.h"

#include "offscreen_main.h"

using namespace veltrane;

namespace {

// The picture drawn from nothing for the window's current particles.
QImage FreshPicture(Simulation& sim) {
  auto copy = std::make_unique<Simulation>();
  testing::Writable(*copy) = sim.Particles();
  copy->FreeCount = sim.FreeCount;
  copy->FluxCount = sim.FluxCount;
  copy->TotalCount = sim.TotalCount;
  for (int32_t i = 1; i <= copy->TotalCount; ++i) copy->Drawn().DrawnX[i] = copy->Drawn().DrawnY[i] = 0;
  QImage image = NewField();
  FieldRenderer renderer;
  renderer.DrawParticles(image, *copy);
  return image;
}

bool Ticked(TForm1& form, int k) {
  PanelLabel* const boxes[] = {form.ch1, form.ch2, form.ch3, form.ch4};
  return boxes[k - 1]->pixmap().toImage() == form.ch->pixmap().toImage();
}

void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseClick(w, button, {}, w->rect().center()); }

QAccessibleInterface* Accessible(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

// The distributions that screen readers hear as checked.
QList<int> CheckedForScreenReaders(TForm1& form) {
  QList<int> checked;
  PanelLabel* const boxes[] = {form.ch1, form.ch2, form.ch3, form.ch4};
  for (int k = 1; k <= 4; ++k) {
    if (Accessible(boxes[k - 1])->state().checked) checked << k;
  }
  return checked;
}

// Saves the window's Shot and runs the copied command with --shot: the two files are the same bytes.
void ShotIsTheBatchToolsShot(TForm1& form, World& world, const QString& command) {
  world.nextFile = world.documents.filePath("window.bmp");
  Click(form.SpeedButton5);
  // A command that names its picture runs as pasted (in a folder of the test's own); one that does not
  // is given one.
  const QRegularExpressionMatch named = QRegularExpression(QStringLiteral(" --shot (\\S+)")).match(command);
  const QString batchShot = named.hasMatch() ? world.documents.filePath(named.captured(1)) : world.documents.filePath("batch.bmp");
  const QString line = named.hasMatch() ? "cd '" + world.documents.path() + "' && " + command : command + " --shot " + batchShot;
  QCOMPARE(std::system(line.toLocal8Bit().constData()), 0);
  QFile a(*world.nextFile), b(batchShot);
  QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  QVERIFY2(a.readAll() == b.readAll(), "the batch tool's picture is the window's");
}

// What is wrong with the records of these files under the JSON Schemas they name (docs/schema/validate.py,
// with Debian's python3-jsonschema); empty when every one is valid. Without the validator's library the
// check cannot be made, and says so.
QString RecordProblems(const QStringList& files) {
  QProcess validator;
  validator.start(QStringLiteral(VELTRANE_PYTHON3), QStringList{QStringLiteral(VELTRANE_RECORD_VALIDATOR)} + files);
  if (!validator.waitForFinished(60000)) return QStringLiteral("the validator did not finish");
  const QString said = QString::fromUtf8(validator.readAllStandardError() + validator.readAllStandardOutput());
  if (validator.exitCode() == 0) return {};
  if (said.contains(QLatin1String("No module named 'jsonschema'"))) {
    return QStringLiteral("python3-jsonschema is needed to check the records (scripts/deps.sh installs it)");
  }
  return said;
}

}  // namespace

class FormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale::c()); }

  void firstStartShowsTheDefaultsAndTheFirstLayout() {
    World world;
    TForm1 form(world.Environment());
    QVERIFY(form.Created());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QString("Veltrane - Mirelfa 1.1"));
    QCOMPARE(form.size(), QSize(1220, 1000));
    QCOMPARE(form.Edit7->text(), QString("10000"));
    QCOMPARE(form.Edit9->text(), QString("500"));
    QCOMPARE(form.Edit5->text(), QString("0.01"));
    QCOMPARE(form.Edit6->text(), QString("0.005"));
    QCOMPARE(form.Edit2->text(), QString("10500"));
    for (QLineEdit* e : {form.Edit1, form.Edit3, form.Edit4, form.Edit10}) QCOMPARE(e->text(), QString("0"));
    QVERIFY(Ticked(form, 1));
    for (int k = 2; k <= 4; ++k) QVERIFY(!Ticked(form, k));
    QCOMPARE(form.field, FreshPicture(*form.sim));
    QCOMPARE(form.Image1->geometry(), QRect(220, 0, 1000, 1000));
    QWidget* focus = QApplication::focusWidget();
    for (QLineEdit* e : {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit7,
                         form.Edit9, form.Edit10}) {
      QVERIFY(focus != e);
    }
    QVERIFY(QFileInfo(world.DataFolder()).isDir());
    QVERIFY2(!QFile::exists(world.DataFolder() + "veltrane2.txt"), "nothing is written before Exit");
  }

  // The program's command line: its own options, Qt's (-platform here: the environment names no
  // display and no platform), and anything else refused with status 2 and the usage before a window
  // is made. A command line that is accepted starts the window, which makes its data folder.
  void theCommandLineRefusesWhatItDoesNotKnow() {
    const struct {
      QStringList args;
      int status;  // -1: the window starts
      const char* says;
    } cases[] = {
        {{"--bogus"}, 2, "veltrane: unknown option \"--bogus\" (see --help)\nUsage: veltrane "},
        {{"-platform", "offscreen", "--bogus"}, 2, "veltrane: unknown option \"--bogus\" (see --help)\n"},
        {{"-platform", "offscreen", "--seed", "5", "stray"}, 2, "veltrane: unexpected argument \"stray\" (see --help)\n"},
        {{"-bogus", "-platform", "offscreen"}, 2, "veltrane: unknown option \"-bogus\" (see --help)\n"},
        {{"--seed"}, 2, "veltrane: --seed needs a value\n"},
        {{"--seed", "x"}, 2, "veltrane: --seed takes a whole number from 0 to 18446744073709551615, not \"x\"\n"},
        {{"--seed=-1"}, 2, "veltrane: --seed takes a whole number from 0 to 18446744073709551615, not \"-1\"\n"},
        {{"--seed", "5", "-platform"}, 2, "veltrane: -platform needs a value\n"},
        {{"--help"}, 0, "Usage: veltrane "},
        {{"-platform", "offscreen", "--help"}, 0, "Usage: veltrane "},
        {{"--version"}, 0, "veltrane "},
        {{"-platform", "offscreen", "--seed", "5"}, -1, ""},
        {{"--seed=18446744073709551615", "--platform", "offscreen", "-reverse", "-style=fusion"}, -1, ""},
    };
    for (const auto& c : cases) {
      const QString what = c.args.join(' ');
      QTemporaryDir home;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
      env.insert("HOME", home.path());
      env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
      QProcess program;
      program.setProcessEnvironment(env);
      program.start(VELTRANE_PROGRAM_PATH, c.args);
      QVERIFY2(program.waitForStarted(), qPrintable(what));
      if (c.status < 0) {
        const QString folder = home.path() + "/Documents/Oxvelda/Veltrane";
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(folder).isDir() || program.state() == QProcess::NotRunning, qPrintable(what), 60000);
        const bool running = program.state() == QProcess::Running;
        program.kill();
        program.waitForFinished(60000);
        QVERIFY2(running, qPrintable(what + ": " + program.readAllStandardError()));
        continue;
      }
      QVERIFY2(program.waitForFinished(60000), qPrintable(what));
      const QString out = QString::fromLocal8Bit(c.status == 0 ? program.readAllStandardOutput() : program.readAllStandardError());
      QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == c.status,
               qPrintable(QString("%1: exit %2, %3").arg(what).arg(program.exitCode()).arg(out)));
      QVERIFY2(out.startsWith(QLatin1String(c.says)), qPrintable(what + ": " + out));
      QVERIFY2(!QFileInfo::exists(home.path() + "/Documents"), qPrintable(what + ": no window was made"));
    }
  }

  void noDocumentsFolderEndsTheProgramHavingReadAndWrittenNothing() {
    World world;
    FormEnvironment env = world.Environment();
    env.documentsFolder = [] { return std::optional<QString>(); };
    TForm1 form(env);
    QVERIFY(!form.Created());
    QCOMPARE(world.errors.size(), 1);
    // Says which folder is missing and why, not which old systems to use.
    QVERIFY2(world.errors[0].startsWith("The Documents folder could not be found: the system names no Documents folder"),
             qPrintable(world.errors[0]));
    QVERIFY(world.errors[0].contains("Oxvelda/Veltrane"));
    QCOMPARE(form.sim->TotalCount, 0);
  }

  void startThenStopEndsAtACountEndingInOneAndCarriesOn() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    Click(form.SpeedButton1);
    QVERIFY(form.sim->Running);
    QTRY_VERIFY(form.sim->Cycles >= 40);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.SliceDue());  // no slice runs after the Stop
    QVERIFY(!form.sim->Running);
    const int32_t stoppedAt = form.sim->Cycles;
    QCoreApplication::processEvents();
    QCOMPARE(form.sim->Cycles, stoppedAt);
    QCOMPARE(stoppedAt % 10, 1);
    QCOMPARE(form.Edit1->text(), QString::number(stoppedAt));
    const int64_t collisions = form.sim->Collisions;
    QVERIFY(collisions > 0);
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Cycles >= stoppedAt + 20);
    QVERIFY(form.sim->Collisions >= collisions);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
    QCOMPARE(form.sim->Cycles % 10, 1);
    QCOMPARE(world.beeps, 0);
  }

  void statisticsShowSpeedCollisionsAndTimeOnlyWhileRunning() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    Click(form.SpeedButton1);
    QTRY_VERIFY_WITH_TIMEOUT(form.Edit3->text() != "0", 5000);
    QVERIFY(form.Edit3->text().toInt() > 0);
    // The collisions as they stood at the tick: some, and no more than have happened since.
    QVERIFY(form.Edit4->text().toLongLong() > 0);
    QVERIFY(form.Edit4->text().toLongLong() <= form.sim->Collisions);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
    const QString speed = form.Edit3->text();
    const QString time = form.Edit10->text();
    form.Timer1Timer();  // a tick while stopped changes nothing
    QCOMPARE(form.Edit3->text(), speed);
    QCOMPARE(form.Edit10->text(), time);
  }

  void elapsedTimeReadsMinutesAndSeconds() {
    const struct {
      int32_t seconds;
      const char* text;
    } cases[] = {{0, "0"}, {42, "42"}, {59, "59"}, {60, "1 : 00"}, {65, "1 : 05"},
                 {754, "12 : 34"}, {3599, "59 : 59"}, {3600, "60 : 00"}, {7200, "120 : 00"}};
    for (const auto& c : cases) QCOMPARE(ElapsedText(c.seconds), QString(c.text));
  }

  // The statistics tick with set counts and set times: Speed is the cycles since the last tick (also
  // across the count's wrap from 2147483647 to 0), Collisions as counted, Time since the last Start.
  void statisticsTickShowsSpeedCollisionsAndTime() {
    const struct {
      int32_t lastCycles, cycles;
      int64_t collisions;
      qint64 runMs;  // since Start
      const char *speed, *collisions_, *time;
    } cases[] = {
        {0, 0, 0, 0, "0", "0", "0"},
        {0, 1731, 12, 999, "1731", "12", "0"},
        {1731, 3462, 40, 1000, "1731", "40", "1"},
        {100, 100, 40, 59999, "0", "40", "59"},
        {5000, 6001, 2147483648LL, 60000, "1001", "2147483648", "1 : 00"},
        {2147483640, 5, 7, 754000, "13", "7", "12 : 34"},  // 2147483641 … 2147483647, 0 … 5
        {2147483647, 0, 7, 3600000, "1", "7", "60 : 00"},
        {0, 2147483647, 7, 7200999, "2147483647", "7", "120 : 00"},
    };
    World world;
    qint64 now = 1000000;
    FormEnvironment env = world.Environment();
    env.monotonicMs = [&] { return now; };
    TForm1 form(env);
    for (const auto& c : cases) {
      const qint64 startedAt = now;
      Click(form.SpeedButton1);  // Start: the time counts from here
      QVERIFY(form.sim->Running);
      form.sim->CountFrom(c.lastCycles);
      form.Timer1Timer();  // the tick's last count: c.lastCycles
      QCOMPARE(form.LastCycles(), c.lastCycles);
      form.sim->CountFrom(c.cycles);
      testing::GridView(*form.sim).SetCollisions(c.collisions);
      now = startedAt + c.runMs;
      form.Timer1Timer();
      QCOMPARE(form.Edit3->text(), QString(c.speed));
      QCOMPARE(form.Edit4->text(), QString(c.collisions_));
      QCOMPARE(form.Edit10->text(), QString(c.time));
      QCOMPARE(form.LastCycles(), c.cycles);
      form.sim->Stop();
    }
  }

  void resetWhileRunningStopsAndLaysOutFromTheBoxes() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Cycles >= 30);
    form.Edit7->setText("2000");
    form.Edit9->setText("250");
    form.Edit5->setText("abc");
    form.Edit6->setText("0.0001");
    Click(form.SpeedButton3);
    QVERIFY(!form.sim->Running);
    QCOMPARE(form.Edit1->text(), QString("0"));
    QCOMPARE(form.Edit4->text(), QString("0"));
    QCOMPARE(form.Edit7->text(), QString("2000"));
    QCOMPARE(form.Edit9->text(), QString("200"));
    QCOMPARE(form.Edit5->text(), QString("0.01"));
    QCOMPARE(form.Edit6->text(), QString("0.001"));
    QCOMPARE(form.Edit2->text(), QString("2200"));
    QTRY_VERIFY(!form.SliceDue());
    QCOMPARE(form.sim->Cycles, 0);  // the new layout is not moved
    QCOMPARE(form.field, FreshPicture(*form.sim));
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Cycles >= 1);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
  }

  void shotWhileStoppedSavesTheLastPictureAndStaysStopped() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    world.nextFile = world.DataFolder() + "still.bmp";
    Click(form.SpeedButton5);
    QCOMPARE(world.dialogs, 1);
    QCOMPARE(world.dialogTitle, QString("Save picture"));
    QCOMPARE(world.dialogSuffix, QString("bmp"));
    QCOMPARE(world.dialogFilters, (QStringList{"Bitmap (*.bmp)", "PNG image (*.png)"}));
    QCOMPARE(world.dialogFolder + "/", world.DataFolder());
    QVERIFY(!form.sim->Running);
    QFile file(*world.nextFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), 3000054);
    QCOMPARE(QImage(*world.nextFile).convertToFormat(QImage::Format_RGB32), form.field);
  }

  void shotWhileRunningResumesAfterCancelOrFile() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Cycles >= 20);
    world.nextFile.reset();  // Cancel
    Click(form.SpeedButton5);
    QVERIFY2(form.sim->Running, "resumed");
    QVERIFY(world.errors.isEmpty());
    const int32_t before = form.sim->Cycles;
    QTRY_VERIFY(form.sim->Cycles > before + 10);

    world.nextFile = world.DataFolder() + "running.bmp";
    Click(form.SpeedButton5);
    QVERIFY(form.sim->Running);
    QVERIFY(QFile::exists(*world.nextFile));
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
  }

  void shotThatCannotBeWrittenShowsWhyAndDoesNotResume() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Cycles >= 20);
    world.nextFile = world.documents.path() + "/missing-folder/x.bmp";
    Click(form.SpeedButton5);
    QCOMPARE(world.errors.size(), 1);
    QVERIFY(world.errors[0].contains("missing-folder/x.bmp"));
    QVERIFY(world.errors[0].contains("No such file or directory"));
    QVERIFY(!form.sim->Running);
    const int32_t cycles = form.sim->Cycles;
    QTRY_VERIFY(!form.SliceDue());
    QCOMPARE(form.sim->Cycles, cycles);
  }

  void distributionIsChosenByAnyButtonOnBoxOrCaption() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    const struct {
      QWidget* control;
      Qt::MouseButton button;
      int distribution;
    } steps[] = {
        {form.ch3, Qt::RightButton, 3},  {form.Label14, Qt::LeftButton, 2}, {form.Label18, Qt::MiddleButton, 4},
        {form.Label21, Qt::LeftButton, 4}, {form.ch1, Qt::LeftButton, 1},   {form.Label17, Qt::RightButton, 3},
    };
    for (const auto& s : steps) {
      const int marks = form.MarksShown();
      const bool change = NumberOf(form.ChosenDistribution()) != s.distribution;
      Click(s.control, s.button);
      QCOMPARE(NumberOf(form.ChosenDistribution()), s.distribution);
      QCOMPARE(form.MarksShown(), marks + (change ? 1 : 0));
      for (int k = 1; k <= 4; ++k) QCOMPARE(Ticked(form, k), k == s.distribution);
    }
    QCOMPARE(form.sim->TotalCount, 10500);  // the layout waits for Reset
  }

  void exitSavesTheBoxesAsTheyStandAndTheNextStartReadsThem() {
    World world;
    {
      TForm1 form(world.Environment());
      form.show();
      form.Edit7->setText("3000");
      form.Edit5->setText("abc");  // typed, not validated: saved as it stands
      Click(form.ch2);
      Click(form.SpeedButton4);
      QVERIFY(world.errors.isEmpty());
      QCOMPARE(world.quits, 1);
    }
    QFile file(world.DataFolder() + "veltrane2.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("3000\r\nabc\r\n0.005\r\n500\r\n2\r\n"));

    TForm1 again(world.Environment());
    QCOMPARE(again.Edit7->text(), QString("3000"));
    QCOMPARE(again.Edit5->text(), QString("0.01"));  // corrected by the first layout
    QVERIFY(Ticked(again, 2));
    QCOMPARE(NumberOf(again.ChosenDistribution()), 2);
    QCOMPARE(again.sim->FreeCount, 3000);
  }

  void closingTheWindowOtherwiseSavesNothing() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    form.Edit7->setText("4000");
    QVERIFY(form.close());
    QVERIFY(!QFile::exists(world.DataFolder() + "veltrane2.txt"));
    QVERIFY(!form.sim->Running);
  }

  void exitThatCannotSaveShowsWhyAndKeepsRunning() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    QVERIFY(QDir(world.DataFolder()).removeRecursively());  // the folder is gone
    Click(form.SpeedButton4);
    QCOMPARE(world.quits, 0);
    QCOMPARE(world.errors.size(), 1);
    QVERIFY(world.errors[0].contains("veltrane2.txt"));
    QVERIFY(form.isVisible());
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Cycles > 0);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
  }

  void linksAndHelpOpenTheirPages() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    Click(form.Label11);
    Click(form.SpeedButton6);
    Click(form.Label19);
    QCOMPARE(world.opened.size(), 3);
    // The help site installed beside the program: its index page, then the software page.
    const QString site = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/veltrane/help");
    QCOMPARE(world.opened[0].toLocalFile(), site + "/index.htm");
    QCOMPARE(world.opened[1].toLocalFile(), site + "/software.htm");
    QCOMPARE(world.opened[2].toLocalFile(), site + "/index.htm");
    for (const QUrl& page : world.opened) QVERIFY(QFileInfo::exists(page.toLocalFile()));
    Click(form.Label11, Qt::RightButton);
    QCOMPARE(world.opened.size(), 3);  // links follow left clicks only
  }

  void commaLocaleReadsAndWritesCommas() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    World world;
    TForm1 form(world.Environment());
    QCOMPARE(form.Edit5->text(), QString("0,01"));
    QCOMPARE(form.Edit6->text(), QString("0,005"));
    QCOMPARE(form.Edit7->text(), QString("10000"));  // integers are never grouped
    form.Edit5->setText("0,02");
    form.Edit6->setText("0.004");  // the other separator does not convert
    Click(form.SpeedButton3);
    QCOMPARE(form.Edit5->text(), QString("0,02"));
    QCOMPARE(form.Edit6->text(), QString("0,002"));
    QCOMPARE(form.sim->Diameter, 0.02);
    QLocale::setDefault(QLocale::c());
  }

  // Settings saved under a comma locale and read under "." (or the other way round) keep their values
  // instead of falling back to 0.01 and 0.001, which the next Exit would have saved over them.
  void settingsFromAnotherLocaleKeepTheirValues() {
    const struct {
      QLocale locale;
      const char* file;
      const char *diameter, *step;
    } cases[] = {{QLocale::c(), "10000\r\n0,02\r\n0,004\r\n500\r\n1\r\n", "0.02", "0.004"},
                 {QLocale(QLocale::German, QLocale::Germany), "10000\r\n0.02\r\n0.004\r\n500\r\n1\r\n", "0,02", "0,004"}};
    for (const auto& c : cases) {
      QLocale::setDefault(c.locale);
      World world;
      QDir().mkpath(world.DataFolder());
      QFile settings(world.DataFolder() + "veltrane2.txt");
      QVERIFY(settings.open(QIODevice::WriteOnly));
      settings.write(c.file);
      settings.close();
      TForm1 form(world.Environment());
      QCOMPARE(form.sim->Diameter, 0.02);
      QCOMPARE(form.sim->Step, 0.004);
      QCOMPARE(form.Edit5->text(), QString(c.diameter));
      QCOMPARE(form.Edit6->text(), QString(c.step));
    }
    QLocale::setDefault(QLocale::c());
  }

  // Whatever is typed into the boxes, Reset lays out from valid values and shows them, and the window
  // keeps running.
  void badTextsInEveryBoxAreCorrectedAtReset() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    const QString long10k(10000, QChar('9'));
    const QString texts[] = {"", " ", "abc", "NaN", "nan", "inf", "-inf", "1e308", "1e-308", "-1", "0",
                             "99999999999999999999", "2147483648", "-2147483649", "1,000", "1.000,5", "0x1F",
                             "１２", "٫٥", "\u00e9\u00e8", long10k, long10k + ".5", "0.0." , "+-1", "\t7\t"};
    QLineEdit* const boxes[] = {form.Edit7, form.Edit9, form.Edit5, form.Edit6};
    for (QLineEdit* box : boxes) {
      for (const QString& text : texts) {
        box->setText(text);
        Click(form.SpeedButton3);
        const Simulation& sim = *form.sim;
        QVERIFY(sim.Diameter >= 0.005 && sim.Diameter <= 0.05);
        QVERIFY(sim.Step >= sim.Diameter / 20 && sim.Step <= sim.Diameter / 2);
        QVERIFY(sim.FluxCount >= 0 && sim.FluxCount <= 500 && sim.FluxCount % 100 == 0);
        QVERIFY(sim.FreeCount >= 1000 && sim.TotalCount <= 50000);
        // The boxes show the values in use.
        QCOMPARE(form.Edit7->text(), QString::number(sim.FreeCount));
        QCOMPARE(form.Edit9->text(), QString::number(sim.FluxCount));
        QCOMPARE(form.Edit2->text(), QString::number(sim.TotalCount));
        QCOMPARE(form.Edit5->text().toDouble(), sim.Diameter);
        QCOMPARE(form.Edit6->text().toDouble(), sim.Step);
      }
    }
    // And it still runs.
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Cycles >= 11);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
    QVERIFY(world.errors.isEmpty());
  }

  // ---- The keyboard ----

  void tabGoesThroughBoxesButtonsAndTheDistributionBothWays() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    QVERIFY2(QApplication::focusWidget() == &form, "no control has the focus at start");
    const QList<QWidget*> order = {form.Edit7,        form.Edit9,        form.Edit5,        form.Edit6,
                                   form.SpeedButton1, form.SpeedButton2, form.SpeedButton5, form.SpeedButton6,
                                   form.SpeedButton3, form.SpeedButton4, form.ch1,          form.PaceSlider};
    for (QWidget* expected : order) {
      Key(form, Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), expected);
    }
    Key(form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Edit7);  // round again
    for (qsizetype k = order.size() - 1; k >= 0; --k) {
      Key(form, Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget(), order[k]);
    }
    // The group is entered at its tick, as a radio group is.
    Key(form, Qt::Key_3, Qt::AltModifier);
    form.SpeedButton4->setFocus();
    Key(form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.ch3);
    Key(form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.PaceSlider);
    Key(form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Edit7);
  }

  void arrowKeysMoveTheChoiceWithinTheGroup() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    form.ch1->setFocus(Qt::TabFocusReason);
    const struct {
      int key;
      int distribution;
    } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Right, 3}, {Qt::Key_Down, 4}, {Qt::Key_Down, 4},
                 {Qt::Key_Up, 3},   {Qt::Key_Left, 2},  {Qt::Key_Up, 1},   {Qt::Key_Up, 1}};
    PanelLabel* const boxes[] = {form.ch1, form.ch2, form.ch3, form.ch4};
    for (const auto& step : steps) {
      Key(form, step.key);
      QCOMPARE(NumberOf(form.ChosenDistribution()), step.distribution);
      QCOMPARE(QApplication::focusWidget(), boxes[step.distribution - 1]);
      QVERIFY(Ticked(form, step.distribution));
    }
    QCOMPARE(form.sim->TotalCount, 10500);  // the layout waits for Reset
  }

  void shortcutsWorkWhereverTheFocusIs() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    PanelLabel* const focusOnRadio = form.ch1;
    for (QWidget* focus : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(form.Edit7),
                           static_cast<QWidget*>(form.SpeedButton6), static_cast<QWidget*>(focusOnRadio)}) {
      const QString where = focus ? focus->objectName() : QString("nothing");
      if (focus) {
        focus->setFocus(Qt::TabFocusReason);
      } else if (QApplication::focusWidget()) {
        QApplication::focusWidget()->clearFocus();
      }
      // Alt+k chooses distribution k, and choosing the chosen one changes nothing.
      const int marks = form.MarksShown();
      const int other = NumberOf(form.ChosenDistribution()) == 2 ? 4 : 2;
      Key(form, Qt::Key_0 + other, Qt::AltModifier);
      QVERIFY2(NumberOf(form.ChosenDistribution()) == other, qPrintable(where));
      Key(form, Qt::Key_0 + other, Qt::AltModifier);
      QCOMPARE(form.MarksShown(), marks + 1);
      // F1: the help page.
      const qsizetype pages = world.opened.size();
      Key(form, Qt::Key_F1);
      QCOMPARE(world.opened.size(), pages + 1);
      QVERIFY(world.opened.last().toString().endsWith("/software.htm"));
      // Ctrl+S: Shot's dialog.
      const int dialogs = world.dialogs;
      Key(form, Qt::Key_S, Qt::ControlModifier);
      QVERIFY2(world.dialogs == dialogs + 1, qPrintable(where));
      // Ctrl+R: Reset, from what the boxes hold.
      form.Edit9->setText("250");
      Key(form, Qt::Key_R, Qt::ControlModifier);
      QVERIFY2(form.sim->FluxCount == 200, qPrintable(where));
      QCOMPARE(form.Edit9->text(), QString("200"));
      form.Edit9->setText("500");
      Key(form, Qt::Key_R, Qt::ControlModifier);
      // Space: Start, then Stop; but a parameter box takes it as a character.
      if (focus == form.Edit7) {
        const QString before = form.Edit7->text();
        Key(form, Qt::Key_Space);
        QVERIFY(!form.sim->Running);
        QCOMPARE(form.Edit7->text().size(), before.size() + 1);
        form.Edit7->setText(before);
      } else {
        Key(form, Qt::Key_Space);
        QVERIFY2(form.sim->Running, qPrintable(where));
        QTRY_VERIFY(form.sim->Cycles >= 11);
        Key(form, Qt::Key_Space);
        QTRY_VERIFY(!form.sim->Running);
      }
    }
    QCOMPARE(world.quits, 0);
    form.Edit7->setFocus();
    Key(form, Qt::Key_Q, Qt::ControlModifier);  // exactly Exit: save, then quit
    QCOMPARE(world.quits, 1);
    QVERIFY(QFile::exists(world.DataFolder() + "veltrane2.txt"));
  }

  void returnInABoxResetsAndReturnOnAButtonPressesIt() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const struct {
      QLineEdit* box;
      const char* typed;
      const char* shown;
    } boxes[] = {{form.Edit7, "2000", "2000"}, {form.Edit9, "250", "200"}, {form.Edit5, "0.02", "0.02"},
                 {form.Edit6, "0.5", "0.002"}};
    for (const auto& b : boxes) {
      b.box->setFocus(Qt::TabFocusReason);
      b.box->selectAll();
      QTest::keyClicks(b.box, b.typed);
      Key(form, Qt::Key_Return);
      QCOMPARE(b.box->text(), QString(b.shown));
    }
    QCOMPARE(form.sim->TotalCount, 2200);
    QCOMPARE(form.sim->Diameter, 0.02);
    form.SpeedButton1->setFocus(Qt::TabFocusReason);
    Key(form, Qt::Key_Return);
    QVERIFY(form.sim->Running);
    form.SpeedButton2->setFocus(Qt::TabFocusReason);
    Key(form, Qt::Key_Enter);
    QTRY_VERIFY(!form.sim->Running);
    for (QToolButton* b : {form.SpeedButton1, form.SpeedButton2, form.SpeedButton5, form.SpeedButton6,
                           form.SpeedButton3, form.SpeedButton4}) {
      QVERIFY2(b->toolTip().contains(QRegularExpression("\\((Space|Ctrl\\+[RSQ]|F1)")), qPrintable(b->toolTip()));
    }
  }

  // ---- Screen readers ----

  void screenReadersHearEveryControlByItsCaption() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    const struct {
      QLineEdit* box;
      const char* name;
      bool readOnly;
    } boxes[] = {{form.Edit2, "Total", true},     {form.Edit7, "Free", false},   {form.Edit9, "Flux", false},
                 {form.Edit5, "Diameter", false}, {form.Edit6, "Step", false},   {form.Edit1, "Cycles", true},
                 {form.Edit3, "Speed", true},     {form.Edit4, "Collisions", true}, {form.Edit10, "Time (s)", true}};
    for (const auto& b : boxes) {
      QAccessibleInterface* a = Accessible(b.box);
      QCOMPARE(a->text(QAccessible::Name), QString(b.name));
      QCOMPARE(a->role(), QAccessible::EditableText);
      QCOMPARE(bool(a->state().readOnly), b.readOnly);
    }
    QAccessibleInterface* group = Accessible(form.DistributionGroup);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), QString("Distribution"));
    const char* captions[] = {"Uniform space", "Vertical gradient - random", "Vertical gradient - liniar",
                              "Vertical gradient - random2"};
    PanelLabel* const radios[] = {form.ch1, form.ch2, form.ch3, form.ch4};
    for (int k = 0; k < 4; ++k) {
      QAccessibleInterface* a = Accessible(radios[k]);
      QCOMPARE(a->role(), QAccessible::RadioButton);
      QCOMPARE(a->text(QAccessible::Name), QString(captions[k]));
      QVERIFY(a->state().checkable);
      QCOMPARE(a->parent()->object(), form.DistributionGroup);
    }
    for (PanelLabel* link : {form.Label11, form.Label19}) {
      QAccessibleInterface* a = Accessible(link);
      QCOMPARE(a->role(), QAccessible::Link);
      QCOMPARE(a->text(QAccessible::Name), link->text());
      a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QCOMPARE(world.opened.size(), 2);  // a screen reader follows the links
    QAccessibleInterface* field = Accessible(form.Image1);
    QCOMPARE(field->role(), QAccessible::Graphic);
    QCOMPARE(field->text(QAccessible::Name), QString("Simulation field"));
    QVERIFY(field->text(QAccessible::Description).contains("10000 free granules and 500 flux granules"));
    form.Edit7->setText("2000");
    Click(form.SpeedButton3);
    QVERIFY(field->text(QAccessible::Description).contains("2000 free granules"));
    QVERIFY(!form.windowIcon().isNull());
  }

  // The check follows every change: mouse, keyboard, a screen reader's own press, the settings file,
  // and it stays through Reset.
  void exactlyOneDistributionIsCheckedForScreenReaders() {
    World world;
    QDir().mkpath(world.DataFolder());
    QFile settings(world.DataFolder() + "veltrane2.txt");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("10000\r\n0.01\r\n0.005\r\n500\r\n4\r\n");
    settings.close();
    TForm1 form(world.Environment());
    Activate(form);
    QCOMPARE(CheckedForScreenReaders(form), QList<int>{4});
    Click(form.Label14);
    QCOMPARE(CheckedForScreenReaders(form), QList<int>{2});
    Key(form, Qt::Key_3, Qt::AltModifier);
    QCOMPARE(CheckedForScreenReaders(form), QList<int>{3});
    Accessible(form.ch1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(NumberOf(form.ChosenDistribution()), 1);
    QCOMPARE(CheckedForScreenReaders(form), QList<int>{1});
    Click(form.SpeedButton3);
    QCOMPARE(CheckedForScreenReaders(form), QList<int>{1});
  }

  // ---- Exit that cannot save ----

  void exitThatCannotSaveOffersToQuitWithoutSaving() {
    for (const bool quit : {false, true}) {
      World world;
      FormEnvironment env = world.Environment();
      QStringList asked;
      env.askQuitWithoutSaving = [&](const QString& m) {
        asked << m;
        return quit;
      };
      TForm1 form(env);
      form.show();
      QVERIFY(QDir(world.DataFolder()).removeRecursively());
      Click(form.SpeedButton4);
      QCOMPARE(asked.size(), 1);
      QVERIFY(asked[0].contains("veltrane2.txt"));
      QCOMPARE(world.quits, quit ? 1 : 0);
      QVERIFY(!QFile::exists(world.DataFolder() + "veltrane2.txt"));
    }
  }

  // The error box itself: OK keeps the program running; "Quit without saving" quits.
  void theErrorBoxOfAFailedExitHasAWayOut() {
    for (const bool quit : {false, true}) {
      World world;
      FormEnvironment env = world.Environment();
      env.showError = nullptr;
      TForm1 form(env);
      form.show();
      QVERIFY(QDir(world.DataFolder()).removeRecursively());
      Click(form.SpeedButton4);
      QMessageBox* box = nullptr;
      QTRY_VERIFY((box = form.findChild<QMessageBox*>()) != nullptr && box->isVisible());
      QVERIFY(box->text().contains("veltrane2.txt"));
      QAbstractButton* answer = nullptr;
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == (quit ? QString("Quit without saving") : QString("OK")) ||
            (!quit && box->buttonRole(b) == QMessageBox::AcceptRole)) {
          answer = b;
        }
      }
      QVERIFY(answer);
      answer->click();
      QCOMPARE(world.quits, quit ? 1 : 0);
      QVERIFY(form.isVisible());
    }
  }

  // ---- Saying what happened ----

  // After a Reset that corrected a box, a notice beside it says what was typed, what is used and why,
  // without taking the focus; screen readers find it in the box's description. Nothing corrected: no
  // notice. It goes by itself after a few seconds.
  void resetSaysWhatItCorrected() {
    World world;
    FormEnvironment env = world.Environment();
    env.noticeMs = 400;
    TForm1 form(env);
    Activate(form);
    form.Edit9->setText("250");
    form.Edit5->setText("0.5");
    form.Edit7->setFocus(Qt::TabFocusReason);
    Key(form, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), form.Edit7);  // the focus stays where it was
    const QString flux = QString::fromUtf8("flux granules come in hundreds: 250 \u2192 200");
    const QString diameter = QString::fromUtf8("diameter: 0.005 to 0.05 world units; anything else gives 0.01: 0.5 \u2192 0.01");
    const QString shown[] = {QString(), flux, diameter, QString()};
    QLineEdit* const boxes[] = {form.Edit7, form.Edit9, form.Edit5, form.Edit6};
    for (int k = 0; k < 4; ++k) {
      QCOMPARE(form.Notice(k)->isVisible(), !shown[k].isEmpty());
      if (shown[k].isEmpty()) continue;
      QCOMPARE(form.Notice(k)->text(), shown[k]);
      QCOMPARE(Accessible(boxes[k])->text(QAccessible::Description), shown[k]);
      QCOMPARE(Accessible(form.Notice(k))->role(), QAccessible::AlertMessage);
      // Beside its box, over the field, wholly in the window.
      QVERIFY(form.Notice(k)->geometry().left() >= form.Image1->geometry().left());
      QVERIFY(qAbs(form.Notice(k)->geometry().center().y() - boxes[k]->geometry().center().y()) <= 2);
      QVERIFY(form.rect().contains(form.Notice(k)->geometry()));
    }
    Click(form.SpeedButton3);  // nothing to correct now
    for (int k = 0; k < 4; ++k) QVERIFY(!form.Notice(k)->isVisible());
    form.Edit7->setText("999");
    Click(form.SpeedButton3);
    QVERIFY(form.Notice(0)->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!form.Notice(0)->isVisible(), 30000);
    QCOMPARE(Accessible(form.Edit7)->text(QAccessible::Description), form.Edit7->toolTip());
  }

  // The user's group separator is taken in the counts, and such a text needs no notice.
  void groupedCountsAreTakenAsTheUserWritesThem() {
    const struct {
      QLocale locale;
      const char* free;
    } cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "49,500"},
                 {QLocale(QLocale::German, QLocale::Germany), "49.500"}};
    for (const auto& c : cases) {
      QLocale::setDefault(c.locale);
      World world;
      TForm1 form(world.Environment());
      form.Edit9->setText("0");
      form.Edit7->setText(c.free);
      Click(form.SpeedButton3);
      QCOMPARE(form.sim->FreeCount, 49500);
      QCOMPARE(form.Edit7->text(), QString("49500"));
      QVERIFY(!form.Notice(0)->isVisible());
    }
    QLocale::setDefault(QLocale::c());
  }

  // Start is held down while running, also for screen readers; a value typed and a distribution chosen
  // but not yet laid out look pending (italics) until Reset.
  void runningAndPendingValuesLookIt() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    QVERIFY(!form.SpeedButton1->isChecked());
    Click(form.SpeedButton1);
    QVERIFY(form.SpeedButton1->isChecked());
    QCOMPARE(Accessible(form.SpeedButton1)->role(), QAccessible::Button);
    QVERIFY(Accessible(form.SpeedButton1)->state().pressed);
    Click(form.SpeedButton1);  // Start while running does nothing, and the button stays down
    QVERIFY(form.SpeedButton1->isChecked());
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.SpeedButton1->isChecked());
    QVERIFY(!Accessible(form.SpeedButton1)->state().pressed);

    QVERIFY(!form.Edit7->font().italic());
    form.Edit7->setText("3000");
    QVERIFY(form.Edit7->font().italic());
    form.Edit7->setText("10000");  // back to the value in use
    QVERIFY(!form.Edit7->font().italic());
    form.Edit7->setText("3000");
    Click(form.Label17);
    QVERIFY(form.Label17->font().italic());
    QVERIFY(!form.Label12->font().italic());
    Click(form.SpeedButton3);
    QVERIFY(!form.Edit7->font().italic());
    QVERIFY(!form.Label17->font().italic());
  }

  void everyBoxAndButtonSaysWhatItIs() {
    World world;
    TForm1 form(world.Environment());
    for (QWidget* w : std::initializer_list<QWidget*>{form.Edit2, form.Edit7, form.Edit9, form.Edit5, form.Edit6,
                                                      form.Edit1, form.Edit3, form.Edit4, form.Edit10, form.SpeedButton1,
                                                      form.SpeedButton2, form.SpeedButton5, form.SpeedButton6,
                                                      form.SpeedButton3, form.SpeedButton4, form.ch1, form.Label11}) {
      QVERIFY2(!w->toolTip().isEmpty(), qPrintable(w->objectName()));
    }
    QVERIFY(form.Edit5->toolTip().contains("0.005 to 0.05 world units; anything else gives 0.01"));
    QVERIFY(form.Edit3->toolTip().contains("cycles in the last second"));
    QVERIFY(form.Edit10->toolTip().contains("seconds since Start"));
    QVERIFY(form.Edit6->toolTip().contains("0.0005 to 0.005"));
  }

  // Help and the links say so when no program could open the page, and where the page is.
  void aPageThatCannotBeOpenedIsNamed() {
    World world;
    world.browser = false;
    TForm1 form(world.Environment());
    form.show();
    Click(form.SpeedButton6);
    QCOMPARE(world.errors.size(), 1);
    QVERIFY2(world.errors[0].contains(QDir::toNativeSeparators(world.opened[0].toLocalFile())), qPrintable(world.errors[0]));
    Click(form.Label19);
    QCOMPARE(world.errors.size(), 2);
    world.browser = true;
    Click(form.Label11);
    QCOMPARE(world.errors.size(), 2);
  }

  // ---- The lab bench ----

  // One cycle (N, or the field's menu): exactly one cycle while stopped, the field drawn to show it,
  // the counts shown; the state equals that of a fresh simulation run for as many cycles. Ignored
  // while running.
  void oneCycleAdvancesTheRunByExactlyOneCycle() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    for (int k = 1; k <= 3; ++k) {
      Key(form, Qt::Key_N);
      QCOMPARE(form.sim->Cycles, k);
      QCOMPARE(form.Edit1->text(), QString::number(k));
      QCOMPARE(form.Edit4->text(), QString::number(form.sim->Collisions));
      QCOMPARE(form.field, FreshPicture(*form.sim));  // the state after this very cycle
    }
    auto alone = std::make_unique<Simulation>();
    alone->Layout({Parameters{}, Distribution::Uniform, 7});
    for (int k = 0; k < 3; ++k) alone->RunCycle();
    for (int32_t i = 1; i <= alone->TotalCount; ++i) {
      const TParticle a = alone->Particles().Record(i), b = form.sim->Particles().Record(i);
      QVERIFY(a.X == b.X && a.Y == b.Y && a.Angle == b.Angle && a.Hit == b.Hit);
    }
    QCOMPARE(form.sim->Collisions, alone->Collisions);
    Click(form.SpeedButton1);
    QVERIFY(form.sim->Running);
    const int32_t running = form.sim->Cycles;
    form.OneCycle();
    QCOMPARE(form.sim->Cycles, running);  // not one of its own while running
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
  }

  // The field's menu: its commands with their keys shown, also by the Menu key; One cycle greyed while
  // running.
  void theFieldsMenuOffersItsCommands() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    QTest::mouseClick(form.Image1, Qt::RightButton, {}, form.Image1->rect().center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, form.Image1->rect().center(),
                            form.Image1->mapToGlobal(form.Image1->rect().center()));
    QApplication::sendEvent(form.Image1, &event);
    QTRY_VERIFY(form.FieldMenu()->isVisible());
    QStringList texts;
    for (QAction* a : form.FieldMenu()->actions()) texts << a->text() + " " + a->shortcut().toString();
    QCOMPARE(texts, (QStringList{"One cycle N", "Stop at the next strike S", "Pace ", "Teaching view V", "Large marks M",
                                 "Follow granule... F", "Stop following Shift+F", "Zoom ", "Presentation F11", "Hide panel H",
                                 "Record ", "Strike chart Ctrl+G", "Copy as command line Ctrl+Shift+C",
                                 "Copy as web link Ctrl+Shift+L", "Save state... Ctrl+Shift+S", "Open state... Ctrl+O"}));
    // Every entry says what it does, and what is not at hand is greyed: Stop following while nothing is
    // followed, Hide panel outside a presentation.
    for (QAction* a : form.FieldMenu()->actions()) QVERIFY2(a->menu() || !a->toolTip().isEmpty(), qPrintable(a->text()));
    const auto entry = [&](const QString& text) {
      QAction* found = nullptr;
      for (QAction* a : form.FieldMenu()->actions()) found = a->text() == text ? a : found;
      return found;
    };
    QVERIFY(!entry("Stop following")->isEnabled());
    QVERIFY(!entry("Hide panel")->isEnabled());
    QStringList zoom;
    for (QAction* a : entry("Zoom")->menu()->actions()) zoom << a->text() + " " + a->shortcut().toString();
    QCOMPARE(zoom, (QStringList{"Zoom in +", "Zoom out -", "Whole field 0", "Grid cells G"}));
    QStringList paces;
    for (QAction* a : entry("Pace")->menu()->actions()) paces << a->text() + " " + a->shortcut().toString();
    QCOMPARE(paces, (QStringList{"Full speed \\", "1,000 cycles a second ", "100 cycles a second ", "10 cycles a second ",
                                 "1 cycle a second ", " ", "Slower [", "Faster ]"}));
    QVERIFY(form.FieldMenu()->actions()[0]->isEnabled());
    form.FieldMenu()->hide();
    Click(form.SpeedButton1);
    Key(form, Qt::Key_Menu);
    QTRY_VERIFY(form.FieldMenu()->isVisible());
    QVERIFY(!form.FieldMenu()->actions()[0]->isEnabled());
    form.FieldMenu()->hide();
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
  }

  // The chart takes a point every K cycles of the run (100 unless chosen), whatever the statistics tick
  // does; cleared by Reset; saved as PNG, SVG, PDF and CSV (the series' columns, which veltrane-plot
  // reads), each saying how it was made, the CSV's rows those points.
  void theStrikeChartTakesAPointEveryKCycles() {
    // Nothing on stderr from drawing the chart (it once printed a QFont warning a redraw).
    static QStringList warned;
    warned.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type != QtDebugMsg && text.contains(QLatin1String("QFont"))) warned << text;
    });
    struct Restore {
      QtMessageHandler handler;
      ~Restore() { qInstallMessageHandler(handler); }
    } restore{previous};
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    Key(form, Qt::Key_G, Qt::ControlModifier);
    QTRY_VERIFY(form.StrikeChart()->isVisible());
    QCOMPARE(form.StrikeChart()->Points(), 0);
    QCOMPARE(form.StrikeChart()->Every(), 100);
    Click(form.SpeedButton1);
    QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles >= 250 && form.sim->Collisions > 0, 60000);
    form.Timer1Timer();  // a statistics tick adds no point
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
    QCOMPARE(form.StrikeChart()->Points(), form.sim->Cycles / 100);
    for (std::size_t k = 0; k < form.StrikeChart()->Rows().size(); ++k) {
      QCOMPARE(form.StrikeChart()->Rows()[k].cycle, 100 * static_cast<int64_t>(k + 1));
    }
    form.Timer1Timer();
    QCOMPARE(form.StrikeChart()->Points(), form.sim->Cycles / 100);
    // Ends the run on a point, so the CSV's last row is the run as it stands.
    while (form.sim->Cycles % 100 != 0) form.OneCycle();
    QCOMPARE(form.StrikeChart()->Points(), form.sim->Cycles / 100);
    QString error;
    for (const char* name : {"chart.png", "chart.svg", "chart.pdf", "chart.csv"}) {
      QVERIFY2(form.StrikeChart()->SaveAs(world.documents.filePath(name), &error), qPrintable(error));
    }
    const QImage png(world.documents.filePath("chart.png"));
    QCOMPARE(png.width(), 1200);
    QVERIFY(png.height() >= 800);
    QVERIFY(png.text("provenance").contains("\"program\":\"form_tests\""));
    QVERIFY(png.text("provenance").contains("veltrane-batch"));  // the run, as a command that repeats it
    QFile svg(world.documents.filePath("chart.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly) && svg.readAll().contains("Strikes since the last Reset"));
    QFile pdf(world.documents.filePath("chart.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly) && pdf.readAll().startsWith("%PDF"));
    QFile csv(world.documents.filePath("chart.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
    QCOMPARE(rows.size(), 1 + form.StrikeChart()->Points());
    QCOMPARE(rows[0], QByteArray("cycle,collisions,strikes,seconds,flux_heading,repeat_strikes"));  // none counted here
    const QList<QByteArray> last = rows.back().split(',');
    QCOMPARE(last[0].toInt(), form.sim->Cycles);
    QCOMPARE(last[1].toLongLong(), form.sim->Collisions);
    QCOMPARE(last[2].toLongLong(), form.sim->Collisions - rows[rows.size() - 2].split(',')[1].toLongLong());
    QVERIFY(QFile::exists(world.documents.filePath("chart.csv.json")));
    QVERIFY2(warned.isEmpty(), qPrintable(warned.join('\n')));
    const QString invalid = RecordProblems({world.documents.filePath("chart.png"), world.documents.filePath("chart.svg"),
                                            world.documents.filePath("chart.pdf"), world.documents.filePath("chart.csv.json")});
    QVERIFY2(invalid.isEmpty(), qPrintable(invalid));
    QProcess plot;
    plot.start(VELTRANE_PLOT_PATH, {world.documents.filePath("chart.csv"), "-o", world.documents.filePath("plotted.png")});
    QVERIFY(plot.waitForFinished(60000));
    QCOMPARE(plot.exitCode(), 0);
    Click(form.SpeedButton3);
    QCOMPARE(form.StrikeChart()->Points(), 0);
  }

  // After a run in the window (distribution 2, after a second Reset so that the generator has moved on,
  // interrupted by Stop, Shot and One cycle), the copied command run by the batch tool gives the
  // window's own Shot picture, byte for byte.
  void theCopiedCommandRepeatsTheWindowsRun() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    form.Edit7->setText("3000");
    Click(form.Label14);
    Click(form.SpeedButton3);
    Click(form.SpeedButton3);  // the second layout: the generator has moved on
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Cycles >= 40);
    world.nextFile.reset();
    Click(form.SpeedButton5);  // Shot, cancelled: the run goes on
    QTRY_VERIFY(form.sim->Cycles >= 60);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
    Key(form, Qt::Key_N);
    Key(form, Qt::Key_N);
    Key(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString command = QGuiApplication::clipboard()->text();
    // PATH does not find the batch tool here: the command names it by its place beside the program.
    QVERIFY2(command.startsWith(QStringLiteral(VELTRANE_BATCH_PATH) +
                                " --free 3000 --flux 500 --diameter 0.01 --step 0.005 --distribution 2 --seed 7 --skip "),
             qPrintable(command));
    // Drawn after a count, the picture goes to a dated file of its own, so that the line runs as pasted.
    QVERIFY2(QRegularExpression(" --shot veltrane-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.bmp --draw-after " +
                                QString::number(form.sim->Cycles) + "$")
                 .match(command)
                 .hasMatch(),
             qPrintable(command));
    // The notice says what was copied.
    QVERIFY(form.StatusNotice()->isVisible());
    QCOMPARE(form.StatusNotice()->accessibleName(), "Copied: " + command);
    QVERIFY(form.rect().contains(form.StatusNotice()->geometry()));
    ShotIsTheBatchToolsShot(form, world, command);

    // The same run as a link for the page in a browser: its words are the command's options (the page
    // runs an address as the batch tool runs these), in a comma locale too.
    Key(form, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    const QString link = QGuiApplication::clipboard()->text();
    QCOMPARE(form.StatusNotice()->accessibleName(), "Copied: " + link);
    QVERIFY2(link.startsWith("veltrane.html#") || link.startsWith("file://"), qPrintable(link));
    QString asOptions;
    for (const QString& word : link.mid(link.indexOf('#') + 1).split('&')) {
      const QStringList kv = word.split('=');
      asOptions += " --" + kv[0] + " " + QUrl::fromPercentEncoding(kv[1].toLatin1());
    }
    QString expected = command.mid(command.indexOf(" --free"));
    expected.remove(QRegularExpression(" --shot \\S+"));
    QCOMPARE(asOptions, expected);
  }

  // A value typed with more digits than a box shows (15): the box shows it rounded, the run uses it as
  // typed, and the copied command names it exactly, so that it still repeats the run.
  void aValueWithMoreDigitsThanTheBoxShowsIsRepeatedExactly() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    form.Edit5->setText("0.0123456789012345678");
    form.Edit6->setText("0.00111111111111111111");
    Click(form.SpeedButton3);
    QCOMPARE(form.Edit5->text(), QString("0.0123456789012346"));
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Cycles >= 100);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
    Key(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString command = QGuiApplication::clipboard()->text();
    QVERIFY2(command.contains("--diameter 0.012345678901234568 --step 0.0011111111111111111"), qPrintable(command));
    ShotIsTheBatchToolsShot(form, world, command);
  }

  void theWebLinkWritesDecimalsWithAPointInAnyLocale() {
    RunDescription run;
    run.texts = {"2000", "300", "0,02", "0,004"};
    run.locale = "de_DE";
    run.distribution = Distribution::GradientRandom2;
    run.seed = 18446744073709551615ULL;
    run.drawsBeforeLayout = 41;
    run.cyclesSinceLayout = 1234;
    QCOMPARE(WebLink(run, "file:///usr/share/veltrane/web/veltrane.html"),
             QString("file:///usr/share/veltrane/web/veltrane.html#free=2000&flux=300&diameter=0.02&step=0.004&distribution=4"
                     "&seed=18446744073709551615&skip=41&cycles=1234"));
    run.locale.clear();
    run.texts = {"2000", "300", "0.02", "0.004"};
    run.drawsBeforeLayout = 0;
    run.drawnOffCadence = 1234;
    QCOMPARE(WebLink(run, "veltrane.html"),
             QString("veltrane.html#free=2000&flux=300&diameter=0.02&step=0.004&distribution=4&seed=18446744073709551615&cycles=1234"
                     "&draw-after=1234"));
  }

  // A run stopped in the middle of its slices: the picture is that of the last drawing before the stop
  // (the window records only the last drawing of each slice), byte for byte the batch tool's after the
  // same cycles.
  void theFieldAfterStopIsTheLastDrawingsAsTheBatchToolDrawsIt() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    form.Edit7->setText("20000");
    Click(form.SpeedButton3);
    Click(form.SpeedButton1);
    QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles >= 700, 60000);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.sim->Running);
    QCOMPARE(form.sim->Cycles % 10, 1);
    Key(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString command = QGuiApplication::clipboard()->text();
    QVERIFY2(!command.contains("--draw-after"), qPrintable(command));
    ShotIsTheBatchToolsShot(form, world, command);
  }

  // Shot offers PNG beside BMP; the PNG holds the field's pixels.
  void shotSavesPngToo() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    world.nextFile = world.DataFolder() + "field.png";
    Click(form.SpeedButton5);
    QImage png;
    QVERIFY(png.load(*world.nextFile, "PNG"));
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32), form.field);
  }

  void startWithNoGranulesOnlyBeeps() {
    World world;
    TForm1 form(world.Environment());
    form.sim->FreeCount = 0;
    form.sim->FluxCount = 0;
    Click(form.SpeedButton1);
    QCOMPARE(world.beeps, 1);
    QVERIFY(!form.sim->Running);
  }

  // ---- Teaching ----

  // The pace on its keys, shown in the title; a paced run draws after every cycle, and the copied
  // command still gives its picture byte for byte.
  void aPacedRunCanBeWatchedAndRepeated() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const QString caption = form.windowTitle();
    // [ ] \ and, on keyboards where those are awkward, Ctrl+Down and Ctrl+Up; in a parameter box too.
    const struct {
      int key;
      Qt::KeyboardModifiers modifiers;
      int32_t pace;
    } steps[] = {{Qt::Key_BracketLeft, {}, 1000},        {Qt::Key_BracketLeft, {}, 100},
                 {Qt::Key_BracketRight, {}, 1000},       {Qt::Key_Backslash, {}, 0},
                 {Qt::Key_Down, Qt::ControlModifier, 1000}, {Qt::Key_Down, Qt::ControlModifier, 100},
                 {Qt::Key_Up, Qt::ControlModifier, 1000},   {Qt::Key_Up, Qt::ControlModifier, 0},
                 {Qt::Key_Up, Qt::ControlModifier, 0},      {Qt::Key_BracketLeft, {}, 1000},
                 {Qt::Key_BracketLeft, {}, 100},            {Qt::Key_BracketLeft, {}, 10}};
    for (const auto& step : steps) {
      Key(form, step.key, step.modifiers);
      QCOMPARE(form.Pace(), step.pace);
      QCOMPARE(form.windowTitle(), step.pace == 0 ? caption : caption + " - " + TForm1::PaceText(step.pace));
    }
    form.Edit7->setFocus();
    const QString typed = form.Edit7->text();
    Key(form, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(form.Pace(), 1);
    Key(form, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(form.Pace(), 10);
    QCOMPARE(form.Edit7->text(), typed);
    form.setFocus();
    QCOMPARE(form.windowTitle(), caption + " - 10 cycles a second");
    Click(form.SpeedButton1);
    QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles >= 5, 30000);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.SliceDue());
    QCOMPARE(form.Edit1->text(), QString::number(form.sim->Cycles));
    QCOMPARE(form.Edit4->text(), QString::number(form.sim->Collisions));
    Key(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString command = QGuiApplication::clipboard()->text();
    // The field shows the last cycle: where the cadence would not have drawn it, the command says so.
    const bool cadenceDrew = (form.sim->Cycles - 1) % 10 == 1;
    QCOMPARE(command.contains(" --draw-after " + QString::number(form.sim->Cycles)), !cadenceDrew);
    ShotIsTheBatchToolsShot(form, world, command);
  }

  // V: the teaching view shows the struck granules (Hit, from the engine's table) in the strike colours
  // while Shot stays the plain field, byte for byte the batch tool's; the choice is remembered in the
  // data folder for the next start, and V again goes back.
  void theTeachingViewShowsTheStrikesAndIsRemembered() {
    World world;
    {
      TForm1 form(world.Environment());
      Activate(form);
      QVERIFY(!form.TeachingView());
      QCOMPARE(form.Image1->Picture(), &form.field);
      Click(form.SpeedButton1);
      QTRY_VERIFY_WITH_TIMEOUT(form.sim->Collisions > 300, 60000);
      Click(form.SpeedButton2);
      QTRY_VERIFY(!form.SliceDue());
      const QImage plain = form.field.copy();
      Key(form, Qt::Key_V);
      QVERIFY(form.TeachingView());
      QAction* action = nullptr;
      for (QAction* a : form.actions()) action = a->text() == "Teaching view" ? a : action;
      QVERIFY(action != nullptr);
      QVERIFY(action->isChecked());
      QVERIFY(action->toolTip().contains("(V)"));
      QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_V));
      QCOMPARE(form.Image1->Picture(), &form.ShownPicture());
      QCOMPARE(form.field, plain);
      const QImage& view = form.ShownPicture();
      const ParticleTable& t = form.sim->Particles();
      int struck = 0, marked = 0;
      for (int32_t s = 1; s <= form.sim->FreeCount; ++s) {
        const auto i = static_cast<std::size_t>(s);
        const int x = t.DrawnX[i], row = view.height() - 1 - t.DrawnY[i];
        if (t.Hit[i] == 0 || x < 0 || x >= view.width() || row < 0 || row >= view.height() ||
            (x < kLegendWidth && row < kLegendHeight)) {
          continue;
        }
        ++struck;
        const QRgb shown = view.pixel(x, row);
        marked += shown == kStruckColour || shown == kFreshColour || shown == kFluxMarkColour;
        QVERIFY(plain.pixel(x, row) != kStruckColour);
      }
      QVERIFY(struck > 100);
      QCOMPARE(marked, struck);
      Key(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
      ShotIsTheBatchToolsShot(form, world, QGuiApplication::clipboard()->text());
    }
    {
      TForm1 again(world.Environment());
      Activate(again);
      QVERIFY2(again.TeachingView(), "remembered from the last start");
      QCOMPARE(again.Image1->Picture(), &again.ShownPicture());
      Key(again, Qt::Key_V);
      QVERIFY(!again.TeachingView());
      QCOMPARE(again.Image1->Picture(), &again.field);
    }
    TForm1 third(world.Environment());
    QVERIFY(!third.TeachingView());
  }

  // A flux granule followed from the layout: the window's picture, the trail over the field, is the
  // batch tool's with --follow, byte for byte, after a run at full speed and after One cycle, where the
  // cadence would not have drawn; Shot stays the plain field.
  void aFollowedGranulesTrailIsTheBatchToolsTrail() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    form.Edit7->setText("5000");
    Click(form.SpeedButton3);
    const int32_t slot = form.sim->FreeCount + 250;
    form.FollowGranule(slot);
    QVERIFY(form.Following());
    QCOMPARE(form.Image1->Picture(), &form.ShownPicture());
    Click(form.SpeedButton1);
    QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles >= 1500, 60000);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.SliceDue());
    for (int pass = 0; pass < 2; ++pass) {
      Key(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
      QString command = QGuiApplication::clipboard()->text();
      QCOMPARE(command.contains("--draw-after"), pass == 1);
      command.remove(QRegularExpression(" --shot \\S+"));
      const QString batchShot = world.documents.filePath(QStringLiteral("followed-%1.bmp").arg(pass));
      QCOMPARE(std::system((command + " --follow " + QString::number(slot) + " --shot " + batchShot +
                            (pass == 1 ? " --draw-after " + QString::number(form.sim->Cycles) : QString()))
                               .toLocal8Bit()
                               .constData()),
               0);
      QImage batch;
      QVERIFY(batch.load(batchShot));
      const QImage shown = form.ShownPicture();
      QVERIFY2(batch.convertToFormat(QImage::Format_RGB32) == shown, "the window's trail is the batch tool's");
      int trail = 0;
      for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) trail += shown.pixel(x, y) == kTrailColour ? 1 : 0;
      }
      QVERIFY2(trail > 300, qPrintable(QString::number(trail)));
      QVERIFY(form.field != shown);
      Key(form, Qt::Key_N);  // off the cadence for the second pass
    }
    // Shift+F stops following: the picture is the plain field again.
    Key(form, Qt::Key_F, Qt::ShiftModifier);
    QVERIFY(!form.Following());
    QCOMPARE(form.ShownPicture(), form.field);
  }

  // A click on a flux granule's stroke follows it (its number, heading and strikes beside the field);
  // a click on a free granule tells its number, where it is and whether it is struck; F asks for any
  // granule's number; Reset forgets both.
  void aClickPointsAtAGranule() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const ParticleTable& t = form.sim->Particles();
    const int32_t flux = form.sim->FreeCount + 40;
    const auto at = [&](int32_t s, int along) {
      return QPoint(t.DrawnX[static_cast<std::size_t>(s)] + along, 999 - t.DrawnY[static_cast<std::size_t>(s)]);
    };
    QTest::mouseClick(form.Image1, Qt::LeftButton, {}, at(flux, 8));
    QVERIFY(form.Following());
    QCOMPARE(form.FollowedTrail().Slot(), flux);
    QLabel* notice = form.GranuleNotice();
    QVERIFY(notice->isVisible());
    QCOMPARE(form.GranuleLines().value(0), "Flux granule " + QLocale(QLocale::English).toString(flux) + ", followed");
    QCOMPARE(form.GranuleLines().value(1), QString("heading 90\u00b0, 0 strikes in 0 cycles"));
    QVERIFY(notice->accessibleName().contains("Flux granule"));
    form.SetPace(1000);
    Click(form.SpeedButton1);
    QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles >= 300, 60000);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.SliceDue());
    QVERIFY2(form.GranuleLines().value(1).endsWith(QLocale(QLocale::English).toString(form.sim->Cycles) + " cycles"),
             qPrintable(form.GranuleLines().value(1)));
    QVERIFY(notice->text().contains(form.GranuleLines().value(1)));
    // A free granule away from the others.
    int32_t free = 0;
    for (int32_t s = 1; s <= form.sim->FreeCount && free == 0; ++s) {
      bool alone = t.DrawnX[s] > 20 && t.DrawnX[s] < 980 && t.DrawnY[s] > 20 && t.DrawnY[s] < 900;
      for (int32_t o = 1; o <= form.sim->TotalCount && alone; ++o) {
        alone = o == s || std::abs(t.DrawnX[o] - t.DrawnX[s]) + std::abs(t.DrawnY[o] - t.DrawnY[s]) > (t.IsFlux[o] != 0 ? 40 : 6);
      }
      if (alone) free = s;
    }
    QVERIFY(free > 0);
    QTest::mouseClick(form.Image1, Qt::LeftButton, {}, at(free, 0));
    QCOMPARE(form.Inspected(), free);
    QCOMPARE(form.FollowedTrail().Slot(), flux);
    const QStringList lines = form.GranuleLines();
    QCOMPARE(lines.value(2), "Free granule " + QLocale(QLocale::English).toString(free));
    QCOMPARE(lines.value(3), QString("at x %1, y %2, %3")
                                 .arg(t.X[free], 0, 'f', 3)
                                 .arg(t.Y[free], 0, 'f', 3)
                                 .arg(t.Hit[free] != 0 ? "struck since it last wrapped" : "not struck since it last wrapped"));
    // F: the number asked for, in a box of its own.
    Key(form, Qt::Key_F);
    auto* ask = form.findChild<QInputDialog*>("FollowDialog");
    QVERIFY(ask);
    QCOMPARE(ask->intMaximum(), form.sim->TotalCount);
    QCOMPARE(ask->intValue(), flux);
    ask->setIntValue(free);
    ask->accept();
    QCOMPARE(form.FollowedTrail().Slot(), free);
    QVERIFY(form.GranuleLines().value(0).startsWith("Free granule"));
    Click(form.SpeedButton3);  // Reset
    QVERIFY(!form.Following());
    QCOMPARE(form.Inspected(), 0);
    QVERIFY(!notice->isVisible());
  }

  // S runs to the next strike and stops after the cycle whose collisions count rose: the same cycle as
  // the same layout run by hand, at full speed and at a pace; the strike is named in the status, the
  // counts are that cycle's, and the copied command repeats the picture of that cycle.
  void stopAtTheNextStrikeStopsInTheCycleThatStruck() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    Parameters p;
    p.FreeCount = form.sim->FreeCount;
    p.FluxCount = form.sim->FluxCount;
    p.TotalCount = form.sim->TotalCount;
    p.Diameter = form.sim->Diameter;
    p.Step = form.sim->Step;
    struct Struck {
      int32_t cycles;
      Strike first;
      int64_t collisions;
    };
    std::vector<Struck> byHand;
    {
      Simulation hand;
      hand.Layout({p, Distribution::Uniform, 7});  // the window's layout: seed 7, nothing drawn before
      while (byHand.size() < 3 && hand.Cycles < 20000) {
        const int64_t before = hand.Collisions;
        hand.RunCycle();
        if (hand.Collisions != before) byHand.push_back({hand.Cycles, hand.LastStrikes().front(), hand.Collisions});
      }
    }
    QCOMPARE(byHand.size(), std::size_t{3});
    QAction* next = nullptr;
    for (QAction* a : form.FieldMenu()->actions()) next = a->text() == "Stop at the next strike" ? a : next;
    QVERIFY(next && next->isCheckable() && next->toolTip().contains("(S)"));
    for (std::size_t k = 0; k < byHand.size(); ++k) {
      if (k == 2) form.SetPace(1000);
      Key(form, Qt::Key_S);
      QTRY_VERIFY_WITH_TIMEOUT(!form.sim->Running && !form.SliceDue(), 60000);
      QVERIFY(!next->isChecked());
      QCOMPARE(form.sim->Cycles, byHand[k].cycles);
      QCOMPARE(form.sim->Collisions, byHand[k].collisions);
      QCOMPARE(form.Edit1->text(), QString::number(byHand[k].cycles));
      QCOMPARE(form.Edit4->text(), QString::number(byHand[k].collisions));
      QVERIFY(form.ShownStrike().has_value());
      QCOMPARE(form.ShownStrike()->free, byHand[k].first.free);
      const QLocale english(QLocale::English);
      QVERIFY2(form.StatusNotice()->accessibleName().startsWith(QString("Strike at cycle %1: free granule %2 struck by flux granule %3")
                                                                      .arg(english.toString(byHand[k].cycles),
                                                                           english.toString(byHand[k].first.free),
                                                                           english.toString(byHand[k].first.flux))),
               qPrintable(form.StatusNotice()->accessibleName()));
    }
    Key(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ShotIsTheBatchToolsShot(form, world, QGuiApplication::clipboard()->text());
    // Asked again before the strike comes, it runs on.
    form.SetPace(10);
    Key(form, Qt::Key_S);
    QVERIFY(next->isChecked());
    Key(form, Qt::Key_S);
    QVERIFY(!next->isChecked());
    QVERIFY(form.sim->Running);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.SliceDue());
  }

  // The pace and the marks' size are kept with the view for the next start; a file of the older kind
  // (the view alone) still reads, and lines that do not read are left alone.
  void thePaceAndTheMarksAreRememberedWithTheView() {
    const struct {
      QByteArray text;
      bool teaching;
      std::optional<int32_t> pace;
      MarkSize marks;
    } files[] = {{"strikes\n", true, std::nullopt, MarkSize::Normal},
                 {"plain\npace 100\nmarks large\n", false, 100, MarkSize::Large},
                 {"strikes\r\npace 0\r\nmarks normal\r\n", true, 0, MarkSize::Normal},
                 {"plain\npace 5000\npace\nbright yes\n", false, std::nullopt, MarkSize::Normal},
                 {"strikes\npace -3\npace ten\n", true, std::nullopt, MarkSize::Normal},
                 {"", false, std::nullopt, MarkSize::Normal}};
    for (const auto& f : files) {
      const ViewMemory m = ParseViewMemory(f.text);
      QCOMPARE(m.teaching, f.teaching);
      QCOMPARE(m.pace, f.pace);
      QCOMPARE(m.marks, f.marks);
      if (!f.text.isEmpty() && f.pace) {
        const ViewMemory again = ParseViewMemory(ViewMemoryText(m));
        QCOMPARE(again.teaching, m.teaching);
        QCOMPARE(again.pace, m.pace);
        QCOMPARE(again.marks, m.marks);
      }
    }
    World world;
    {
      TForm1 form(world.Environment());
      Activate(form);
      QCOMPARE(form.Pace(), 0);
      Key(form, Qt::Key_BracketLeft);
      Key(form, Qt::Key_BracketLeft);
      QCOMPARE(form.Pace(), 100);
      Key(form, Qt::Key_M);
      QCOMPARE(form.Marks(), MarkSize::Large);
    }
    {
      TForm1 again(world.Environment());
      Activate(again);
      QCOMPARE(again.Pace(), 100);
      QCOMPARE(again.PaceSlider->value(), TForm1::PaceSliderValue(100));
      QVERIFY(again.windowTitle().endsWith("100 cycles a second"));
      QCOMPARE(again.Marks(), MarkSize::Large);
      QVERIFY(!again.TeachingView());
      // The pace control moved by the keyboard is kept too.
      again.PaceSlider->setFocus();
      Key(again, Qt::Key_Home);
      QCOMPARE(again.Pace(), 1);
    }
    TForm1 third(world.Environment());
    QCOMPARE(third.Pace(), 1);
    QFile file(world.DataFolder() + "veltrane-view.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("plain\npace 1\nmarks large\n"));
  }

  // Collisions shows the count of the moment whenever a run stops, as Cycles does.
  void theCountsAgreeWhenARunStops() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Collisions > 0 && form.sim->Cycles >= 100);
    Click(form.SpeedButton2);  // Stop
    QCOMPARE(form.Edit4->text(), QString::number(form.sim->Collisions));
    QCOMPARE(form.Edit1->text(), QString::number(form.sim->Cycles));
    QTRY_VERIFY(!form.SliceDue());

    Click(form.SpeedButton1);
    QTRY_VERIFY(form.sim->Collisions > 1000);
    world.nextFile.reset();
    Click(form.SpeedButton5);  // Shot, cancelled: the run stopped for the dialog, then goes on
    QCOMPARE(form.Edit4->text(), QString::number(form.sim->Collisions));
    QVERIFY(form.sim->Running);

    Key(form, Qt::Key_Q, Qt::ControlModifier);  // Exit stops the run too
    QCOMPARE(world.quits, 1);
    QCOMPARE(form.Edit4->text(), QString::number(form.sim->Collisions));
    QCOMPARE(form.Edit1->text(), QString::number(form.sim->Cycles));
  }

  // Return in a box resets and gives the focus back to the window: Space then starts, N then steps.
  void returnInABoxLeavesTheKeysToTheWindow() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    form.Edit5->setFocus(Qt::MouseFocusReason);
    form.Edit5->setText("0.02");
    Key(form, Qt::Key_Return);
    QCOMPARE(form.sim->Diameter, 0.02);
    QCOMPARE(QApplication::focusWidget(), &form);
    Key(form, Qt::Key_N);
    QCOMPARE(form.sim->Cycles, 1);
    QCOMPARE(form.Edit5->text(), QString("0.02"));
    Key(form, Qt::Key_Space);
    QVERIFY(form.sim->Running);
    Key(form, Qt::Key_Space);
    QTRY_VERIFY(!form.SliceDue());
  }

  // The field names its menu and the keys of its commands; Copy says what it copied, naming the batch
  // tool as the shell finds it.
  void theLabBenchSaysWhereItIs() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const QString tip = form.Image1->toolTip();
    for (const char* part : {"right click, the Menu key or Shift+F10", "One cycle (N)", "[ slower, ] faster, \\ full speed",
                             "Ctrl+Down and Ctrl+Up", "Teaching view: the strikes in colour (V)", "Record", "Strike chart (Ctrl+G)", "Copy as command line (Ctrl+Shift+C)",
                             "A click on a flux granule follows it", "Stop at the next strike (S)", "large marks (M)", "(F; Shift+F stops)",
                             "H hides the panel"}) {
      QVERIFY2(tip.contains(QLatin1String(part)), qPrintable(tip));
    }
    QCOMPARE(Accessible(form.StatusNotice())->role(), QAccessible::AlertMessage);
    QCOMPARE(Accessible(form.GranuleNotice())->role(), QAccessible::AlertMessage);

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFileInfo(QStringLiteral(VELTRANE_BATCH_PATH)).absolutePath().toLocal8Bit() + ":" + path);
    Key(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    qputenv("PATH", path);
    const QString command = QGuiApplication::clipboard()->text();
    QVERIFY2(command.startsWith("veltrane-batch --free "), qPrintable(command));
    QVERIFY(!command.contains("--draw-after"));
    QVERIFY(form.StatusNotice()->isVisible());
    QCOMPARE(form.StatusNotice()->accessibleName(), "Copied: " + command);
  }

  // The strike chart closes on Esc and on Ctrl+W.
  // Docked (the first Ctrl+G) and floating alike; docked, the window gives its room back.
  void theChartClosesOnEscAndCtrlW() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const int width = form.width();
    for (const bool docked : {true, false}) {
      for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        Key(form, Qt::Key_G, Qt::ControlModifier);
        QTRY_VERIFY(form.StrikeChart()->isVisible());
        QCOMPARE(form.StrikeChart()->Docked(), docked);
        if (docked) {
          QVERIFY(form.width() > width);
          QVERIFY(form.StrikeChart()->isAncestorOf(QApplication::focusWidget()));
        } else {
          QApplication::setActiveWindow(form.StrikeChart());
          QVERIFY(QTest::qWaitForWindowActive(form.StrikeChart()));
        }
        Key(form, keys.key(), keys.keyboardModifiers());
        QTRY_VERIFY(!form.StrikeChart()->isVisible());
        QCOMPARE(form.width(), width);
      }
      form.StrikeChart()->SetDocked(false);
    }
    // Esc elsewhere in the main window leaves a docked chart alone.
    form.StrikeChart()->SetDocked(true);
    Key(form, Qt::Key_G, Qt::ControlModifier);
    QTRY_VERIFY(form.StrikeChart()->isVisible());
    form.setFocus();
    Key(form, Qt::Key_Escape);
    QVERIFY(form.StrikeChart()->isVisible());
  }

  // The chart's and a recording's dialogs offer a dated name, in the folder last chosen for that kind of
  // file (the data folder the first time).
  void saveDialogsOfferDatedNamesWhereTheLastWent() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const QRegularExpression dated(QStringLiteral("^veltrane-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.(png|csv|mp4)$"));
    const QString elsewhere = world.documents.filePath("charts");
    QVERIFY(QDir().mkpath(elsewhere));
    const struct {
      const char* filter;
      const char* suffix;
      QString answer;
      QString offeredFolder;
    } saves[] = {
        {"PNG image (*.png)", "png", elsewhere + "/first.png", world.DataFolder()},
        {"PNG image (*.png)", "png", elsewhere + "/second.png", elsewhere},    // where the last chart went
        {"CSV table (*.csv)", "csv", world.DataFolder() + "/points.csv", world.DataFolder()},  // another kind
    };
    for (const auto& save : saves) {
      world.nextFile = save.answer;
      form.StrikeChart()->AskAndSave(QLatin1String(save.filter), QLatin1String(save.suffix));
      QVERIFY2(dated.match(world.dialogFile).hasMatch(), qPrintable(world.dialogFile));
      QVERIFY(world.dialogFile.endsWith(QLatin1String(save.suffix)));
      QCOMPARE(QDir(world.dialogFolder), QDir(save.offeredFolder));
      QVERIFY(QFile::exists(save.answer));
    }
    world.nextFile.reset();  // Cancel
    if (QStandardPaths::findExecutable("ffprobe").isEmpty()) QSKIP("ffmpeg is not installed (scripts/deps.sh installs it)");
    form.ToggleRecording();
    QCOMPARE(world.dialogTitle, QString("Record a movie"));
    QVERIFY2(dated.match(world.dialogFile).hasMatch() && world.dialogFile.endsWith(".mp4"), qPrintable(world.dialogFile));
    QCOMPARE(QDir(world.dialogFolder), QDir(world.DataFolder()));
    QVERIFY(!form.Recording());
  }

  // Without ffmpeg (installed without the package's recommendations) Record asks for no file name: it
  // says which package makes movies.
  void withoutFfmpegRecordNamesThePackageToInstall() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    form.ToggleRecording();
    qputenv("PATH", path);
    QCOMPARE(world.dialogs, 0);
    QVERIFY(!form.Recording());
    QCOMPARE(world.errors.size(), 1);
    QVERIFY2(world.errors[0].contains("install the package ffmpeg (on Debian: apt-get install ffmpeg)"), qPrintable(world.errors[0]));
  }

  // Record, run, Stop recording: a movie of the field with a frame per frame shown, and a notice.
  void recordingMakesAMovieOfTheField() {
    if (QStandardPaths::findExecutable("ffprobe").isEmpty()) QSKIP("ffmpeg is not installed (scripts/deps.sh installs it)");
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    world.nextFile = world.DataFolder() + "class.mkv";
    QAction* record = nullptr;
    for (QAction* a : form.FieldMenu()->actions()) {
      if (a->text() == "Record") record = a;
    }
    QVERIFY(record);
    record->trigger();
    QVERIFY(form.Recording());
    QCOMPARE(record->text(), QString("Stop recording"));
    QVERIFY(form.StatusNotice()->accessibleName().startsWith("Recording: "));
    Click(form.SpeedButton1);
    QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles >= 300, 60000);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.SliceDue());
    record->trigger();
    QVERIFY(!form.Recording());
    QCOMPARE(record->text(), QString("Record"));
    QVERIFY(world.errors.isEmpty());
    QVERIFY2(form.StatusNotice()->accessibleName().startsWith("Saved: " + QDir::toNativeSeparators(*world.nextFile)),
             qPrintable(form.StatusNotice()->accessibleName()));
    QVERIFY(QFile::exists(*world.nextFile + ".json"));
    const QString invalid = RecordProblems({*world.nextFile + ".json"});
    QVERIFY2(invalid.isEmpty(), qPrintable(invalid));
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames,width,height", "-of", "csv=p=0", *world.nextFile});
    QVERIFY(probe.waitForFinished(60000));
    const QStringList fields = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(',');
    QCOMPARE(fields.value(0), QString("1000"));
    QCOMPARE(fields.value(1), QString("1000"));
    QVERIFY2(fields.value(2).toInt() >= 2, "the layout, and the field as the run went");
  }

  // Record takes its frames by the run's cycles, never by the screen: at 100 cycles a second one every
  // 3 cycles, each after that cycle, however busy the machine; the notices say so.
  void aPacedRecordTakesAFrameEveryFewCycles() {
    if (QStandardPaths::findExecutable("ffprobe").isEmpty()) QSKIP("ffmpeg is not installed (scripts/deps.sh installs it)");
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    Key(form, Qt::Key_BracketLeft);
    Key(form, Qt::Key_BracketLeft);
    QCOMPARE(form.Pace(), 100);
    world.nextFile = world.DataFolder() + "paced.mkv";
    form.ToggleRecording();
    QVERIFY(form.Recording());
    QVERIFY2(form.StatusNotice()->accessibleName().endsWith("(a frame every 3 cycles)"),
             qPrintable(form.StatusNotice()->accessibleName()));
    const int32_t start = form.sim->Cycles;
    Click(form.SpeedButton1);
    QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles >= start + 40, 60000);
    Click(form.SpeedButton2);
    QTRY_VERIFY(!form.SliceDue());
    const int32_t cycles = form.sim->Cycles - start;
    form.ToggleRecording();
    QVERIFY(!form.Recording());
    QVERIFY(world.errors.isEmpty());
    const int64_t frames = 1 + cycles / 3;  // the field at the start, then after every third cycle
    QVERIFY2(form.StatusNotice()->accessibleName().endsWith(QString("(%1 frames, one every 3 cycles)").arg(frames)),
             qPrintable(form.StatusNotice()->accessibleName()));
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames", "-of", "csv=p=0", *world.nextFile});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toLongLong(), frames);
  }
};

VELTRANE_QTEST_MAIN(FormTest)
#include "form_test.moc"
