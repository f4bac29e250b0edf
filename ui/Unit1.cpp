#include "Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QMessageBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "accessibility.h"
#include "data_folder.h"
#include "field_view.h"
#include "panel_art.h"

#include <algorithm>
#include <chrono>
#include "settings_file.h"
#include "snapshot.h"
#include "provenance.h"
#include "strike_chart_window.h"
#include "veltrane/number_text.h"

#ifndef VELTRANE_PROJECT_SITE
#define VELTRANE_PROJECT_SITE ""
#endif
#ifndef VELTRANE_MAKER_SITE
#define VELTRANE_MAKER_SITE ""
#endif

namespace veltrane {
namespace {

// ---- The layout: every number here is the design's ----

constexpr int kPanelWidth = 220;
constexpr QSize kDesignSize{kPanelWidth + FieldWidthPx, FieldHeightPx};
// Room for a frame that is not known yet (before the window is first shown): 4 pixels at the sides and
// the bottom, 27 for the title bar.
constexpr QMargins kFrameAllowance{4, 27, 4, 4};
constexpr char kCaption[] = "Veltrane - Mirelfa 1.1";
constexpr char kNoDocumentsMessage[] =
    "The Documents folder could not be found: the system names no Documents folder for this user (on "
    "Linux it is $HOME/Documents, or XDG_DOCUMENTS_DIR), so there is no place for the folder "
    "Oxvelda/Veltrane that keeps the settings.";
constexpr char kQuitWithoutSaving[] = "Quit without saving";

struct Look {
  int pixelSize;
  uint32_t colour;  // design value: low byte red
  bool underline;
};
constexpr Look kCaptionLook{15, 11380111, false};  // R 143, G 165, B 173
constexpr Look kHeadingLook{17, 16379871, false};  // R 223, G 239, B 249
constexpr Look kLinkLook{17, 15445347, true};      // R 99, G 173, B 235
constexpr int kButtonPixelSize = 19;
constexpr int kBoxPixelSize = 15;
constexpr uint32_t kDisplayBackground = 8155235;  // R 99, G 112, B 124
constexpr uint32_t kInputBackground = 6444106;    // R 74, G 84, B 98
constexpr uint32_t kWhite = 16777215;
constexpr uint32_t kFreeText = 16765864;  // R 168, G 211, B 255
constexpr uint32_t kFluxText = 11332338;  // R 242, G 234, B 172
// The focus mark: the links' blue, on buttons, boxes and the focused distribution's caption.
constexpr uint32_t kFocusColour = 15445347;  // R 99, G 173, B 235
constexpr int kBevelWidth = 3;
constexpr int kNoticeMs = 8000;  // how long a correction notice stays
// The distribution group: the four tick boxes and their captions.
constexpr QRect kDistributionGroup{16, 266, 196, 100};

struct Place {
  int left, top, width, height;
};

QRect Rect(const Place& p) { return {p.left, p.top, p.width, p.height}; }


QFont CalibriFont(int pixelSize, bool underline = false) {
  QFont font(QStringLiteral("Calibri"));  // Carlito, its metric twin, where Calibri is missing
  font.setPixelSize(pixelSize);
  font.setUnderline(underline);
  return font;
}

QString Css(uint32_t value) {
  const QRgb rgb = RgbOf(value);
  return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
}

constexpr char kTextColourProperty[] = "veltraneTextColour";
constexpr char kBackgroundProperty[] = "veltraneBackground";

// An edit box: no border, a flat raised bevel (lighter top and left, darker bottom and right), the
// focus mark's colour all round while it has the keyboard focus.
// A value waiting for Reset is shown in italics.
QString BoxStyle(uint32_t textColour, uint32_t background, int bevel, bool pending) {
  const QColor face(RgbOf(background));
  return QStringLiteral("QLineEdit { color: %1; background: %2; border-style: solid; border-width: %5px;"
                        " border-top-color: %3; border-left-color: %3; border-bottom-color: %4;"
                        " border-right-color: %4; padding: 0px 1px; font-style: %7; }"
                        "QLineEdit:focus { border-color: %6; }")
      .arg(Css(textColour), Css(background), face.lighter(112).name(), face.darker(112).name())
      .arg(bevel)
      .arg(Css(kFocusColour), pending ? QStringLiteral("italic") : QStringLiteral("normal"));
}

}  // namespace

// ---- PanelLabel ----

void PanelLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) leftPressed_ = true;
  QLabel::mousePressEvent(event);
}

void PanelLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool over = rect().contains(event->position().toPoint());
  const bool click = event->button() == Qt::LeftButton && leftPressed_ && over;
  if (event->button() == Qt::LeftButton) leftPressed_ = false;
  if (over && onMouseUp) onMouseUp();
  if (click && onClick) onClick();
  QLabel::mouseReleaseEvent(event);
}

// ---- The window ----

QString ElapsedText(int32_t seconds) {
  if (seconds < 60) return QString::number(seconds);
  const int32_t m = seconds / 60;
  const int32_t s = seconds % 60;
  return QString::number(m) + (s < 10 ? QStringLiteral(" : 0") : QStringLiteral(" : ")) + QString::number(s);
}

int64_t CyclesBetween(int32_t earlier, int32_t later) {
  // The count never goes negative: after 2147483647 comes 0, so a smaller count has wrapped once.
  if (later >= earlier) return int64_t{later} - earlier;
  return (int64_t{INT32_MAX} - earlier) + 1 + later;
}

