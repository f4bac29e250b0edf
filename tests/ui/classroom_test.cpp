// The window as a lecturer uses it on a projector of 1366 x 768: zoom and pan, the presentation's text
// and caption, the strike chart docked beside the field, and the pace control. Real events on the real
// widgets, under the offscreen platform; every test gives the window a Documents folder of its own.

#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <climits>
#include <cmath>

#include "Unit1.h"
#include "field_view.h"
#include "presentation_band.h"
#include "render/field_render.h"
#include "render/zoom_view.h"
#include "strike_chart_window.h"
#include "world.h"

#include "offscreen_main.h"

using namespace veltrane;

namespace {

void Wheel(QWidget* w, QPointF at, int delta) {
  QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

// The picture point under a point of the field's widget.
QPointF PictureUnder(FieldView* view, QPointF at) {
  const FieldWindow& w = view->Window();
  return w.origin + at * (w.Side() / view->width());
}

// The panel's controls that show text, as a presentation lays them out.
QList<QWidget*> PanelTexts(TForm1& form) {
  QList<QWidget*> controls = {form.SpeedButton1, form.SpeedButton2, form.SpeedButton3, form.SpeedButton4,
                              form.SpeedButton5, form.SpeedButton6, form.PaceLabel};
  for (QLineEdit* e : {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit7, form.Edit9, form.Edit10}) controls << e;
  for (PanelLabel* l : {form.Label8, form.Label12, form.Label14, form.Label17, form.Label21, form.Label9, form.Label2, form.Label20,
                        form.Label7, form.Label5, form.Label13, form.Label6, form.Label1, form.Label3, form.Label4, form.Label10,
                        form.Label15, form.Label11, form.Label16, form.Label19}) {
    controls << l;
  }
  return controls;
}

// The extent of the pixels of one colour in a box around a point: width and height.
QSize ExtentOf(const QImage& image, QPoint around, int reach, QRgb colour) {
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  for (int y = std::max(0, around.y() - reach); y <= std::min(image.height() - 1, around.y() + reach); ++y) {
    for (int x = std::max(0, around.x() - reach); x <= std::min(image.width() - 1, around.x() + reach); ++x) {
      if (image.pixel(x, y) != colour) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  return right < left ? QSize() : QSize(right - left + 1, bottom - top + 1);
}

// The run of one colour along a row through a point.
int RunAlongRow(const QImage& image, QPoint at, QRgb colour) {
  if (image.pixel(at) != colour) return 0;
  int left = at.x(), right = at.x();
  while (left > 0 && image.pixel(left - 1, at.y()) == colour) --left;
  while (right + 1 < image.width() && image.pixel(right + 1, at.y()) == colour) ++right;
  return right - left + 1;
}

// Where the window shows a granule drawn at picture pixel (column, row from the bottom) on the whole
// field: the device pixel under the picture pixel's centre, in the window's coordinates.
QPoint OnScreen(TForm1& form, int32_t column, int32_t rowFromBottom) {
  const QRect f = form.Image1->geometry();
  return f.topLeft() + QPoint(static_cast<int>(std::floor((column + 0.5) * f.width() / 1000.0)),
                              static_cast<int>(std::floor((999 - rowFromBottom + 0.5) * f.height() / 1000.0)));
}

// WCAG's contrast of a colour against black.
double ContrastOnBlack(QRgb c) {
  const auto linear = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const double l = 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
  return (l + 0.05) / 0.05;
}

QString TextOf(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QToolButton*>(w)) return b->text();
  return {};
}

}  // namespace

class ClassroomTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale::c()); }

  // The wheel zooms about the pointer, + and - about it or the middle, 0 goes back; the arrows and a
  // drag pan; a box takes + - 0 as characters. At 20 times a granule of diameter 0.01 is a disc about
  // 15 screen pixels across on this screen (the field fitted to 737 pixels).
  void zoomFollowsThePointerAndPans() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    FieldView* field = form.Image1;
    QCOMPARE(field->Window().zoom, 1.0);
    const QPointF pointer(field->width() * 0.3, field->height() * 0.6);
    const QPointF under = PictureUnder(field, pointer);
    for (int k = 0; k < 3; ++k) Wheel(field, pointer, 120);
    QVERIFY(std::abs(field->Window().zoom - std::pow(1.25, 3)) < 1e-9);
    QVERIFY((PictureUnder(field, pointer) - under).manhattanLength() < 1e-6);
    QVERIFY(field->accessibleDescription().contains("zoomed 2.0 times"));
    Wheel(field, pointer, -120 * 40);
    QCOMPARE(field->Window().zoom, 1.0);

    form.setFocus();
    Key(form, Qt::Key_Plus);
    QCOMPARE(field->Window().zoom, 1.5);
    Key(form, Qt::Key_Equal);
    QCOMPARE(field->Window().zoom, 2.25);
    Key(form, Qt::Key_Minus);
    QCOMPARE(field->Window().zoom, 1.5);
    // The arrows: an eighth of the part shown.
    const QPointF origin = field->Window().origin;
    Key(form, Qt::Key_Right);
    QVERIFY(std::abs(field->Window().origin.x() - origin.x() - field->Window().Side() / 8) < 1e-9);
    Key(form, Qt::Key_Up);
    QVERIFY(std::abs(field->Window().origin.y() - origin.y() + field->Window().Side() / 8) < 1e-9);
    // A drag: the field follows the pointer.
    const QPointF before = field->Window().origin;
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(200, 200));
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 230), field->mapToGlobal(QPointF(150, 230)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(field, &move);
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(150, 230));
    QVERIFY(std::abs(field->Window().origin.x() - before.x() - 50 * field->Window().Side() / field->width()) < 1e-6);
    QVERIFY(std::abs(field->Window().origin.y() - before.y() + 30 * field->Window().Side() / field->height()) < 1e-6);
    // In a box the keys are characters.
    form.Edit7->setFocus();
    form.Edit7->selectAll();
    for (const int key : {Qt::Key_Minus, Qt::Key_0, Qt::Key_Plus}) Key(form, key);
    QCOMPARE(form.Edit7->text(), QString("-0+"));
    QCOMPARE(field->Window().zoom, 1.5);
    form.setFocus();
    Key(form, Qt::Key_0);
    QCOMPARE(field->Window().zoom, 1.0);
    Key(form, Qt::Key_Right);  // not zoomed: nothing to pan
    QCOMPARE(field->Window().origin, QPointF(0, 0));

    // At 20 times over a granule: its disc on the screen, as wide as its diameter makes it.
    Key(form, Qt::Key_0);
    const ParticleTable& t = form.sim->Particles();
    const int32_t s = 1234;
    const QPointF at = PicturePoint(t.X[s], t.Y[s]);
    const QPointF onView = at * (field->width() / 1000.0);
    for (int k = 0; k < 20; ++k) Wheel(field, onView, 120);
    QCOMPARE(field->Window().zoom, FieldWindow::kMostZoom);
    const QImage shown = field->DevicePicture();
    const QPointF centre = (at - field->Window().origin) * (shown.width() / field->Window().Side());
    const int y = static_cast<int>(centre.y());
    int left = static_cast<int>(centre.x()), right = left;
    const QRgb free = RgbOf(kFreeGranuleValue);
    QCOMPARE(shown.pixel(left, y), free);
    while (shown.pixel(left - 1, y) == free) --left;
    while (shown.pixel(right + 1, y) == free) ++right;
    const double expected = 99.9 * form.sim->Diameter * 20 * shown.width() / 1000.0;
    QVERIFY2(std::abs((right - left + 1) - expected) <= 1.0,
             qPrintable(QString("drawn %1 pixels across, expected %2").arg(right - left + 1).arg(expected)));
    // G: the cells' faint lines while zoomed, in the menu as a checked item.
    Key(form, Qt::Key_G);
    QVERIFY(form.CellsShown());
    const QImage cells = field->DevicePicture();
    int lines = 0;
    for (int x = 0; x < cells.width(); ++x) lines += cells.pixel(x, cells.height() / 2) == kCellLineColour;
    QVERIFY(lines > 0);
  }

  // F11: full screen; every text of the panel at least 18 pixels high and whole in its control; the
  // counts, the rate of the last 1,000 cycles, the pace and a recording's mark over the field's bottom,
  // white on dark, the rest of the field as it is without them; Esc leaves.
  void presentationIsReadableFromTheBackOfTheRoom() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const QSize normal = form.size();
    Key(form, Qt::Key_F11);
    QVERIFY(form.Presenting());
    const QRect screen = form.screen()->geometry();
    QTRY_COMPARE(form.geometry(), screen);
    for (QWidget* w : PanelTexts(form)) {
      const QString text = TextOf(w);
      QVERIFY2(w->font().pixelSize() >= 18, qPrintable(w->objectName() + " is " + QString::number(w->font().pixelSize()) + " pixels"));
      QVERIFY2(QFontMetrics(w->font()).horizontalAdvance(text) <= w->width(), qPrintable(w->objectName() + " cuts its text"));
      const QRect onForm(w->mapTo(&form, QPoint(0, 0)), w->size());
      QVERIFY2(QRect(QPoint(0, 0), screen.size()).contains(onForm), qPrintable(w->objectName() + " is off the screen"));
      QVERIFY2(!onForm.intersects(form.Image1->geometry()), qPrintable(w->objectName() + " covers the field"));
    }
    QCOMPARE(form.Image1->width(), form.Image1->height());
    QCOMPARE(form.Image1->height(), screen.height());

    form.SetPace(1000);
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles >= 1200, 60000);
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QTRY_VERIFY(!form.SliceDue());
    QTRY_VERIFY(form.Image1->Caption().value(0).contains(QLocale().toString(form.sim->Cycles)));
    const QStringList caption = form.Image1->Caption();
    QVERIFY2(caption[0].contains("Collisions " + QLocale().toString(static_cast<qint64>(form.sim->Collisions))), qPrintable(caption[0]));
    QVERIFY2(caption[1].contains("(the last " + QLocale().toString(1000) + ")"), qPrintable(caption[1]));
    QCOMPARE(caption[2], QString("Pace: 1,000 cycles a second"));
    QVERIFY(form.Image1->CaptionFont().pixelSize() >= 24);

    // The caption's pixels: white text on a dark band at the bottom, the field above it untouched.
    const QImage grabbed = form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage bare = form.Image1->DevicePicture().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(grabbed.size(), bare.size());
    int white = 0, differ = 0;
    const int band = grabbed.height() - 3 * QFontMetrics(form.Image1->CaptionFont()).height() - 2 * form.Image1->CaptionPixels() / 3;
    for (int y = 0; y < grabbed.height(); ++y) {
      for (int x = 0; x < grabbed.width(); ++x) {
        if (y < band - 1) {
          differ += grabbed.pixel(x, y) != bare.pixel(x, y);
        } else {
          white += qGray(grabbed.pixel(x, y)) > 240;
        }
      }
    }
    QCOMPARE(differ, 0);
    QVERIFY2(white > 500, qPrintable(QString::number(white)));

    // The teaching view's legend as large as the caption's text, and gone with the plain view.
    QCOMPARE(form.Image1->LegendScale(), 0.0);
    Key(form, Qt::Key_V);
    QVERIFY(form.Image1->LegendScale() * 18 >= 0.8 * form.Image1->CaptionPixels() - 1e-9);
    QVERIFY(!form.Band()->isVisible());  // no room beside the field with the panel shown here
    QVERIFY2(form.Image1->LegendScale() >= 1.0, "the legend's text 18 pixels or more");
    Key(form, Qt::Key_V);
    QCOMPARE(form.Image1->LegendScale(), 0.0);

    if (!QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
      world.nextFile = world.DataFolder() + "lecture.mkv";
      form.ToggleRecording();
      QVERIFY(form.Recording());
      QVERIFY(form.Image1->Caption().value(2).contains("REC"));
      form.ToggleRecording();
      QVERIFY(!form.Image1->Caption().value(2).contains("REC"));
    }
    Key(form, Qt::Key_Escape);
    QVERIFY(!form.Presenting());
    QVERIFY(form.Image1->Caption().isEmpty());
    QTRY_COMPARE(form.size(), normal);
    QCOMPARE(form.Edit7->font().pixelSize(), form.Scale().Length(15));
  }

  // From a screenshot of a presentation on this projector, the panel hidden or not, in the teaching
  // view: S runs to the next strike and stops there, and that strike's ring measures at least 1.5 % of
  // the field's shown height across and down (larger with M), its struck granule a square of at least
  // 3 pixels; zoomed a little, struck granules still 3 pixels across; the grid's lines 2 pixels wide
  // and clear on black. The plain view rings the strike it stopped at too.
  void aStrikeCanBePickedOutFromTheBackRow() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    Key(form, Qt::Key_V);
    Key(form, Qt::Key_F11);
    const QRect screen = form.screen()->geometry();
    QTRY_COMPARE(form.geometry(), screen);
    const struct {
      const char* name;
      bool hidePanel, large, teaching;
    } cases[] = {{"the panel shown", false, false, true}, {"the panel hidden", true, false, true},
                 {"large marks", true, true, true}, {"the plain view", true, false, false}};
    int normalRing = 0;
    for (const auto& c : cases) {
      const QString name = QString::fromLatin1(c.name);
      if (form.PanelHidden() != c.hidePanel) Key(form, Qt::Key_H);
      if ((form.Marks() == MarkSize::Large) != c.large) Key(form, Qt::Key_M);
      if (form.TeachingView() != c.teaching) Key(form, Qt::Key_V);
      QCOMPARE(form.Image1->height(), screen.height());
      Key(form, Qt::Key_S);
      QTRY_VERIFY_WITH_TIMEOUT(!form.sim->Running && form.ShownStrike().has_value(), 60000);
      QTRY_VERIFY(!form.SliceDue());
      const Strike strike = *form.ShownStrike();
      const ParticleTable& t = form.sim->Particles();
      QVERIFY(t.Hit[static_cast<std::size_t>(strike.free)] != 0);
      const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
      QCOMPARE(shot.size(), screen.size());
      const QPoint at = OnScreen(form, t.DrawnX[static_cast<std::size_t>(strike.free)], t.DrawnY[static_cast<std::size_t>(strike.free)]);
      const int shown = form.Image1->height();
      const QSize ring = ExtentOf(shot, at, shown / 20, kFreshColour);
      QVERIFY2(ring.width() >= 0.015 * shown && ring.height() >= 0.015 * shown,
               qPrintable(name + QString(": a ring of %1 x %2 pixels on a field of %3").arg(ring.width()).arg(ring.height()).arg(shown)));
      if (c.teaching) QVERIFY2(RunAlongRow(shot, at, kStruckColour) >= 3, qPrintable(name + ": " + QString::number(RunAlongRow(shot, at, kStruckColour))));
      if (!c.large && c.teaching) normalRing = ring.width();
      if (c.large) QVERIFY2(ring.width() > normalRing, qPrintable(name + QString(": %1 against %2").arg(ring.width()).arg(normalRing)));
    }
    // Zoomed 1.5 times, a granule's disc is about a pixel: a struck one is still a square of 3.
    if (!form.TeachingView()) Key(form, Qt::Key_V);
    if (form.Marks() == MarkSize::Large) Key(form, Qt::Key_M);
    Key(form, Qt::Key_Plus);
    QCOMPARE(form.Image1->Window().zoom, 1.5);
    const QImage zoomed = form.Image1->DevicePicture();
    const FieldWindow& w = form.Image1->Window();
    const ParticleTable& t = form.sim->Particles();
    int struck = 0, wide = 0;
    for (int32_t s = 1; s <= form.sim->FreeCount; ++s) {
      const auto i = static_cast<std::size_t>(s);
      const QPointF p = (PicturePoint(t.X[i], t.Y[i]) - w.origin) * (zoomed.width() / w.Side());
      if (t.Hit[i] == 0 || p.x() < 5 || p.y() < 5 || p.x() > zoomed.width() - 5 || p.y() > zoomed.height() - 5) continue;
      ++struck;
      wide += RunAlongRow(zoomed, QPoint(static_cast<int>(p.x()), static_cast<int>(p.y())), kStruckColour) >= 3 ? 1 : 0;
    }
    QVERIFY(struck > 0);
    QCOMPARE(wide, struck);
    Key(form, Qt::Key_G);
    const QImage cells = form.Image1->DevicePicture();
    int runs = 0, narrow = 0;
    for (int x = 0; x < cells.width(); ++x) {
      if (cells.pixel(x, cells.height() / 3) != kCellLineColour || (x > 0 && cells.pixel(x - 1, cells.height() / 3) == kCellLineColour)) continue;
      ++runs;
      narrow += RunAlongRow(cells, QPoint(x, cells.height() / 3), kCellLineColour) < 2 ? 1 : 0;
    }
    QVERIFY(runs > 0);
    QCOMPARE(narrow, 0);
    QVERIFY2(ContrastOnBlack(kCellLineColour) >= 3.0, qPrintable(QString::number(ContrastOnBlack(kCellLineColour))));
  }

  // H in a presentation hides the panel: the field takes the screen's height at its left, the counts,
  // the followed granule and the legend stand in a band beside it, large and whole, nothing over the
  // field; the keys go on to the window; H shows the panel again, the counts over the field where no
  // room is left beside it. The entry is named, says what it does and is greyed outside a presentation.
  void thePanelHidesAndTheCountsStandBesideTheField() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    QAction* hide = nullptr;
    for (QAction* a : form.FieldMenu()->actions()) hide = a->text() == "Hide panel" ? a : hide;
    QVERIFY(hide);
    QVERIFY(!hide->isEnabled());
    QCOMPARE(hide->shortcut(), QKeySequence(Qt::Key_H));
    QVERIFY(hide->toolTip().contains("(H)"));
    Key(form, Qt::Key_V);
    Key(form, Qt::Key_F11);
    const QRect screen = form.screen()->geometry();
    QTRY_COMPARE(form.geometry(), screen);
    QVERIFY(hide->isEnabled());
    form.Edit7->setFocus();
    Key(form, Qt::Key_H);  // in a box it is a character
    QVERIFY(!form.PanelHidden());
    hide->trigger();
    QVERIFY(form.PanelHidden());
    QVERIFY(hide->isChecked());
    for (QWidget* w : PanelTexts(form)) QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    QVERIFY(!PanelTexts(form).contains(QApplication::focusWidget()));
    QCOMPARE(form.Image1->geometry(), QRect(0, 0, screen.height(), screen.height()));
    PresentationBand* band = form.Band();
    QVERIFY(band->isVisible());
    QCOMPARE(band->geometry(), QRect(screen.height(), 0, screen.width() - screen.height(), screen.height()));
    QVERIFY(form.Image1->Caption().isEmpty());
    QCOMPARE(form.Image1->LegendScale(), 0.0);
    QVERIFY(band->Legend());
    form.FollowGranule(form.sim->FreeCount + 10);
    Key(form, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles >= 500, 60000);
    Key(form, Qt::Key_Space);
    QTRY_VERIFY(!form.SliceDue());
    QCOMPARE(band->Caption().value(0), "Cycles " + QLocale().toString(form.sim->Cycles));
    QCOMPARE(band->Caption().value(1), "Collisions " + QLocale().toString(static_cast<qint64>(form.sim->Collisions)));
    QVERIFY2(band->Granule().value(0).startsWith("Flux granule"), qPrintable(band->Granule().join('|')));
    QVERIFY(!form.GranuleNotice()->isVisible());
    QVERIFY(band->CaptionFont().pixelSize() >= 30);
    const QFontMetrics metrics(band->CaptionFont());
    for (const QString& line : band->Caption() + band->Granule()) QVERIFY2(metrics.horizontalAdvance(line) <= band->width(), qPrintable(line));
    QVERIFY(band->LegendRect().bottom() < band->height());
    QVERIFY(band->LegendScale() * 18 >= 30);
    // The band's pixels: its text in white on black, the field beside it untouched by it.
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int white = 0;
    for (int y = 0; y < band->height(); ++y) {
      for (int x = band->x(); x < band->x() + band->width(); ++x) white += shot.pixel(x, y) == qRgb(255, 255, 255);
    }
    QVERIFY2(white > 2000, qPrintable(QString::number(white)));
    Key(form, Qt::Key_H);
    QVERIFY(!form.PanelHidden());
    for (QWidget* w : PanelTexts(form)) QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    QVERIFY(!band->isVisible());  // no room beside the field on this screen
    QVERIFY(form.Image1->Caption().value(0).contains("Cycles"));
    QVERIFY(form.GranuleNotice()->isVisible());
    QVERIFY(form.Image1->geometry().contains(form.GranuleNotice()->geometry()));
    Key(form, Qt::Key_Escape);
    QVERIFY(!form.Presenting());
    QVERIFY(!hide->isEnabled());
    for (QWidget* w : PanelTexts(form)) QVERIFY(w->isVisible());
  }

  // In a presentation the caption and the boxes beside it show one cycle: whenever the window is
  // looked at, running or not, the caption's Cycles and Collisions are those of the boxes.
  void theCaptionAndTheBoxesShowTheSameCycle() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    Key(form, Qt::Key_F11);
    QTRY_COMPARE(form.geometry(), form.screen()->geometry());
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    for (int k = 0; k < 12; ++k) {
      const int32_t before = form.sim->Cycles;
      QTRY_VERIFY_WITH_TIMEOUT(form.sim->Cycles > before + 500, 60000);
      const QString caption = form.Image1->Caption().value(0);
      const QString boxes = QStringLiteral("Cycles %1     Collisions %2")
                                .arg(QLocale().toString(form.Edit1->text().toInt()), QLocale().toString(form.Edit4->text().toLongLong()));
      QCOMPARE(caption, boxes);
    }
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QTRY_VERIFY(!form.SliceDue());
    QCOMPARE(form.Edit1->text(), QString::number(form.sim->Cycles));
    QCOMPARE(form.Edit4->text(), QString::number(form.sim->Collisions));
  }

  // The docked chart in a presentation: every text of it at least 18 pixels high, none cut, every axis
  // number grouped (1,500,000), its titles whole in words below the plot, its last row on the screen;
  // with the panel shown and hidden.
  void theDockedChartReadsFromAfar() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    Key(form, Qt::Key_G, Qt::ControlModifier);
    StrikeChartWindow& chart = *form.StrikeChart();
    QTRY_VERIFY(chart.isVisible());
    chart.Clear(0);
    for (int k = 1; k <= 300; ++k) chart.AddSample(5000LL * k, 8000LL * k, k / 10.0);  // to 1,500,000 cycles
    Key(form, Qt::Key_F11);
    const QRect screen = form.screen()->geometry();
    QTRY_COMPARE(form.geometry(), screen);
    static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9,.]*$")),
        grouped(QStringLiteral("^-?[0-9]{1,3}(,[0-9]{3})*(\\.[0-9]+)?$"));
    for (const bool hidden : {false, true}) {
      if (form.PanelHidden() != hidden) Key(form, Qt::Key_H);
      QTRY_VERIFY(chart.Compact());
      chart.Redraw();
      QTest::qWait(0);  // the chart lays out its new texts; the old axes' go
      QVERIFY(QRect(QPoint(0, 0), screen.size()).contains(chart.geometry()));
      QVERIFY(!chart.geometry().intersects(form.Image1->geometry()));
      QVERIFY(chart.width() >= 480 && chart.height() >= 300);
      auto* view = chart.findChild<QChartView*>();
      QVERIFY(view);
      int numbers = 0, texts = 0;
      for (QGraphicsItem* item : view->scene()->items()) {
        if (!item->isVisible()) continue;
        QString text;
        QFont font;
        if (auto* rich = dynamic_cast<QGraphicsTextItem*>(item)) {
          text = rich->toPlainText();
          font = rich->font();
        } else if (auto* simple = dynamic_cast<QGraphicsSimpleTextItem*>(item)) {
          text = simple->text();
          font = simple->font();
        } else {
          continue;
        }
        if (text.trimmed().isEmpty()) continue;
        ++texts;
        QVERIFY2(font.pixelSize() >= 18, qPrintable(text + " is " + QString::number(font.pixelSize()) + " pixels"));
        QVERIFY2(!text.contains(QChar(0x2026)) && !text.contains("..."), qPrintable("cut: " + text));
        QVERIFY2(!text.contains("e+"), qPrintable(text));
        if (number.match(text).hasMatch()) {
          ++numbers;
          QVERIFY2(grouped.match(text).hasMatch(), qPrintable(text));
        }
      }
      QVERIFY(texts > 6);
      QVERIFY(numbers > 6);
      // A granule followed: the band beside the field grows for its lines, and the chart under it
      // moves down; nothing of either is cut.
      form.FollowGranule(form.sim->FreeCount + 1);
      PresentationBand* band = form.Band();
      if (band->isVisible()) {
        QCOMPARE(band->Granule().size(), 2);
        QVERIFY(band->ContentHeight(band->width(), band->Legend()) <= band->height());
        QVERIFY(!band->geometry().intersects(chart.geometry()));
      }
      form.StopFollowing();
      // The words that say what the chart and its lines are: whole, 18 pixels or more.
      auto* key = chart.findChild<QLabel*>("ChartKey");
      QVERIFY(key && key->isVisible());
      QVERIFY(key->text().contains("strikes per 1,000 cycles (left)"));
      QVERIFY(key->font().pixelSize() >= 18);
      QVERIFY(key->heightForWidth(key->width()) <= key->height());
      for (const char* name : {"ChartEvery", "ChartDock", "ChartClose"}) {
        auto* w = chart.findChild<QWidget*>(name);
        QVERIFY(w && w->isVisible());
        QVERIFY2(w->font().pixelSize() >= 18, name);
        QVERIFY2(QRect(QPoint(0, 0), screen.size()).contains(QRect(w->mapTo(&form, QPoint(0, 0)), w->size())), name);
      }
    }
    Key(form, Qt::Key_F11);
    QTRY_VERIFY(!chart.Compact());
    QVERIFY(!chart.findChild<QLabel*>("ChartKey")->isVisible());
  }

  // A long name in the recording's notice is shortened in its middle; the sentence stays whole and on
  // the field, and screen readers hear the whole of it.
  void theRecordingNoticeKeepsItsSentenceWhole() {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) QSKIP("ffmpeg is not installed");
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    QString folder = world.DataFolder();
    for (int k = 0; k < 3; ++k) folder += QString(60, QChar('a' + k)) + '/';
    QVERIFY(QDir().mkpath(folder));
    world.nextFile = folder + "lecture-on-the-strikes-of-flux-granules.mkv";
    form.ToggleRecording();
    QVERIFY(form.Recording());
    QLabel* notice = form.StatusNotice();
    QVERIFY(notice->isVisible());
    QVERIFY2(notice->text().startsWith("Recording: ") && notice->text().endsWith(" (a frame every 30 cycles)"), qPrintable(notice->text()));
    QVERIFY(notice->text().contains(QChar(0x2026)));
    QCOMPARE(notice->accessibleName(), "Recording: " + *world.nextFile + " (a frame every 30 cycles)");
    QVERIFY(form.Image1->geometry().contains(notice->geometry()));
    form.ToggleRecording();
    QVERIFY2(notice->text().startsWith("Saved: ") && notice->text().endsWith("frames, one every 30 cycles)"), qPrintable(notice->text()));
    QVERIFY(form.Image1->geometry().contains(notice->geometry()));
  }

  // Ctrl+G docks the chart beside the field: the window grows in width on this screen and keeps its
  // scale; Float gives it a window of its own and the main window its room. A paced run's points are K
  // cycles apart, K as chosen in the chart.
  void theDockedChartFitsBesideTheField() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const FitScale scale = form.Scale();
    const QSize normal = form.size();
    Key(form, Qt::Key_G, Qt::ControlModifier);
    QTRY_VERIFY(form.StrikeChart()->isVisible());
    QVERIFY(form.StrikeChart()->Docked());
    QCOMPARE(form.Scale().num, scale.num);
    QVERIFY(form.width() > normal.width());
    QVERIFY(form.frameGeometry().right() < form.screen()->availableGeometry().right() + 1);
    QCOMPARE(form.StrikeChart()->geometry().left(), form.Image1->geometry().right() + 1);
    QCOMPARE(form.StrikeChart()->height(), form.Image1->height());

    auto* every = form.StrikeChart()->findChild<QComboBox*>("ChartEvery");
    QVERIFY(every);
    // The keyboard reaches the docked chart's controls from the panel's last one.
    form.PaceSlider->setFocus();
    QList<QWidget*> reached;
    for (int k = 0; k < 12; ++k) {
      Key(form, Qt::Key_Tab);
      reached << QApplication::focusWidget();
    }
    QVERIFY2(reached.contains(every), "Tab reaches the chart's choice of K");
    QVERIFY(reached.contains(form.StrikeChart()->findChild<QPushButton*>("ChartDock")));
    QCOMPARE(every->accessibleName(), QString("A point every"));
    QVERIFY(!every->toolTip().isEmpty());
    every->setCurrentIndex(every->findData(QVariant::fromValue<qint64>(10)));
    emit every->activated(every->currentIndex());
    QCOMPARE(form.StrikeChart()->Every(), 10);
    form.SetPace(100);
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.StrikeChart()->Points() >= 4, 30000);
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QTRY_VERIFY(!form.SliceDue());
    const std::vector<SeriesRow>& rows = form.StrikeChart()->Rows();
    for (std::size_t k = 0; k < rows.size(); ++k) QCOMPARE(rows[k].cycle, 10 * static_cast<int64_t>(k + 1));
    // Seconds by the run's clock: at 100 cycles a second, a tenth of a second apart on average.
    QVERIFY(rows.back().seconds > rows.front().seconds);

    auto* dock = form.StrikeChart()->findChild<QPushButton*>("ChartDock");
    QVERIFY(dock);
    QCOMPARE(dock->accessibleName(), QString("Float the chart"));
    QTest::mouseClick(dock, Qt::LeftButton);
    QVERIFY(!form.StrikeChart()->Docked());
    QTRY_VERIFY(form.StrikeChart()->isWindow() && form.StrikeChart()->isVisible());
    QTRY_COMPARE(form.size(), normal);
    QCOMPARE(dock->accessibleName(), QString("Dock the chart"));
    QTest::mouseClick(dock, Qt::LeftButton);
    QVERIFY(form.StrikeChart()->Docked());
    QTRY_VERIFY(form.width() > normal.width());
    QCOMPARE(form.StrikeChart()->Every(), 10);
    // In a presentation the chart goes below the field, as wide as the room beside the panel, without
    // its Save buttons; afterwards beside the field again.
    Key(form, Qt::Key_F11);
    QTRY_COMPARE(form.geometry(), form.screen()->geometry());
    const QRect field = form.Image1->geometry(), chart = form.StrikeChart()->geometry();
    QCOMPARE(field.width(), field.height());
    QCOMPARE(chart.top(), field.bottom() + 1);
    QCOMPARE(chart.bottom(), form.height() - 1);
    QCOMPARE(chart.right(), form.width() - 1);
    QVERIFY(chart.left() <= field.left());
    QVERIFY(chart.height() >= 270);
    QVERIFY(!form.StrikeChart()->findChild<QPushButton*>("ChartClose")->isHidden());
    for (QPushButton* b : form.StrikeChart()->findChildren<QPushButton*>()) {
      if (b->text().startsWith("Save")) QVERIFY(!b->isVisible());
    }
    Key(form, Qt::Key_F11);
    QVERIFY(!form.Presenting());
    QTRY_COMPARE(form.StrikeChart()->geometry().left(), form.Image1->geometry().right() + 1);
    for (QPushButton* b : form.StrikeChart()->findChildren<QPushButton*>()) {
      if (b->text().startsWith("Save")) QVERIFY(b->isVisible());
    }
  }

  // The chart docked or closed during a presentation: leaving it, the window fits the screen as it does
  // when the chart is opened or closed outside one (the same size, the whole frame on the screen), even
  // where the place it had before no longer holds it.
  void afterAPresentationTheWindowFitsTheScreen() {
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    const QRect available = form.screen()->availableGeometry();
    const QSize plain = form.size();
    form.ShowStrikeChart();
    QTRY_VERIFY(form.width() > plain.width());
    const QSize withChart = form.size();
    form.StrikeChart()->close();
    QTRY_COMPARE(form.size(), plain);
    const struct {
      const char* what;
      bool chartBefore;
      QSize after;
    } cases[] = {
        {"the chart opened during the presentation", false, withChart},
        {"the chart closed during the presentation", true, plain},
    };
    for (const auto& c : cases) {
      if (c.chartBefore) {
        form.ShowStrikeChart();
        QTRY_COMPARE(form.size(), withChart);
      }
      // At the right of the screen, where the plain window fits and the wider one would not.
      const QPoint place(available.right() - plain.width() - 16, available.top());
      form.move(place);
      Key(form, Qt::Key_F11);
      QTRY_COMPARE(form.geometry(), form.screen()->geometry());
      if (c.chartBefore) {
        form.StrikeChart()->close();
      } else {
        form.ShowStrikeChart();
      }
      QTRY_VERIFY(form.StrikeChart()->isVisible() != c.chartBefore);
      Key(form, Qt::Key_F11);
      QVERIFY(!form.Presenting());
      QTRY_COMPARE(form.size(), c.after);
      const QRect framed = form.frameGeometry();
      QVERIFY2(available.contains(framed), qPrintable(QString("%1: the window at %2,%3 %4x%5 on a screen of %6x%7")
                                                          .arg(c.what)
                                                          .arg(framed.x())
                                                          .arg(framed.y())
                                                          .arg(framed.width())
                                                          .arg(framed.height())
                                                          .arg(available.width())
                                                          .arg(available.height())));
      if (c.chartBefore) QCOMPARE(form.pos(), place);  // kept where the window fits there
      if (!c.chartBefore) {
        QCOMPARE(form.StrikeChart()->geometry().left(), form.Image1->geometry().right() + 1);
        form.StrikeChart()->close();
        QTRY_COMPARE(form.size(), plain);
      }
    }
  }

  // More than kMostPoints points: every other one goes and K doubles, each kept point's strikes counted
  // from the point before it that stays; the run's sampling follows.
  void theChartKeepsItsPointsBounded() {
    World world;
    TForm1 form(world.Environment());
    StrikeChartWindow& chart = *form.StrikeChart();
    chart.Clear(0);
    const int most = StrikeChartWindow::kMostPoints;
    for (int k = 1; k <= most + 1; ++k) chart.AddSample(100LL * k, 3LL * k, k / 10.0);
    QCOMPARE(chart.Every(), 200);
    QCOMPARE(chart.Points(), most / 2);
    for (std::size_t k = 0; k < chart.Rows().size(); ++k) {
      QCOMPARE(chart.Rows()[k].cycle, 200 * static_cast<int64_t>(k + 1));
      QCOMPARE(chart.Rows()[k].strikes, 6);
    }
    chart.AddSample(100LL * (most + 2), 3LL * (most + 2), 0);  // a point of 200
    QCOMPARE(chart.Points(), most / 2 + 1);
    QCOMPARE(chart.Rows().back().strikes, 6);
    chart.SetEvery(1000);
    QCOMPARE(chart.Points(), (most + 2) / 10);
    QCOMPARE(chart.Rows().front().strikes, 30);
  }

  // The pace control: 1 to 1,000 cycles a second on a logarithmic scale and full speed at the right end,
  // with the keys of the slider and of the window; screen readers hear its name and pace.
  void thePaceControlCoversOneToAThousandCyclesASecond() {
    const struct {
      int value;
      int32_t pace;
    } scale[] = {{0, 1}, {100, 10}, {150, 32}, {200, 100}, {250, 316}, {300, 1000}, {TForm1::kPaceSliderFull, 0}};
    for (const auto& s : scale) {
      QCOMPARE(TForm1::PaceOfSlider(s.value), s.pace);
      QCOMPARE(TForm1::PaceOfSlider(TForm1::PaceSliderValue(s.pace)), s.pace);
    }
    World world;
    TForm1 form(world.Environment());
    Activate(form);
    QSlider* slider = form.PaceSlider;
    QCOMPARE(slider->value(), TForm1::kPaceSliderFull);
    QCOMPARE(slider->accessibleName(), QString("Pace"));
    QCOMPARE(slider->accessibleDescription(), QString("Full speed"));
    QVERIFY(slider->toolTip().contains("1 to 1,000 cycles a second"));
    QCOMPARE(form.PaceLabel->buddy(), slider);
    slider->setFocus();
    Key(form, Qt::Key_Home);
    QCOMPARE(form.Pace(), 1);
    for (int k = 0; k < 5; ++k) Key(form, Qt::Key_PageUp);  // 50 steps each: a decade every two
    QCOMPARE(form.Pace(), 316);
    QCOMPARE(slider->accessibleDescription(), QString("316 cycles a second"));
    QCOMPARE(form.windowTitle(), QString("Veltrane - Mirelfa 1.1 - 316 cycles a second"));
    Key(form, Qt::Key_Right);
    QCOMPARE(form.Pace(), 355);
    Key(form, Qt::Key_Down, Qt::ControlModifier);  // Slower: the next of the steps below
    QCOMPARE(form.Pace(), 100);
    QCOMPARE(slider->value(), 200);
    Key(form, Qt::Key_End);
    QCOMPARE(form.Pace(), 0);
    form.SetPace(37);
    QCOMPARE(slider->value(), TForm1::PaceSliderValue(37));
    QCOMPARE(form.Pace(), 37);
  }
};

#include "classroom_test.moc"

VELTRANE_QTEST_MAIN(ClassroomTest)
