// What a person reads of the window: every text comes through Qt's translation, and every key a tooltip
// names is the key its action has.

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <map>
#include <vector>

#include "Unit1.h"
#include "field_view.h"
#include "presentation_band.h"
#include "strike_chart_window.h"
#include "world.h"

#include "offscreen_main.h"

using namespace veltrane;

namespace {

// A translation that marks every text of the program's own: ⟦text⟧. Qt's own texts (the file dialog's,
// the names of keys) are left as they are.
class MarkingTranslator : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (context == nullptr || qstrncmp(context, "veltrane::", 10) != 0) return {};
    return QStringLiteral("\u27E6") + QString::fromUtf8(source) + QStringLiteral("\u27E7");
  }
};

// Marked, where a text has words: the markup around it aside, it begins and ends with a mark. A text
// pieced together from marked parts passes; one that puts words of its own first or last does not.
bool Marked(const QString& text) {
  static const QRegularExpression markup(QStringLiteral("^(<[^>]*>)+|(<[^>]*>)+$"));
  const QString words = QString(text).remove(markup).trimmed();
  return words.isEmpty() || (words.startsWith(QChar(0x27E6)) && words.endsWith(QChar(0x27E7)));
}

QString Where(const QObject* o) {
  QStringList path;
  for (; o; o = o->parent()) path.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
  return path.join(QLatin1Char('/'));
}

// Qt's own dialogs and a combo box's list: their controls' and actions' words are Qt's.
bool InsideQtsOwn(const QObject* o) {
  for (const QObject* p = o; p; p = p->parent()) {
    if (qobject_cast<const QFileDialog*>(p) || qobject_cast<const QInputDialog*>(p) || qobject_cast<const QMessageBox*>(p)) return true;
    if (p != o && qobject_cast<const QComboBox*>(p)) return true;
  }
  return false;
}

// The window's own actions (and the chart's), not those of Qt's dialogs.
QList<QAction*> OwnActions(QWidget* root) {
  QList<QAction*> own;
  for (QAction* a : root->findChildren<QAction*>()) {
    if (!InsideQtsOwn(a)) own << a;
  }
  return own;
}

// Every text under `root` that a person reads and that is not marked, with where it stands.
QStringList UnmarkedTexts(QWidget* root) {
  QStringList unmarked;
  const auto read = [&](const QObject* at, const char* what, const QString& text) {
    if (!Marked(text)) unmarked << Where(at) + " " + what + ": " + text;
  };
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (InsideQtsOwn(w)) continue;
    if (w->isWindow()) read(w, "title", w->windowTitle());
    read(w, "tooltip", w->toolTip());
    read(w, "name", w->accessibleName());
    read(w, "description", w->accessibleDescription());
    if (auto* l = qobject_cast<QLabel*>(w)) read(w, "text", l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) read(w, "text", b->text());
    if (auto* m = qobject_cast<QMenu*>(w)) read(w, "title", m->title());
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      for (int k = 0; k < c->count(); ++k) read(w, "item", c->itemText(k));
    }
    if (auto* f = qobject_cast<FieldView*>(w)) {
      for (const QString& line : f->Caption()) read(w, "caption", line);
    }
    if (auto* band = qobject_cast<PresentationBand*>(w)) {
      for (const QString& line : band->Caption() + band->Granule()) read(w, "line", line);
    }
  }
  for (QAction* a : OwnActions(root)) {
    if (a->isSeparator()) continue;
    read(a, "text", a->text());
    read(a, "tooltip", a->toolTip());
    read(a, "status tip", a->statusTip());
  }
  return unmarked;
}