TForm1::TForm1(FormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      sim(std::make_unique<Simulation>()),
      env_(std::move(environment)) {
  clock_.start();
  if (!env_.documentsFolder) env_.documentsFolder = DocumentsFolder;
  if (!env_.monotonicMs) env_.monotonicMs = [this] { return clock_.elapsed(); };
  InstallAccessibility();
  BuildControls();
  BuildKeyboard();
  BuildAccessibility();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowIcon(QIcon(QPixmap::fromImage(AppIcon(256))));
  // The window itself holds the focus at start (as the hidden Edit8 did in the design), so that no box
  // has it and the first Tab goes to the Free box; a click on the field takes it back from a box.
  setFocusPolicy(Qt::ClickFocus);
  setFont(QFont(QStringLiteral("Tahoma"), -1));

  Image3 = new QLabel(this);
  Image3->setObjectName(QStringLiteral("Image3"));
  placed_.push_back({Image3, QRect(0, 0, kPanelWidth, FieldHeightPx)});

  auto button = [&](const char* name, const char* text, Place p, void (TForm1::*handler)()) {
    QToolButton* b = QLatin1String(name) == QLatin1String("SpeedButton1") ? new RunButton(this) : new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(text));
    b->setAutoRaise(true);  // flat until the pointer is over it
    b->setFocusPolicy(Qt::TabFocus);  // the keyboard reaches it; a click never moves the focus
    b->setAutoFillBackground(true);  // its own face, not the panel picture
    b->setStyleSheet(QStringLiteral("QToolButton { background: palette(button); color: black; border: none; }"
                                    "QToolButton:hover { border: 1px solid palette(dark); }"
                                    "QToolButton:pressed { background: palette(mid); }"
                                    "QToolButton:focus { border: 2px solid %1; }")
                         .arg(Css(kFocusColour)));
    connect(b, &QToolButton::clicked, this, handler);
    placed_.push_back({b, Rect(p), kButtonPixelSize});
    return b;
  };
  SpeedButton1 = button("SpeedButton1", "Start", {20, 20, 80, 40}, &TForm1::Button1Click);
  // Held down while the simulation runs: checked (and so "pressed" to screen readers) only then.
  SpeedButton1->setCheckable(true);
  SpeedButton1->setStyleSheet(SpeedButton1->styleSheet() +
                              QStringLiteral("QToolButton:checked { background: palette(mid); border: 2px inset palette(dark); }"
                                             "QToolButton:checked:focus { border: 2px inset %1; }")
                                  .arg(Css(kFocusColour)));
  SpeedButton2 = button("SpeedButton2", "Stop", {120, 20, 80, 40}, &TForm1::Button2Click);
  SpeedButton5 = button("SpeedButton5", "Shot", {20, 80, 80, 40}, &TForm1::SpeedButton5Click);
  SpeedButton6 = button("SpeedButton6", "Help", {120, 80, 80, 40}, &TForm1::SpeedButton6Click);
  SpeedButton3 = button("SpeedButton3", "Reset", {20, 140, 80, 40}, &TForm1::Button4Click);
  SpeedButton4 = button("SpeedButton4", "Exit", {120, 140, 80, 40}, &TForm1::Button3Click);

  DistributionGroup = new PanelGroup(this);  // transparent: the panel picture shows through
  DistributionGroup->setObjectName(QStringLiteral("DistributionGroup"));
  placed_.push_back({DistributionGroup, kDistributionGroup});

  auto label = [&](const char* name, const char* text, Place p, const Look& look, QWidget* parent = nullptr) {
    auto* l = new PanelLabel(parent ? parent : this);
    l->setObjectName(QLatin1String(name));
    l->setText(QLatin1String(text));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Css(look.colour)));
    placed_.push_back({l, Rect(p), look.pixelSize, look.underline});
    return l;
  };
  Label8 = label("Label8", "Distribution", {20, 236, 82, 21}, kHeadingLook);
  Label12 = label("Label12", "Uniform space", {42, 270, 89, 18}, kCaptionLook, DistributionGroup);
  Label14 = label("Label14", "Vertical gradient - random", {42, 295, 160, 18}, kCaptionLook, DistributionGroup);
  Label17 = label("Label17", "Vertical gradient - liniar", {42, 320, 144, 18}, kCaptionLook, DistributionGroup);
  Label21 = label("Label21", "Vertical gradient - random2", {41, 345, 167, 18}, kCaptionLook, DistributionGroup);
  Label18 = label("Label18", "", {50, 345, 3, 18}, kCaptionLook, DistributionGroup);
  Label9 = label("Label9", "Granules", {20, 415, 62, 21}, kHeadingLook);
  Label2 = label("Label2", "Total", {20, 450, 30, 18}, kCaptionLook);
  Label20 = label("Label20", "Free", {20, 480, 28, 18}, kCaptionLook);
  Label7 = label("Label7", "Flux", {20, 510, 26, 18}, kCaptionLook);
  Label5 = label("Label5", "Diameter", {20, 540, 58, 18}, kCaptionLook);
  Label13 = label("Label13", "Data", {20, 613, 32, 21}, kHeadingLook);
  Label6 = label("Label6", "Step", {20, 648, 28, 18}, kCaptionLook);
  Label1 = label("Label1", "Cycles", {20, 678, 39, 18}, kCaptionLook);
  Label3 = label("Label3", "Speed", {20, 708, 39, 18}, kCaptionLook);
  Label4 = label("Label4", "Collisions", {20, 738, 60, 18}, kCaptionLook);
  Label10 = label("Label10", "Time (s)", {20, 768, 50, 18}, kCaptionLook);
  Label15 = label("Label15", "Project:", {20, 868, 54, 21}, kHeadingLook);
  Label11 = label("Label11", "Veltrane", {101, 868, 93, 21}, kLinkLook);
  Label16 = label("Label16", "Coding:", {20, 908, 53, 21}, kHeadingLook);
  Label19 = label("Label19", "Oxvelda Com", {101, 908, 99, 21}, kLinkLook);
  for (PanelLabel* link : {Label11, Label19}) link->setCursor(Qt::PointingHandCursor);
  Label11->onClick = [this] { Label11Click(); };
  Label19->onClick = [this] { Label19Click(); };

  auto picture = [&](const char* name, Place p, bool ticked, QWidget* parent = nullptr) {
    auto* l = new PanelLabel(parent ? parent : this);
    l->setObjectName(QLatin1String(name));
    l->setPixmap(QPixmap::fromImage(TickBox(ticked)));
    l->setScaledContents(true);  // the picture follows the window's scale
    placed_.push_back({l, Rect(p)});
    return l;
  };
  ch1 = picture("ch1", {20, 272, 15, 15}, false, DistributionGroup);
  ch2 = picture("ch2", {20, 297, 15, 15}, false, DistributionGroup);
  ch3 = picture("ch3", {20, 322, 15, 15}, false, DistributionGroup);
  ch4 = picture("ch4", {20, 347, 15, 15}, false, DistributionGroup);
  ch = picture("ch", {991, 815, 15, 15}, true);
  nch = picture("nch", {991, 836, 15, 15}, false);
  ch->hide();
  nch->hide();
  const std::pair<PanelLabel*, void (TForm1::*)()> mouseUps[] = {
      {ch1, &TForm1::ch1MouseUp}, {Label12, &TForm1::ch1MouseUp}, {ch2, &TForm1::ch2MouseUp},
      {Label14, &TForm1::ch2MouseUp}, {ch3, &TForm1::ch3MouseUp}, {Label17, &TForm1::ch3MouseUp},
      {ch4, &TForm1::ch4MouseUp}, {Label21, &TForm1::ch4MouseUp}, {Label18, &TForm1::ch4MouseUp}};
  for (const auto& [control, handler] : mouseUps) control->onMouseUp = [this, h = handler] { (this->*h)(); };

  auto box = [&](const char* name, Place p, bool input, uint32_t textColour) {
    auto* e = new QLineEdit(QStringLiteral("0"), this);
    e->setObjectName(QLatin1String(name));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setFrame(false);
    e->setReadOnly(!input);
    // The parameter boxes are reached by the tab key too; the display boxes by clicking only.
    e->setFocusPolicy(input ? Qt::StrongFocus : Qt::ClickFocus);
    e->setProperty(kTextColourProperty, textColour);
    e->setProperty(kBackgroundProperty, input ? kInputBackground : kDisplayBackground);
    placed_.push_back({e, Rect(p), kBoxPixelSize});
    return e;
  };
  Edit2 = box("Edit2", {102, 447, 95, 24}, false, kWhite);
  Edit7 = box("Edit7", {102, 477, 95, 24}, true, kFreeText);
  Edit9 = box("Edit9", {102, 507, 95, 24}, true, kFluxText);
  Edit5 = box("Edit5", {102, 537, 95, 24}, true, kWhite);
  Edit6 = box("Edit6", {102, 649, 95, 24}, true, kWhite);
  Edit1 = box("Edit1", {102, 679, 95, 24}, false, kWhite);
  Edit3 = box("Edit3", {102, 709, 95, 24}, false, kWhite);
  Edit4 = box("Edit4", {102, 739, 95, 24}, false, kWhite);
  Edit10 = box("Edit10", {102, 769, 95, 24}, false, kWhite);
  Edit8 = box("Edit8", {642, 637, 95, 24}, true, kWhite);  // hidden; keeps the focus off the visible boxes
  Edit8->setFocusPolicy(Qt::NoFocus);
  Edit8->hide();

  Image1 = new FieldView(&field, this);
  Image1->setObjectName(QStringLiteral("Image1"));
  placed_.push_back({Image1, QRect(kPanelWidth, 0, FieldWidthPx, FieldHeightPx)});

  for (const char* name : {"NoticeFree", "NoticeFlux", "NoticeDiameter", "NoticeStep"}) {
    auto* notice = new QLabel(this);
    notice->setObjectName(QLatin1String(name));
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setFocusPolicy(Qt::NoFocus);
    notice->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgb(2, 44, 79); border: 1px solid %1;"
                                         " padding: 2px 6px; }")
                              .arg(Css(kFocusColour)));
    SetAccessibleRole(notice, QAccessible::AlertMessage);
    notice->hide();
    notices_.push_back(notice);
  }
  for (QLineEdit* input : ParameterBoxes()) connect(input, &QLineEdit::textChanged, this, &TForm1::ShowPendingLooks);
  ApplyScale(FitScale{});

  Timer1 = new QTimer(this);
  Timer1->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % late, and Speed would read low
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();

  SaveDialog1 = new QFileDialog(this, QStringLiteral("Save picture"));
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  // BMP first and by default, byte for byte as always; PNG holds the same pixels.
  SaveDialog1->setNameFilters({QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("PNG image (*.png)")});
  SaveDialog1->setDefaultSuffix(QStringLiteral("bmp"));
  connect(SaveDialog1, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    SaveDialog1->setDefaultSuffix(filter.contains(QLatin1String("png")) ? QStringLiteral("png") : QStringLiteral("bmp"));
  });
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, false);
  SaveDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
  SaveDialog1->setSizeGripEnabled(true);
  SaveDialog1->setWindowModality(Qt::WindowModal);
  // Answered here, after the dialog has closed: no event loop runs inside a handler.
  connect(SaveDialog1, &QDialog::finished, this, [this](int result) {
    std::optional<QString> name;
    if (result == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty()) {
      name = SaveDialog1->selectedFiles().constFirst();
    }
    FinishShot(name, shotResumes_);
  });

  runTimer_ = new QTimer(this);
  runTimer_->setInterval(0);
  connect(runTimer_, &QTimer::timeout, this, &TForm1::RunSlice);
  repaintTimer_ = new QTimer(this);
  repaintTimer_->setSingleShot(true);
  repaintTimer_->setInterval(33);  // about 30 repaints a second at most
  connect(repaintTimer_, &QTimer::timeout, this, &TForm1::ShowFrame);

  if (env_.threads == 0) {
    sim->SetThreadsAuto();  // shared only while faster: a busy machine may make one thread faster
  } else {
    sim->SetThreads(env_.threads);
  }
}

