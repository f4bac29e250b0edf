// The window on screens of every size. The test command runs this program once per screen (the
// offscreen platform's screen configurations in screens/, some with QT_SCALE_FACTOR); the first tests
// are the scale's maths, the rest look at the real window on this run's screen.

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <set>

#include "field_view.h"
#include "render/field_render.h"
#include "screen_fit.h"
#include "world.h"

#include "offscreen_main.h"

using namespace veltrane;

namespace {

constexpr QSize kDesign{1220, 1000};

FitScale ScaleOf(int num) {
  FitScale s;
  s.num = num;
  return s;
}

const QRgb kColours[] = {RgbOf(kBackgroundValue), RgbOf(kFreeGranuleValue), RgbOf(kFluxStrokeValue),
                         RgbOf(kStripValue)};

bool KnownColour(QRgb c) {
  for (QRgb k : kColours) {
    if ((c | 0xff000000U) == k) return true;
  }
  return false;
}

// A window point at the middle of a design rectangle.
QPoint Middle(const TForm1& form, const QRect& design) {
  const QRect r = form.Scale().Rect(design);
  return r.center();
}

}  // namespace

class ScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale::c()); }

  // ---- The maths, the same in every run ----

  // A window pixel lies inside a placed rectangle exactly when its design pixel lies inside the
  // design rectangle: checked for every edge and every pixel, at scales that do and do not divide.
  void windowPixelsMapToTheDesignPixelsTheyShow() {
    for (int num : {4096, 4095, 3019, 2731, 2048, 1365, 700}) {
      const FitScale s = ScaleOf(num);
      const int last = s.Edge(kDesign.width());
      for (int edge = 0; edge <= kDesign.width(); ++edge) {
        const int at = s.Edge(edge);
        QVERIFY2(s.DesignPoint({at, 0}).x() >= edge, qPrintable(QString("num %1 edge %2").arg(num).arg(edge)));
        QVERIFY2(at == 0 || s.DesignPoint({at - 1, 0}).x() < edge,
                 qPrintable(QString("num %1 edge %2").arg(num).arg(edge)));
      }
      for (int p = 0; p < last; ++p) {
        const int d = s.DesignPoint({p, p}).x();
        QVERIFY(s.Edge(d) <= p && p < s.Edge(d + 1));  // p shows the design pixel d
      }
      QCOMPARE(s.Rect(QRect(QPoint(0, 0), kDesign)).size(), QSize(s.Edge(1220), s.Edge(1000)));
    }
    QCOMPARE(ScaleOf(4096).Rect(QRect(220, 0, 1000, 1000)), QRect(220, 0, 1000, 1000));
  }

  void theScaleIsTheLargestThatFitsWithTheFrame() {
    const QMargins frame(4, 27, 4, 4);
    const struct {
      QSize available;
      bool whole;
    } cases[] = {{{1600, 1200}, true}, {{1228, 1031}, true}, {{1227, 1031}, false}, {{1228, 1030}, false},
                 {{1366, 768}, false}, {{1280, 720}, false}, {{1024, 768}, false}, {{1280, 720}, false},
                 {{640, 480}, false},  {{100, 60}, false}};
    for (const auto& c : cases) {
      const FitScale s = ChooseScale(c.available, frame, kDesign);
      QCOMPARE(s.IsOne(), c.whole);
      const QSize window(s.Edge(1220), s.Edge(1000));
      QVERIFY(window.width() + 8 <= c.available.width() && window.height() + 31 <= c.available.height());
      if (!c.whole) {  // one step larger would not fit
        const FitScale larger = ScaleOf(s.num + 1);
        QVERIFY(larger.Edge(1220) + 8 > c.available.width() || larger.Edge(1000) + 31 > c.available.height());
      }
    }
  }

  void theFrameIsCentredWithItsTitleBarOnScreen() {
    QCOMPARE(FramePosition(QRect(0, 0, 1600, 1200), QSize(1228, 1031)), QPoint(186, 84));
    QCOMPARE(FramePosition(QRect(0, 32, 1366, 736), QSize(900, 736)), QPoint(233, 32));
    QCOMPARE(FramePosition(QRect(1600, 0, 1366, 768), QSize(2000, 2000)), QPoint(1600, 0));  // too large
  }

  // Reduced, every pixel keeps one of the field's own colours (nothing blurred to grey), and every
  // block of the picture that holds a granule's pixel still shows a granule.
  void reductionKeepsEveryGranule() {
    QImage field = NewField();
    for (int x : {455, 490}) {
      for (int y = 0; y < 1000; ++y) {
        for (int k = 0; k < 16; ++k) field.setPixel(x + k, y, RgbOf(kStripValue));
      }
    }
    uint32_t r = 12345;
    std::vector<QPoint> granules;
    for (int k = 0; k < 3000; ++k) {  // single free pixels anywhere, strips included
      r = r * 1103515245U + 12345U;
      const QPoint p(static_cast<int>((r >> 8) % 1000), static_cast<int>((r >> 20) % 1000));
      field.setPixel(p, RgbOf(kFreeGranuleValue));
      granules.push_back(p);
    }
    for (int y = 100; y < 900; y += 37) {  // flux strokes, 16 pixels long
      for (int k = 0; k < 16; ++k) field.setPixel(300 + k, y, RgbOf(kFluxStrokeValue));
    }
    for (const QSize target : {QSize(737, 737), QSize(500, 500), QSize(333, 333), QSize(999, 998)}) {
      const QImage small = ReduceKeepingBrightest(field, target);
      QCOMPARE(small.size(), target);
      for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) QVERIFY(KnownColour(small.pixel(x, y)));
      }
      for (const QPoint& g : granules) {
        const QPoint t(g.x() * target.width() / 1000, g.y() * target.height() / 1000);
        const QRgb shown = small.pixel(t) | 0xff000000U;
        QVERIFY2(shown == RgbOf(kFreeGranuleValue) || shown == RgbOf(kFluxStrokeValue),
                 qPrintable(QString("granule at %1,%2 vanished at %3x%4").arg(g.x()).arg(g.y()).arg(target.width()).arg(target.height())));
      }
      for (int y = 100; y < 900; y += 37) QCOMPARE(small.pixel(300 * target.width() / 1000, y * target.height() / 1000) | 0xff000000U, RgbOf(kFluxStrokeValue));
    }
    // Smooth scaling, by contrast, loses single pixels into grey: the fixture shows the difference.
    const QImage smooth = field.scaled(333, 333, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int unknown = 0;
    for (int y = 0; y < 333; ++y) {
      for (int x = 0; x < 333; ++x) unknown += KnownColour(smooth.pixel(x, y)) ? 0 : 1;
    }
    QVERIFY(unknown > 1000);
  }

  // ---- The window on this run's screen ----

  void theWholeWindowIsOnThisScreen() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QScreen* screen = form.screen();
    const QRect available = screen->availableGeometry();
    QTRY_VERIFY(available.contains(form.frameGeometry()));
    QVERIFY(form.frameGeometry().top() >= available.top());  // the title bar too
    const bool holds = available.width() >= 1228 && available.height() >= 1031;
    QCOMPARE(form.Scale().IsOne(), holds);
    if (holds) {
      QCOMPARE(form.size(), kDesign);
      QCOMPARE(form.Image1->geometry(), QRect(220, 0, 1000, 1000));
      QCOMPARE(form.SpeedButton1->geometry(), QRect(20, 20, 80, 40));
    } else {
      // As large as the screen allows, the aspect kept.
      QVERIFY(form.width() >= available.width() - 40 || form.height() >= available.height() - 40);
      QVERIFY(qAbs(form.width() * 1000 - form.height() * 1220) <= 1220 + 1000);
    }
    // Centred as far as it goes.
    QVERIFY(qAbs(form.frameGeometry().center().x() - available.center().x()) <= 1);
  }

  // Every pixel of the panel hits the control that its design pixel hits at full size.
  void everyPixelHitsTheControlItsDesignPixelHits() {
    World world;
    TForm1 full(world.Environment());
    TForm1 form(world.Environment());
    full.ApplyScale(FitScale{});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const FitScale s = form.Scale();
    auto name = [](QWidget* w) { return w ? w->objectName() : QString("none"); };
    const int panelWidth = s.Edge(220);
    for (int y = 0; y < form.height(); ++y) {
      for (int x = 0; x < panelWidth + 4; ++x) {
        const QString got = name(form.childAt(x, y));
        const QString expected = name(full.childAt(s.DesignPoint({x, y})));
        if (got != expected) {
          QFAIL(qPrintable(QString("pixel %1,%2 hits %3; its design pixel hits %4").arg(x).arg(y).arg(got, expected)));
        }
      }
    }
  }

  // Real clicks where the buttons are drawn: Start, Stop, a distribution's caption, Exit.
  void startStopAndExitWorkByClicksWhereTheyAreDrawn() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, Middle(form, {20, 20, 80, 40}));
    QVERIFY(form.sim->Running);
    QTRY_VERIFY(form.sim->Cycles >= 20);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, Middle(form, {120, 20, 80, 40}));
    QTRY_VERIFY(!form.sim->Running);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, Middle(form, {42, 320, 144, 18}));
    QCOMPARE(NumberOf(form.ChosenDistribution()), 3);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, Middle(form, {120, 140, 80, 40}));
    QCOMPARE(world.quits, 1);
    QFile saved(world.DataFolder() + "veltrane2.txt");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().endsWith("\r\n3\r\n"));
  }

  // The field on screen: 1:1 when it fits, sharp square pixels above, granule-keeping reduction below.
  // Snapshots are the exact picture whatever the screen.
  void theFieldIsShownKeepingEveryGranule() {
    World world;
    TForm1 form(world.Environment());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shown = form.Image1->DevicePicture();
    const qreal ratio = form.Image1->devicePixelRatioF();
    QCOMPARE(shown.width(), qRound(form.Image1->width() * ratio));
    if (shown.size() == form.field.size()) {
      QCOMPARE(shown, form.field);
    } else if (shown.width() > 1000) {
      // Sharp: every device pixel is one pixel of the field, and every pixel of the field is shown.
      for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
          const QPoint from(x * 1000 / shown.width(), y * 1000 / shown.height());
          if (shown.pixel(x, y) != form.field.pixel(from)) {
            QFAIL(qPrintable(QString("device pixel %1,%2 is not field pixel %3,%4").arg(x).arg(y).arg(from.x()).arg(from.y())));
          }
        }
      }
    } else {
      std::set<QRgb> colours;
      for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) colours.insert(shown.pixel(x, y) | 0xff000000U);
      }
      for (QRgb c : colours) QVERIFY2(KnownColour(c), qPrintable(QString::number(c, 16)));
      QVERIFY(colours.count(RgbOf(kFreeGranuleValue)) && colours.count(RgbOf(kFluxStrokeValue)));
      // Every granule pixel of the field is shown as a granule where it lands.
      for (int y = 0; y < 1000; ++y) {
        for (int x = 0; x < 1000; ++x) {
          const QRgb c = form.field.pixel(x, y);
          if (c != RgbOf(kFreeGranuleValue) && c != RgbOf(kFluxStrokeValue)) continue;
          const QRgb at = shown.pixel(x * shown.width() / 1000, y * shown.height() / 1000) | 0xff000000U;
          QVERIFY(at == RgbOf(kFreeGranuleValue) || at == RgbOf(kFluxStrokeValue));
        }
      }
    }
    world.nextFile = world.DataFolder() + "exact.bmp";
    QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
    QCOMPARE(QImage(*world.nextFile).convertToFormat(QImage::Format_RGB32), form.field);
  }

  // Moved to another screen, the window fits that one, and fits the first again when it comes back
  // (only where this run has two screens).
  void movingToAnotherScreenFitsAgain() {
    if (QGuiApplication::screens().size() < 2) QSKIP("this run has one screen");
    World world;
    TForm1 form(world.Environment());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QScreen* first = form.screen();
    QScreen* other = QGuiApplication::screens().at(QGuiApplication::screens().at(0) == first ? 1 : 0);
    for (QScreen* screen : {other, first}) {
      const QRect available = screen->availableGeometry();
      const bool holds = available.width() >= 1228 && available.height() >= 1031;
      form.windowHandle()->setScreen(screen);
      QTRY_COMPARE(form.Scale().IsOne(), holds);
      QTRY_VERIFY(available.contains(form.frameGeometry()));
      QCOMPARE(form.size(), holds ? kDesign : QSize(form.Scale().Edge(1220), form.Scale().Edge(1000)));
    }
  }
};

VELTRANE_QTEST_MAIN(ScreenTest)
#include "screen_test.moc"
