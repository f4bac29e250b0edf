#pragma once
// What a window under test sees of the outside world: a Documents folder of its own, and records of
// the errors, pages, dialogs, beeps and quits it asked for.

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

#include "Unit1.h"

namespace veltrane {

// What a window saw of the outside world.
struct World {
  QTemporaryDir documents;
  QStringList errors;
  QList<QUrl> opened;
  std::optional<QString> nextFile;  // what the save dialog answers; nothing: Cancel
  int dialogs = 0;
  QString dialogTitle, dialogSuffix, dialogFolder, dialogFile;  // dialogFile: the name it offers
  QStringList dialogFilters;
  int beeps = 0;
  int quits = 0;
  bool browser = true;  // whether opening a page succeeds

  FormEnvironment Environment() {
    FormEnvironment env;
    env.documentsFolder = [this] { return std::optional<QString>(documents.path()); };
    env.showError = [this](const QString& m) { errors << m; };
    env.openUrl = [this](const QUrl& u) {
      opened << u;
      return browser;
    };
    env.askFile = [this](QFileDialog& dialog) {
      ++dialogs;
      dialogTitle = dialog.windowTitle();
      dialogSuffix = dialog.defaultSuffix();
      dialogFilters = dialog.nameFilters();
      dialogFolder = dialog.directory().absolutePath();
      dialogFile = QFileInfo(dialog.selectedFiles().value(0)).fileName();
      return nextFile;
    };
    env.beep = [this] { ++beeps; };
    env.quit = [this] { ++quits; };
    env.seed = 7;
    return env;
  }
  QString DataFolder() const { return documents.path() + "/Oxvelda/Veltrane/"; }
};

// The window shown and active, as a user has it.
inline void Activate(TForm1& form) {
  form.show();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
}

// A key as the keyboard gives it: to the widget with the focus, or to the window when none has it.
inline void Key(TForm1& form, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

}  // namespace veltrane