CycleResult TForm1::RunCycle(const std::function<bool()>& recordDrawing) {
  const CycleResult r = sim->RunCycle();
  ++cyclesSinceLayout_;
  if (r.drawDue) drawnAfterOneCycle_.reset();
  if (r.drawDue && recordDrawing()) {
    // The picture is painted from the recorded pixels when it is shown or read (see RunSlice).
    renderer_.Record(*sim);
    paintDue_ = true;
    fieldStale_ = true;
    ScheduleFrame();
  }
  // The count is shown at every point where events are handled, which comes hundreds of times a
  // second; the box shows the latest of them with the next frame, and the final one when a run ends.
  if (r.pumpDue) {
    countStale_ = true;
    ScheduleFrame();
  }
  return r;
}

std::string TForm1::DecimalSeparator() const { return QLocale().decimalPoint().toStdString(); }

void TForm1::FormCreate() {
  const std::optional<QString> folder = PrepareDataFolder(env_.documentsFolder());
  if (!folder) {
    ShowError(QString::fromLatin1(kNoDocumentsMessage), true);  // before any event loop: the program ends after it
    created_ = false;
    return;
  }
  DataFolder = *folder;

  const Parameters defaults;
  Edit2->setText(QString::number(defaults.TotalCount));
  Edit9->setText(QString::number(defaults.FluxCount));
  Edit7->setText(QString::number(defaults.FreeCount));
  const std::string separator = DecimalSeparator();
  Edit5->setText(QString::fromStdString(FormatDecimal(defaults.Diameter, separator)));
  Edit6->setText(QString::fromStdString(FormatDecimal(defaults.Diameter / 2, separator)));
  sim->Distribution = Distribution::Uniform;
  ShowDistributionMarks();

  LoadedSettings loaded = LoadSettings(DataFolder);
  ReadDecimalsInEitherSeparator(loaded, separator);
  if (loaded.free) Edit7->setText(*loaded.free);
  if (loaded.diameter) Edit5->setText(*loaded.diameter);
  if (loaded.step) Edit6->setText(*loaded.step);
  if (loaded.flux) Edit9->setText(*loaded.flux);
  if (loaded.distribution) {
    sim->Distribution = DistributionNumbered(*loaded.distribution).value_or(Distribution::Uniform);
    ShowDistributionMarks();
  }

  sim->Running = false;
  seed_ = env_.seed.value_or(ClockSeed());
  sim->Rng.Seed(seed_);
  field = NewField();
  if (QScreen* screen = QGuiApplication::primaryScreen()) FitToScreen(screen, true);
  InitializeSimulation();
  renderer_.DrawParticles(field, *sim);
  paintDue_ = false;
  created_ = true;
}

