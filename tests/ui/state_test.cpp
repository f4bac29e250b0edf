// The window's Save state... and Open state...: a run saved in one window and opened in another goes on
// bit for bit (the pinned fingerprint), shown as it stood; a refused file is said, naming it, and the
// run in the window is left as it was.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "engine/pinned_runs.h"
#include "formats/state_file.h"
#include "offscreen_main.h"
#include "world.h"

namespace veltrane {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
bool Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QAction* MenuAction(TForm1& form, const QString& text) {
  for (QAction* a : form.FieldMenu()->actions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

}  // namespace

class StateTest : public QObject {
  Q_OBJECT

 private slots:
  void aRunSavedInOneWindowGoesOnInAnotherExactly() {
    // The pinned run of the window's defaults (distribution 1), seed 1: saved after 150 of its 400
    // cycles, opened in a window that had run another layout, continued there by One cycle.
    const pinned::Pinned& c = pinned::kPinned[0];
    World first;
    FormEnvironment env = first.Environment();
    env.seed = c.seed;
    TForm1 saver(env);
    Activate(saver);
    for (int k = 0; k < 150; ++k) QTest::keyClick(&saver, Qt::Key_N);
    QCOMPARE(saver.sim->Cycles, 150);
    const QString file = first.documents.filePath("class.veltrane-state");
    first.nextFile = file;
    QTest::keyClick(&saver, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(first.dialogs, 1);
    QCOMPARE(first.dialogTitle, QString("Save state"));
    QVERIFY(first.dialogFilters.value(0).contains("*.veltrane-state"));
    QVERIFY2(first.errors.isEmpty(), qPrintable(first.errors.join('\n')));

    World second;
    TForm1 opener(second.Environment());
    Activate(opener);
    opener.Edit7->setText("2000");
    QTest::keyClick(opener.Edit7, Qt::Key_Return);  // another layout, another run
    QTest::mouseClick(opener.ch3, Qt::LeftButton);
    for (int k = 0; k < 12; ++k) QTest::keyClick(&opener, Qt::Key_N);
    QTest::mouseClick(opener.SpeedButton1, Qt::LeftButton);  // running when the state is opened
    QTRY_VERIFY(opener.sim->Cycles > 20);
    second.nextFile = file;
    QTest::keyClick(&opener, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!opener.sim->Running);
    QVERIFY(!opener.SpeedButton1->isChecked());
    QVERIFY2(second.errors.isEmpty(), qPrintable(second.errors.join('\n')));
    QCOMPARE(second.dialogTitle, QString("Open state"));
    // Shown as it stood.
    QCOMPARE(opener.Edit7->text(), QString("10000"));
    QCOMPARE(opener.Edit9->text(), QString("500"));
    QCOMPARE(opener.Edit5->text(), saver.Edit5->text());
    QCOMPARE(opener.Edit6->text(), saver.Edit6->text());
    QCOMPARE(opener.Edit2->text(), QString("10500"));
    QCOMPARE(opener.Edit1->text(), QString("150"));
    QCOMPARE(opener.Edit4->text(), QString::number(saver.sim->Collisions));
    QCOMPARE(NumberOf(opener.ChosenDistribution()), 1);
    QCOMPARE(opener.CommandLine().section(' ', 1), QString("--state-in %1 --cycles 0").arg(file));
    // Continued, to the pinned end.
    for (int k = 150; k < c.cycles; ++k) QTest::keyClick(&opener, Qt::Key_N);
    QCOMPARE(opener.sim->Cycles, c.cycles);
    QCOMPARE(opener.sim->Collisions, c.collisions);
    QCOMPARE(pinned::FingerprintOf(*opener.sim), c.fingerprint);
    // After One cycle the command also saves the picture drawn (--shot … --draw-after 400).
    QVERIFY2(opener.CommandLine().section(' ', 1).startsWith(QString("--state-in %1 --cycles 250 --shot ").arg(file)),
             qPrintable(opener.CommandLine()));
    QCOMPARE(opener.Edit1->text(), QString("400"));
  }

  void aRefusedFileIsSaidAndTheRunStaysAsItWas() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    for (int k = 0; k < 20; ++k) QTest::keyClick(&form, Qt::Key_N);
    const QString good = world.documents.filePath("good.veltrane-state");
    world.nextFile = good;
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(world.errors.isEmpty());
    QByteArray bytes = ReadAll(good);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
    const QString damaged = world.documents.filePath("damaged.veltrane-state");
    QVERIFY(Write(damaged, bytes));
    const QString cut = world.documents.filePath("cut.veltrane-state");
    QVERIFY(Write(cut, bytes.left(100)));
    form.Edit7->setText("3000");  // typed, not laid out
    QTest::mouseClick(form.ch2, Qt::LeftButton);
    for (int k = 0; k < 5; ++k) QTest::keyClick(&form, Qt::Key_N);
    const uint64_t before = pinned::FingerprintOf(*form.sim);
    const QString command = form.CommandLine();
    const struct {
      QString file;
      const char* said;
    } cases[] = {{damaged, "checksum does not match"}, {cut, "truncated"}, {world.documents.path(), "it is a folder"},
                 {world.documents.filePath("none"), "there is no such file"}};
    for (const auto& c : cases) {
      world.errors.clear();
      world.nextFile = c.file;
      QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
      QCOMPARE(world.errors.size(), 1);
      QVERIFY2(world.errors.value(0).startsWith(QString("Cannot open state file \"%1\": ").arg(QFileInfo(c.file).absoluteFilePath())),
               qPrintable(world.errors.value(0)));
      QVERIFY2(world.errors.value(0).contains(c.said), qPrintable(world.errors.value(0)));
      QCOMPARE(pinned::FingerprintOf(*form.sim), before);
      QCOMPARE(form.sim->Cycles, 25);
      QCOMPARE(form.Edit1->text(), QString("25"));
      QCOMPARE(form.Edit7->text(), QString("3000"));
      QCOMPARE(NumberOf(form.ChosenDistribution()), 2);
      QCOMPARE(form.CommandLine(), command);
    }
    // A save that cannot be written is said too, and nothing is left under its name.
    world.errors.clear();
    world.nextFile = world.documents.filePath("no/such/folder/x.veltrane-state");
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(world.errors.size(), 1);
    QVERIFY2(world.errors.value(0).startsWith("Cannot write file"), qPrintable(world.errors.value(0)));
  }

  void theCommandsAreInTheFieldsMenuWithTheirKeysAndTips() {
    World world;
    TForm1 form(world.Environment());
    for (const auto& [text, key] : {std::pair{"Save state...", "Ctrl+Shift+S"}, std::pair{"Open state...", "Ctrl+O"}}) {
      QAction* a = MenuAction(form, text);
      QVERIFY2(a, text);
      QCOMPARE(a->shortcut().toString(), QString(key));
      QVERIFY2(a->toolTip().contains(key), qPrintable(a->toolTip()));
      QVERIFY(a->toolTip().contains("state file"));
    }
  }
};

}  // namespace veltrane

using veltrane::StateTest;
VELTRANE_QTEST_MAIN(StateTest)
#include "state_test.moc"