QAction* ActionNamed(QWidget* root, const QString& text) {
  for (QAction* a : OwnActions(root)) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

// Every tooltip of the window, its actions' and its controls'.
std::map<const QObject*, QString> Tooltips(TForm1& form) {
  std::map<const QObject*, QString> tips;
  for (QAction* a : OwnActions(&form)) tips[a] = a->toolTip();
  for (QWidget* w : form.findChildren<QWidget*>()) {
    if (!InsideQtsOwn(w) && !w->toolTip().isEmpty()) tips[w] = w->toolTip();
  }
  return tips;
}

QString Said(const QKeySequence& key) { return key.toString(QKeySequence::NativeText); }

}  // namespace

class TextsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale::c()); }

  // Each action's keys are changed: every tooltip that named a key names the new one, the buttons',
  // the field's, the distributions', the pace control's and the chart's as well as the actions' own,
  // and nothing else in any tooltip changes. A key written into a tooltip by hand would stay behind.
  void everyTooltipNamesTheKeysItsActionsHave() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    const std::map<const QObject*, QString> before = Tooltips(form);
    std::vector<std::pair<QString, QString>> renamed;  // the new key's text, the old one's
    int next = 0;
    const auto newKey = [&next] {
      const int k = next++;
      return QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | (k < 26 ? Qt::Key(Qt::Key_A + k) : Qt::Key(Qt::Key_F1 + k - 26)));
    };
    for (QAction* a : OwnActions(&form)) {
      QList<QKeySequence> keys;
      for (const QKeySequence& old : a->shortcuts()) {
        keys << newKey();
        renamed.push_back({Said(keys.back()), Said(old)});
      }
      if (!keys.isEmpty()) a->setShortcuts(keys);
    }
    QVERIFY(next > 30);
    const std::map<const QObject*, QString> after = Tooltips(form);

    // Each action's tooltip names its key, and a composite tooltip the keys of the actions it speaks of.
    for (QAction* a : OwnActions(&form)) {
      if (a->shortcuts().isEmpty()) continue;
      QVERIFY2(a->toolTip().contains(Said(a->shortcut())), qPrintable(a->text() + ": " + a->toolTip()));
    }
    const auto key = [&](const char* action, int which = 0) {
      QAction* a = ActionNamed(&form, QLatin1String(action));
      return a && which < a->shortcuts().size() ? Said(a->shortcuts()[which]) : QStringLiteral("(no key %1 of %2)").arg(which).arg(action);
    };
    auto* closeButton = form.StrikeChart()->findChild<QPushButton*>(QStringLiteral("ChartClose"));
    QVERIFY(closeButton);
    const struct {
      const QObject* tip;
      QStringList keys;
    } composites[] = {
        {form.SpeedButton1, {key("Start or stop")}},
        {form.SpeedButton2, {key("Start or stop")}},
        {form.SpeedButton5, {key("Shot")}},
        {form.SpeedButton6, {key("Help")}},
        {form.SpeedButton3, {key("Reset")}},
        {form.SpeedButton4, {key("Exit")}},
        {ActionNamed(&form, "Slower"), {key("Slower", 0), key("Slower", 1)}},
        {ActionNamed(&form, "Faster"), {key("Faster", 0), key("Faster", 1)}},
        {ActionNamed(&form, "Field menu"), {key("Field menu", 0), key("Field menu", 1)}},
        {form.Image1,
         {key("Field menu", 0), key("Field menu", 1), key("One cycle"), key("Stop at the next strike"), key("Slower", 0), key("Slower", 1),
          key("Faster", 0), key("Faster", 1), key("Full speed"), key("Teaching view"), key("Large marks"), key("Follow granule..."),
          key("Stop following"), key("Zoom in"), key("Zoom out"), key("Whole field"), key("Grid cells"), key("Presentation"),
          key("Hide panel"), key("Strike chart"), key("Copy as command line")}},
        {form.ch1, {key("Distribution 1")}},
        {form.Label12, {key("Distribution 1")}},
        {form.ch2, {key("Distribution 2")}},
        {form.ch3, {key("Distribution 3")}},
        {form.ch4, {key("Distribution 4")}},
        {form.Label21, {key("Distribution 4")}},
        {form.PaceSlider, {key("Slower", 0), key("Slower", 1), key("Faster", 0), key("Faster", 1), key("Full speed")}},
        {closeButton, {key("Close"), key("Strike chart")}},
    };
    for (const auto& c : composites) {
      QVERIFY(c.tip);
      const QString tip = after.count(c.tip) ? after.at(c.tip) : QString();
      for (const QString& k : c.keys) QVERIFY2(tip.contains(k), qPrintable(Where(c.tip) + " names no " + k + ": " + tip));
    }
    for (QToolButton* b : {form.SpeedButton1, form.SpeedButton2, form.SpeedButton5, form.SpeedButton6, form.SpeedButton3, form.SpeedButton4}) {
      QCOMPARE(b->toolTip(), ActionNamed(&form, b->text())->toolTip());
      QCOMPARE(b->accessibleDescription(), b->toolTip());
    }

    // Nothing but the keys changed: the new keys' texts put back give every tooltip as it was. No
    // tooltip spells a key with a modifier or a function key that no action has.
    std::sort(renamed.begin(), renamed.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    QStringList newKeys;
    for (const auto& [now, was] : renamed) newKeys << now;
    static const QRegularExpression spelt(QStringLiteral("(?:(?:Ctrl|Shift|Alt|Meta)\\+)+[^\\s,;:)<]+|(?<![\\w+])F\\d{1,2}\\b"));
    QCOMPARE(after.size(), before.size());
    for (const auto& [object, tip] : after) {
      QString back = tip;
      for (const auto& [now, was] : renamed) back.replace(now, was);
      QCOMPARE(back, before.at(object));
      for (auto match = spelt.globalMatch(tip); match.hasNext();) {
        const QString found = match.next().captured();
        QVERIFY2(newKeys.contains(found), qPrintable(Where(object) + " spells " + found + ": " + tip));
      }
    }
  }

  // Under a translation that marks every text of the window's, the window shows only marked texts: its
  // controls, tooltips, screen readers' names and descriptions, menus, notices, dialogs, messages, the
  // presentation's counts and the strike chart.
  void everyTextAPersonReadsComesThroughTranslation() {
    MarkingTranslator marking;
    QVERIFY(QCoreApplication::installTranslator(&marking));
    World world;
    auto form = std::make_unique<TForm1>(world.Environment());
    Activate(*form);
    QCOMPARE(form->SpeedButton1->text(), QStringLiteral("\u27E6Start\u27E7"));
    QCOMPARE(form->windowTitle(), QStringLiteral("\u27E6Veltrane - Mirelfa 1.1\u27E7"));
    QCOMPARE(form->Edit7->accessibleName(), QStringLiteral("\u27E6Free\u27E7"));
    QVERIFY(ActionNamed(form.get(), QStringLiteral("\u27E6One cycle\u27E7")));
    // What is shown unmarked, said; empty where everything is marked.
    const auto unmarked = [&](const char* when) {
      const QStringList texts = UnmarkedTexts(form.get());
      return texts.isEmpty() ? QString() : QLatin1String(when) + QStringLiteral(":\n") + texts.join(QLatin1Char('\n'));
    };
    QString said = unmarked("at the start");
    QVERIFY2(said.isEmpty(), qPrintable(said));

    // A correction's notice, a copy's notice, a granule followed and one asked about, a pace in the
    // title bar.
    form->Edit9->setFocus(Qt::TabFocusReason);
    form->Edit9->selectAll();
    QTest::keyClicks(form->Edit9, "250");
    Key(*form, Qt::Key_Return);
    QVERIFY(form->Notice(1)->isVisible());
    Key(*form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(form->StatusNotice()->isVisible());
    said = unmarked("after a correction and a copy");
    QVERIFY2(said.isEmpty(), qPrintable(said));
    form->FollowGranule(form->sim->FreeCount + 1);
    const ParticleTable& t = form->sim->Particles();
    for (int32_t s = 1; s <= form->sim->FreeCount && form->Inspected() == 0; ++s) {
      form->ClickField(QPointF(t.DrawnX[static_cast<std::size_t>(s)], 999 - t.DrawnY[static_cast<std::size_t>(s)]), 2);
    }
    QVERIFY(form->Inspected() > 0);
    QCOMPARE(form->GranuleLines().size(), 4);
    form->SetPace(10);
    QVERIFY(form->windowTitle().contains(QStringLiteral("\u27E610 cycles a second\u27E7")));
    said = unmarked("following a granule, at a pace");
    QVERIFY2(said.isEmpty(), qPrintable(said));

    // A run stopped at its next strike, the strike chart, the presentation with its counts.
    Key(*form, Qt::Key_G);  // the cells, while the field is not zoomed: a notice says when they show
    QVERIFY2(Marked(form->StatusNotice()->accessibleName()), qPrintable(form->StatusNotice()->accessibleName()));
    Key(*form, Qt::Key_G);
    form->SetPace(0);
    Key(*form, Qt::Key_S);
    QVERIFY2(Marked(form->StatusNotice()->accessibleName()), qPrintable(form->StatusNotice()->accessibleName()));
    QTRY_VERIFY_WITH_TIMEOUT(!form->sim->Running && !form->SliceDue(), 60000);
    QVERIFY(form->ShownStrike().has_value());
    Key(*form, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(form->StrikeChart()->isVisible());
    said = unmarked("stopped at a strike, with the chart");
    QVERIFY2(said.isEmpty(), qPrintable(said));
    Key(*form, Qt::Key_F11);
    QVERIFY(form->Presenting());
    QTRY_VERIFY(form->StrikeChart()->Compact());
    said = unmarked("in a presentation");
    QVERIFY2(said.isEmpty(), qPrintable(said));
    Key(*form, Qt::Key_F11);
    QVERIFY(!form->Presenting());

    // The dialogs and the messages.
    QCOMPARE(form->SaveDialog1->windowTitle(), QStringLiteral("\u27E6Save picture\u27E7"));
    for (const QString& filter : form->SaveDialog1->nameFilters()) QVERIFY2(Marked(filter), qPrintable(filter));
    form->StrikeChart()->AskAndSave(QStringLiteral("PNG (*.png)"), QStringLiteral("png"));
    QCOMPARE(world.dialogTitle, QStringLiteral("\u27E6Save chart\u27E7"));
    Key(*form, Qt::Key_F);
    auto* ask = form->findChild<QInputDialog*>(QStringLiteral("FollowDialog"));
    QVERIFY(ask);
    QVERIFY(Marked(ask->windowTitle()) && Marked(ask->labelText()) && Marked(ask->accessibleName()));
    ask->reject();
    world.browser = false;
    form->SpeedButton6Click();
    QCOMPARE(world.errors.size(), 1);
    QVERIFY2(Marked(world.errors[0]), qPrintable(world.errors[0]));
    form.reset();

    World nowhere;
    FormEnvironment env = nowhere.Environment();
    env.documentsFolder = [] { return std::optional<QString>(); };
    TForm1 lost(env);
    QVERIFY(!lost.Created());
    QCOMPARE(nowhere.errors.size(), 1);
    QVERIFY2(Marked(nowhere.errors[0]), qPrintable(nowhere.errors[0]));
    QCoreApplication::removeTranslator(&marking);
  }

  // Untranslated, the window's words for a pace are the run loop's, which the page shows.
  void thePacesWordsAreTheRunLoops() {
    for (const int32_t pace : {0, 1, 2, 10, 316, 999, 1000, 1001, 123456}) {
      QCOMPARE(TForm1::PaceText(pace), QString::fromStdString(RunLoop::PaceText(pace)));
    }
  }
};

VELTRANE_QTEST_MAIN(TextsTest)
#include "texts_test.moc"