void TForm1::InitializeSimulation() {
  const std::string separator = DecimalSeparator();
  ParameterTexts texts{Edit7->text().toStdString(), Edit9->text().toStdString(), Edit5->text().toStdString(),
                       Edit6->text().toStdString(), Edit2->text().toStdString()};
  const ParameterTexts typed = texts;
  const std::string group = GroupSeparator();
  const Parameters p = ValidateParameterTexts(texts, separator, group);
  Edit5->setText(QString::fromStdString(texts.Diameter));
  Edit6->setText(QString::fromStdString(texts.Step));
  Edit9->setText(QString::fromStdString(texts.Flux));
  Edit7->setText(QString::fromStdString(texts.Free));
  Edit2->setText(QString::fromStdString(texts.Total));
  drawsBeforeLayout_ = sim->Rng.Draws();
  sim->Layout({p, sim->Distribution, std::nullopt});  // the generator goes on from where it stands
  cyclesSinceLayout_ = 0;
  drawnAfterOneCycle_.reset();
  if (strikeChart_) strikeChart_->Clear();
  Edit1->setText(QString::number(sim->Cycles));
  Edit4->setText(QString::number(sim->Collisions));
  DescribeField();
  textsInUse_.clear();
  for (QLineEdit* box : ParameterBoxes()) textsInUse_ << box->text();
  distributionInUse_ = NumberOf(sim->Distribution);
  ShowPendingLooks();
  SetBoxTips();
  ShowCorrections(DescribeCorrections(typed, p, separator, group));
}

std::string TForm1::GroupSeparator() const { return QLocale().groupSeparator().toStdString(); }

// Beside each box that the layout corrected: what was typed, what is used and the rule, for a few
// seconds, over the field, taking neither the focus nor a click. Screen readers find the same text in
// the notice and in the box's description.
void TForm1::ShowCorrections(const std::vector<Correction>& corrections) {
  const QList<QLineEdit*> boxes = ParameterBoxes();
  for (int k = 0; k < 4; ++k) {
    QLabel* notice = notices_[static_cast<std::size_t>(k)];
    notice->hide();
    boxes[k]->setAccessibleDescription(QString());
  }
  for (const Correction& c : corrections) {
    const int k = static_cast<int>(c.box);
    QLabel* notice = notices_[static_cast<std::size_t>(k)];
    const QString text = QString::fromStdString(c.Text());
    notice->setText(text);
    notice->setAccessibleName(text);
    notice->setFont(CalibriFont(scale_.Length(kBoxPixelSize)));
    notice->adjustSize();
    const QRect box = boxes[k]->geometry();
    notice->move(scale_.Edge(kPanelWidth) + scale_.Length(6), box.top() + (box.height() - notice->height()) / 2);
    notice->show();
    notice->raise();
    boxes[k]->setAccessibleDescription(text);
    QAccessibleEvent shown(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent described(boxes[k], QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    QTimer::singleShot(kNoticeMs, notice, [this, notice, k, text] {
      if (notice->text() != text) return;  // a later Reset has said something else
      notice->hide();
      ParameterBoxes()[k]->setAccessibleDescription(QString());
    });
  }
}

// A typed value that is not in use yet (changed since the last layout) is shown in italics until
// Reset, and so is the caption of a distribution chosen for the next layout.
// The looks are style sheets (a font set beside a style sheet is not always drawn): each is set only
// when it changes, since setting one restyles the control.
void TForm1::ShowPendingLooks() {
  auto restyle = [](QWidget* w, const QString& style) {
    if (w->styleSheet() != style) w->setStyleSheet(style);
  };
  const QList<QLineEdit*> boxes = ParameterBoxes();
  for (qsizetype k = 0; k < boxes.size(); ++k) {
    const bool pending = k < textsInUse_.size() && boxes[k]->text() != textsInUse_[k];
    restyle(boxes[k], BoxStyle(boxes[k]->property(kTextColourProperty).toUInt(),
                               boxes[k]->property(kBackgroundProperty).toUInt(), scale_.Length(kBevelWidth), pending));
  }
  // The caption of the focused distribution: underlined in the focus colour; of a distribution chosen
  // for the next layout: in italics.
  PanelLabel* const captions[] = {Label12, Label14, Label17, Label21};
  for (int j = 1; j <= 4; ++j) {
    const bool focused = captionFocused_[j - 1];
    const bool pending = j == NumberOf(sim->Distribution) && j != distributionInUse_;
    restyle(captions[j - 1], QStringLiteral("color: %1; background: transparent; text-decoration: %2; font-style: %3;")
                                 .arg(Css(focused ? kFocusColour : kCaptionLook.colour),
                                      focused ? QStringLiteral("underline") : QStringLiteral("none"),
                                      pending ? QStringLiteral("italic") : QStringLiteral("normal")));
  }
}

// Start stays held down while the simulation runs.
void TForm1::ShowRunLook() {
  SpeedButton1->setChecked(sim->Running);
  SetAccessiblePressed(SpeedButton1, sim->Running);
}

// Each parameter box's tooltip gives its unit, range and fallback, in the user's number format.
void TForm1::SetBoxTips() {
  const std::string sep = DecimalSeparator();
  auto dec = [&](double v) { return QString::fromStdString(FormatDecimal(v, sep)); };
  Edit7->setToolTip(QStringLiteral("Free granules: a whole number, at least 1000, and at most 50000 with the flux "
                                   "granules; anything else gives 10000 (Return: Reset)"));
  Edit9->setToolTip(QStringLiteral("Flux granules: 0 to 500 in hundreds (250 gives 200); anything else gives 500 "
                                   "(Return: Reset)"));
  Edit5->setToolTip(QStringLiteral("Diameter: %1 to %2 world units; anything else gives %3 (Return: Reset)")
                        .arg(dec(0.005), dec(0.05), dec(0.01)));
  Edit6->setToolTip(QStringLiteral("Step: world units a granule moves per cycle, diameter/20 to diameter/2 (now %1 "
                                   "to %2); anything else gives diameter/10 (Return: Reset)")
                        .arg(dec(sim->Diameter / 20), dec(sim->Diameter / 2)));
}

void TForm1::Button1Click() {
  const qint64 now = env_.monotonicMs();
  const StartOutcome outcome = sim->Start(static_cast<double>(now) / 86400000.0);
  if (outcome == StartOutcome::NothingToRun) {
    if (env_.beep) {
      env_.beep();
    } else {
      QApplication::beep();
    }
  }
  ShowRunLook();
  if (outcome != StartOutcome::Started) return;
  startMs_ = now;
  runTimer_->start();
}

namespace {
constexpr auto kSlice = std::chrono::milliseconds(4);
}  // namespace

void TForm1::RunSlice() {
  if (!sim->Running) {
    runTimer_->stop();
    ShowRunLook();
    ShowFrame();
    return;
  }
  // Cycles up to a count where the written loop shows it and handles events. Coming back to the event
  // loop at every such count (once in ten cycles) would cost a run more time than its drawing, so a
  // slice goes on for a few milliseconds: the first drawing after that is the slice's last, and the
  // slice ends where the count next ends in 1. Events are still handled only there.
  //
  // Nothing can look at the field inside a slice, so only the slice's last drawing is recorded: where
  // events are handled, the picture and DrawnX/DrawnY are those of the last drawing, as always.
  const auto sliceEnd = std::chrono::steady_clock::now() + kSlice;
  bool lastDrawing = false;
  const auto record = [&] { return lastDrawing = lastDrawing || std::chrono::steady_clock::now() >= sliceEnd; };
  while (!(RunCycle(record).pumpDue && lastDrawing)) {
  }
}

void TForm1::Button2Click() {
  sim->Stop();
  PaintField();
  ShowRunLook();
}

void TForm1::Button4Click() {
  sim->Stop();
  InitializeSimulation();
  FieldRenderer::ClearField(field);
  renderer_.DrawParticles(field, *sim);
  paintDue_ = false;
  fieldStale_ = true;
  ScheduleFrame();
}

void TForm1::Button3Click() {
  sim->Stop();
  const StoredSettings settings{Edit7->text(), Edit5->text(), Edit6->text(), Edit9->text(), NumberOf(sim->Distribution)};
  QString error;
  if (SaveSettings(DataFolder, settings, &error)) {
    Quit();
    return;
  }
  // The program keeps running, stopped, unless the user chooses to leave without the settings.
  if (env_.askQuitWithoutSaving) {
    if (env_.askQuitWithoutSaving(error)) Quit();
    return;
  }
  if (env_.showError) {
    env_.showError(error);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationName(), error, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* quit = box->addButton(QString::fromLatin1(kQuitWithoutSaving), QMessageBox::DestructiveRole);
  box->setDefaultButton(QMessageBox::Ok);
  connect(box, &QMessageBox::buttonClicked, this, [this, quit](QAbstractButton* clicked) {
    if (clicked == quit) Quit();
  });
  box->open();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A close that does not come from Exit ends the program and saves nothing.
  sim->Stop();
  event->accept();
  Quit();
}

void TForm1::Quit() {
  if (env_.quit) {
    env_.quit();
  } else {
    QApplication::quit();
  }
}

void TForm1::SpeedButton5Click() {
  if (SaveDialog1->isVisible()) return;
  const bool wasRunning = sim->Running;
  sim->Stop();
  SaveDialog1->setDirectory(DataFolder);
  if (env_.askFile) {
    FinishShot(env_.askFile(*SaveDialog1), wasRunning);
    return;
  }
  shotResumes_ = wasRunning;
  SaveDialog1->open();  // window-modal; its answer comes to FinishShot
}

void TForm1::FinishShot(const std::optional<QString>& name, bool resume) {
  if (name) {
    QString error;
    PaintField();
    if (!SaveSnapshot(field, *name, &error)) {
      ShowError(error);
      return;  // not resumed
    }
  }
  if (resume) Button1Click();
}

void TForm1::Timer1Timer() {
  if (!sim->Running) return;
  Edit4->setText(QString::number(sim->Collisions));
  Edit3->setText(QString::number(CyclesBetween(sim->LastCycles, sim->Cycles)));
  sim->LastCycles = sim->Cycles;
  sim->ElapsedSeconds = static_cast<int32_t>((env_.monotonicMs() - startMs_) / 1000);
  Edit10->setText(ElapsedText(sim->ElapsedSeconds));
  strikeChart_->AddTick(sim->Cycles, sim->Collisions, static_cast<double>(env_.monotonicMs() - startMs_) / 1000.0);
}

void TForm1::SelectDistribution(int k) {
  if (NumberOf(sim->Distribution) == k) return;
  sim->Distribution = DistributionNumbered(k).value_or(Distribution::Uniform);
  ShowDistributionMarks();
}

void TForm1::ShowDistributionMarks() {
  PanelLabel* const boxes[] = {ch1, ch2, ch3, ch4};
  const bool focusInGroup = DistributionGroup->isAncestorOf(QApplication::focusWidget());
  for (int j = 1; j <= 4; ++j) {
    const bool ticked = NumberOf(sim->Distribution) == j;
    boxes[j - 1]->setPixmap((ticked ? ch : nch)->pixmap());
    SetAccessibleChecked(boxes[j - 1], ticked);
    // As in a radio group, the tab key enters at the ticked box only.
    boxes[j - 1]->setFocusPolicy(ticked ? Qt::TabFocus : Qt::NoFocus);
  }
  if (focusInGroup) boxes[NumberOf(sim->Distribution) - 1]->setFocus(Qt::OtherFocusReason);
  ShowPendingLooks();
  ++marksShown_;
}

void TForm1::ScheduleFrame() {
  if (!repaintTimer_->isActive()) repaintTimer_->start();
}

void TForm1::PaintField() {
  if (!paintDue_) return;
  renderer_.Paint(field, *sim);
  paintDue_ = false;
}

void TForm1::ShowFrame() {
  PaintField();
  if (countStale_) Edit1->setText(QString::number(sim->Cycles));
  if (fieldStale_) Image1->update();
  countStale_ = fieldStale_ = false;
}

namespace {

// The help site installed with the program: share/veltrane/help beside the program's bin folder.
QString InstalledSite() {
  const QString folder = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/veltrane/help");
  return QUrl::fromLocalFile(folder).toString();
}

}  // namespace

QString TForm1::ProjectSiteAddress() {
  const QString built = QStringLiteral(VELTRANE_PROJECT_SITE);
  return built.isEmpty() ? InstalledSite() : built;
}

QString TForm1::MakerSiteAddress() {
  const QString built = QStringLiteral(VELTRANE_MAKER_SITE);
  return built.isEmpty() ? InstalledSite() : built;
}

void TForm1::OpenAddress(const QString& address) {
  QUrl url(address);
  // A local folder opens at its index page rather than as a file listing.
  if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
    url = QUrl::fromLocalFile(url.toLocalFile() + QStringLiteral("/index.htm"));
  }
  const bool opened = env_.openUrl ? env_.openUrl(url) : QDesktopServices::openUrl(url);
  if (!opened) {
    const QString where = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    ShowError(QStringLiteral("The page could not be opened: no web browser or other program to open it was "
                             "found. Open it by hand: %1")
                  .arg(where));
  }
}

void TForm1::Label11Click() { OpenAddress(ProjectSiteAddress()); }
void TForm1::Label19Click() { OpenAddress(MakerSiteAddress()); }
void TForm1::SpeedButton6Click() { OpenAddress(ProjectSiteAddress() + QStringLiteral("/software.htm")); }

void TForm1::ShowError(const QString& message, bool modal) {
  if (env_.showError) {
    env_.showError(message);
    return;
  }
  if (modal) {
    QMessageBox::critical(nullptr, QApplication::applicationName(), message);
    return;
  }
  // Window-modal and answered later: no event loop runs inside a handler.
  auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// ---- Keyboard ----

void TForm1::BuildKeyboard() {
  // Tab order: the parameter boxes, the buttons, then the distribution group (entered at its tick).
  const QList<QWidget*> order = {Edit7,        Edit9,        Edit5,        Edit6,        SpeedButton1, SpeedButton2,
                                 SpeedButton5, SpeedButton6, SpeedButton3, SpeedButton4, ch1,          ch2,
                                 ch3,          ch4};
  setTabOrder(this, order.front());
  for (qsizetype k = 0; k + 1 < order.size(); ++k) setTabOrder(order[k], order[k + 1]);
  setFocus(Qt::OtherFocusReason);

  for (QLineEdit* box : ParameterBoxes()) connect(box, &QLineEdit::returnPressed, this, &TForm1::Button4Click);
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton5, SpeedButton6, SpeedButton3, SpeedButton4}) {
    b->installEventFilter(this);  // Return and Enter press the focused button
  }
  for (PanelLabel* box : {ch1, ch2, ch3, ch4}) box->installEventFilter(this);  // arrows, focus mark

  auto shortcut = [this](const QKeySequence& keys, auto handler) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    s->setAutoRepeat(false);
    connect(s, &QShortcut::activated, this, handler);
  };
  // A parameter box takes Space as a character; everywhere else it starts and stops the run.
  shortcut(QKeySequence(Qt::Key_Space), &TForm1::StartOrStop);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), &TForm1::Button4Click);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &TForm1::SpeedButton5Click);
  shortcut(QKeySequence(Qt::Key_F1), &TForm1::SpeedButton6Click);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &TForm1::Button3Click);
  const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
  for (int k = 1; k <= 4; ++k) {
    shortcut(QKeySequence(Qt::ALT | digits[k - 1]), [this, k] { SelectDistribution(k); });
  }

  // The field's menu. Its commands work by their keys too, wherever the focus is (N types an N in a
  // box, as it should); the menu opens on a right click on the field, and by the Menu key or
  // Shift+F10 anywhere in the window.
  strikeChart_ = new StrikeChartWindow(this);
  strikeChart_->SetProvenance([this] {
    std::vector<std::string> args;
    for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());
    QJsonObject provenance = tools::Provenance(args);
    provenance.insert("run", CommandLine());  // a command that repeats the run as it stands
    return provenance;
  });
  fieldMenu_ = new QMenu(this);
  fieldMenu_->setObjectName(QStringLiteral("FieldMenu"));
  fieldMenu_->setAccessibleName(QStringLiteral("Field"));
  auto command = [this](const char* text, const QKeySequence& keys, void (TForm1::*handler)(), const char* tip) {
    QAction* action = fieldMenu_->addAction(QLatin1String(text));
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    action->setToolTip(QLatin1String(tip));
    action->setStatusTip(QLatin1String(tip));
    connect(action, &QAction::triggered, this, handler);
    addAction(action);  // the key works without the menu
    return action;
  };
  command("One cycle", QKeySequence(Qt::Key_N), &TForm1::OneCycle, "Exactly one cycle while stopped");
  command("Strike chart", QKeySequence(Qt::CTRL | Qt::Key_G), &TForm1::ShowStrikeChart,
          "Strikes per second and collisions since the last Reset");
  command("Copy as command line", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &TForm1::CopyCommandLine,
          "A veltrane-batch command that repeats this run exactly");
  Image1->onContextMenu = [this](const QPoint& at) { ShowFieldMenu(at); };
  auto menuKey = [this] { ShowFieldMenu(Image1->mapToGlobal(Image1->rect().center())); };
  shortcut(QKeySequence(Qt::Key_Menu), menuKey);
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), menuKey);
}

void TForm1::ShowFieldMenu(const QPoint& globalPos) {
  fieldMenu_->actions().constFirst()->setEnabled(!sim->Running);
  fieldMenu_->popup(globalPos);  // not exec(): no event loop inside a handler
}

void TForm1::OneCycle() {
  if (sim->Running) return;
  RunCycle([] { return true; });
  // The field shows the state after this cycle (the cadence alone might not draw it).
  renderer_.DrawParticles(field, *sim);
  paintDue_ = false;
  drawnAfterOneCycle_ = sim->Cycles;
  Edit1->setText(QString::number(sim->Cycles));
  Edit4->setText(QString::number(sim->Collisions));
  countStale_ = false;
  Image1->update();
}

void TForm1::ShowStrikeChart() {
  strikeChart_->show();
  strikeChart_->raise();
  strikeChart_->activateWindow();
}

namespace {

// A word as a POSIX shell reads it back unchanged.
QString ShellWord(const QString& text) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._,+=/:@%^-]+$"));
  if (plain.match(text).hasMatch()) return text;
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

QString TForm1::CommandLine() const {
  QStringList words{QStringLiteral("veltrane-batch")};
  const char* const options[] = {"--free", "--flux", "--diameter", "--step"};
  for (int k = 0; k < 4 && k < textsInUse_.size(); ++k) words << QLatin1String(options[k]) << ShellWord(textsInUse_[k]);
  if (DecimalSeparator() != ".") words << QStringLiteral("--locale") << ShellWord(QLocale().name());
  words << QStringLiteral("--distribution") << QString::number(distributionInUse_) << QStringLiteral("--seed")
        << QString::number(seed_);
  if (drawsBeforeLayout_ > 0) words << QStringLiteral("--skip") << QString::number(drawsBeforeLayout_);
  words << QStringLiteral("--cycles") << QString::number(cyclesSinceLayout_);
  if (drawnAfterOneCycle_) words << QStringLiteral("--draw-after") << QString::number(*drawnAfterOneCycle_);
  return words.join(QLatin1Char(' '));
}

void TForm1::CopyCommandLine() { QGuiApplication::clipboard()->setText(CommandLine()); }

void TForm1::StartOrStop() {
  if (ParameterBoxes().contains(qobject_cast<QLineEdit*>(QApplication::focusWidget()))) return;
  if (sim->Running) {
    Button2Click();
  } else {
    Button1Click();
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  PanelLabel* const boxes[] = {ch1, ch2, ch3, ch4};
  int k = 0;
  for (int j = 1; j <= 4; ++j) {
    if (watched == boxes[j - 1]) k = j;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (auto* b = qobject_cast<QToolButton*>(watched); b && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      b->click();
      return true;
    }
    if (k != 0) {
      int step = 0;
      if (key == Qt::Key_Up || key == Qt::Key_Left) step = -1;
      if (key == Qt::Key_Down || key == Qt::Key_Right) step = 1;
      if (step != 0) {
        const int next = std::clamp(k + step, 1, 4);
        SelectDistribution(next);
        boxes[next - 1]->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
  }
  if (k != 0 && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    ShowCaptionFocus(k, event->type() == QEvent::FocusIn);
  }
  return QWidget::eventFilter(watched, event);
}

// The focused distribution shows its caption underlined in the focus colour.
void TForm1::ShowCaptionFocus(int k, bool focused) {
  captionFocused_[k - 1] = focused;
  ShowPendingLooks();
}

// ---- Screen readers ----

void TForm1::BuildAccessibility() {
  const std::pair<QLineEdit*, const char*> boxes[] = {
      {Edit2, "Total"}, {Edit7, "Free"},     {Edit9, "Flux"},       {Edit5, "Diameter"}, {Edit6, "Step"},
      {Edit1, "Cycles"}, {Edit3, "Speed"}, {Edit4, "Collisions"}, {Edit10, "Time (s)"}};
  for (const auto& [box, name] : boxes) box->setAccessibleName(QLatin1String(name));
  Edit2->setToolTip(QStringLiteral("Total: free and flux granules of the layout"));
  Edit1->setToolTip(QStringLiteral("Cycles: cycles since the last Reset"));
  Edit3->setToolTip(QStringLiteral("Speed: cycles in the last second"));
  Edit4->setToolTip(QStringLiteral("Collisions: strikes of flux granules on free granules since the last Reset"));
  Edit10->setToolTip(QStringLiteral("Time: seconds since Start (minutes : seconds from one minute on)"));

  const struct {
    QToolButton* button;
    const char* tip;
  } buttons[] = {
      {SpeedButton1, "Start the simulation (Space)"},
      {SpeedButton2, "Stop the simulation (Space)"},
      {SpeedButton5, "Save the field as a picture (Ctrl+S)"},
      {SpeedButton6, "Open the help page (F1)"},
      {SpeedButton3, "Lay out the granules afresh from the boxes (Ctrl+R, or Return in a box)"},
      {SpeedButton4, "Save the settings and quit (Ctrl+Q)"},
  };
  SetAccessibleRole(SpeedButton1, QAccessible::Button, [this] { SpeedButton1->click(); });
  for (const auto& b : buttons) {
    b.button->setToolTip(QLatin1String(b.tip));
    b.button->setAccessibleName(b.button->text());
    b.button->setAccessibleDescription(QLatin1String(b.tip));
  }

  SetAccessibleRole(DistributionGroup, QAccessible::Grouping);
  DistributionGroup->setAccessibleName(Label8->text());
  const struct {
    PanelLabel* box;
    PanelLabel* caption;
    int k;
  } choices[] = {{ch1, Label12, 1}, {ch2, Label14, 2}, {ch3, Label17, 3}, {ch4, Label21, 4}};
  for (const auto& c : choices) {
    SetAccessibleRole(c.box, QAccessible::RadioButton, [this, k = c.k] { SelectDistribution(k); });
    c.box->setAccessibleName(c.caption->text());
    const QString tip = QStringLiteral("Distribution of the next layout: %1 (Alt+%2; arrow keys in the group)")
                            .arg(c.caption->text())
                            .arg(c.k);
    c.box->setToolTip(tip);
    c.caption->setToolTip(tip);
  }
  for (PanelLabel* link : {Label11, Label19}) {
    SetAccessibleRole(link, QAccessible::Link, [link] {
      if (link->onClick) link->onClick();
    });
    link->setAccessibleName(link->text());
  }
  Label11->setToolTip(QStringLiteral("The project's home page"));
  Label19->setToolTip(QStringLiteral("The maker's home page"));
  SetAccessibleRole(Image1, QAccessible::Graphic);
  Image1->setAccessibleName(QStringLiteral("Simulation field"));
  SetAccessibleRole(this, QAccessible::Window);
  Image3->setAccessibleName(QStringLiteral("Panel background"));
  ch->setAccessibleName(QStringLiteral("Ticked box"));
  nch->setAccessibleName(QStringLiteral("Empty box"));
  // Each caption labels its control, so that a screen reader ties the two together.
  const std::pair<QLabel*, QWidget*> captioned[] = {
      {Label12, ch1},  {Label14, ch2}, {Label17, ch3}, {Label21, ch4},  {Label2, Edit2},  {Label20, Edit7},
      {Label7, Edit9}, {Label5, Edit5}, {Label6, Edit6}, {Label1, Edit1}, {Label3, Edit3}, {Label4, Edit4},
      {Label10, Edit10}};
  for (const auto& [caption, control] : captioned) caption->setBuddy(control);
}

void TForm1::DescribeField() {
  Image1->setAccessibleDescription(
      QStringLiteral("%1 free granules and %2 flux granules, %3 in all").arg(sim->FreeCount).arg(sim->FluxCount).arg(sim->TotalCount));
}

// ---- Fitting the screen ----

void TForm1::ApplyScale(FitScale scale) {
  scale_ = scale;
  setFixedSize(scale.Rect(QRect(QPoint(0, 0), kDesignSize)).size());
  for (const Placed& p : placed_) {
    QRect r = scale.Rect(p.design);
    if (p.widget->parentWidget() == DistributionGroup) r.translate(-scale.Rect(kDistributionGroup).topLeft());
    p.widget->setGeometry(r);
    if (p.fontPixels > 0) p.widget->setFont(CalibriFont(scale.Length(p.fontPixels), p.underline));
    if (auto* box = qobject_cast<QLineEdit*>(p.widget); box && !ParameterBoxes().contains(box)) {
      box->setStyleSheet(BoxStyle(box->property(kTextColourProperty).toUInt(),
                                  box->property(kBackgroundProperty).toUInt(), scale.Length(kBevelWidth), false));
    }
  }
  ShowPendingLooks();  // the parameter boxes' looks, with the bevel at this scale
  const QImage panel = PanelBackground();
  Image3->setPixmap(QPixmap::fromImage(
      scale.IsOne() ? panel : panel.scaled(Image3->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  Image1->update();
}

QMargins TForm1::FrameMargins() const {
  if (!isVisible()) return kFrameAllowance;
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  if (frame == client) return kFrameAllowance;  // not framed (yet): leave room for it
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

void TForm1::FitToScreen(QScreen* screen, bool centre) {
  const QRect available = screen->availableGeometry();
  const QMargins frame = FrameMargins();
  const FitScale scale = ChooseScale(available.size(), frame, kDesignSize);
  if (scale.num != scale_.num) {
    ApplyScale(scale);
    centre = true;  // a new size is placed afresh
  }
  const QSize outer = size().grownBy(frame);
  const QRect placed(isVisible() ? frameGeometry().topLeft() : pos(), outer);
  if (centre || !available.contains(placed)) move(FramePosition(available, outer));
}

void TForm1::WatchScreen(QScreen* screen) {
  if (screen == watchedScreen_ || screen == nullptr) return;
  if (watchedScreen_) disconnect(watchedScreen_, nullptr, this, nullptr);
  watchedScreen_ = screen;
  // A new resolution or a panel that moved: fit again and come back onto the screen.
  connect(screen, &QScreen::availableGeometryChanged, this, [this] { FitToScreen(watchedScreen_, false); });
  connect(screen, &QScreen::geometryChanged, this, [this] { FitToScreen(watchedScreen_, false); });
  connect(screen, &QScreen::physicalDotsPerInchChanged, this, [this] { Image1->update(); });
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (QWindow* window = windowHandle(); window && !watchedScreen_) {
    connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
      WatchScreen(screen);
      FitToScreen(screen, false);
    });
    WatchScreen(window->screen());
    // The frame is known now: fit and centre once more with it.
    QTimer::singleShot(0, this, [this] {
      if (watchedScreen_) FitToScreen(watchedScreen_, true);
    });
  }
}

}  // namespace veltrane
