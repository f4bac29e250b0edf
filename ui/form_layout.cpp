// The window's controls as the design lays them out: tables of {name, place, look, parent}, every number
// here the design's; the window's scale on the screen it stands on; and the looks that follow the state
// (a value waiting for Reset, Start held down, the notices of a correction).

#include <QAccessible>
#include <QGuiApplication>
#include <QFileDialog>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include <cmath>

#include "Unit1.h"
#include "accessibility.h"
#include "form_design.h"
#include "field_view.h"
#include "panel_art.h"
#include "presentation_band.h"
#include "strike_chart_window.h"

namespace veltrane {
namespace {

constexpr int kPanelWidth = 220;
constexpr QSize kDesignSize{kPanelWidth + FieldWidthPx, FieldHeightPx};
// The strike chart, docked: beside the field, as tall as it. Most screens are short rather than narrow,
// so the window grows in width and keeps its scale (at 1366 x 768 and 1920 x 1080 alike).
constexpr QRect kDockedChart{kPanelWidth + FieldWidthPx, 0, 560, FieldHeightPx};
// Room for a frame that is not known yet (before the window is first shown): 4 pixels at the sides and
// the bottom, 27 for the title bar.
constexpr QMargins kFrameAllowance{4, 27, 4, 4};
const char* const kCaption = QT_TRANSLATE_NOOP("veltrane::TForm1", "Veltrane - Mirelfa 1.1");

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

enum class Parent { Form, Group };

// The tables. Each control's member is set from its row.
struct ButtonRow {
  const char* name;
  const char* text;  // marked for translation; translated where the control is made
  Place place;
  QToolButton* TForm1::*member;
};
const ButtonRow kButtons[] = {
    {"SpeedButton1", QT_TRANSLATE_NOOP("veltrane::TForm1", "Start"), {20, 20, 80, 40}, &TForm1::SpeedButton1},
    {"SpeedButton2", QT_TRANSLATE_NOOP("veltrane::TForm1", "Stop"), {120, 20, 80, 40}, &TForm1::SpeedButton2},
    {"SpeedButton5", QT_TRANSLATE_NOOP("veltrane::TForm1", "Shot"), {20, 80, 80, 40}, &TForm1::SpeedButton5},
    {"SpeedButton6", QT_TRANSLATE_NOOP("veltrane::TForm1", "Help"), {120, 80, 80, 40}, &TForm1::SpeedButton6},
    {"SpeedButton3", QT_TRANSLATE_NOOP("veltrane::TForm1", "Reset"), {20, 140, 80, 40}, &TForm1::SpeedButton3},
    {"SpeedButton4", QT_TRANSLATE_NOOP("veltrane::TForm1", "Exit"), {120, 140, 80, 40}, &TForm1::SpeedButton4},
};

struct LabelRow {
  const char* name;
  const char* text;
  Place place;
  const Look* look;
  Parent parent;
  PanelLabel* TForm1::*member;
};
const LabelRow kLabels[] = {
    {"Label8", QT_TRANSLATE_NOOP("veltrane::TForm1", "Distribution"),
     {20, 236, 82, 21}, &kHeadingLook, Parent::Form, &TForm1::Label8},
    {"Label12", QT_TRANSLATE_NOOP("veltrane::TForm1", "Uniform space"),
     {42, 270, 89, 18}, &kCaptionLook, Parent::Group, &TForm1::Label12},
    {"Label14", QT_TRANSLATE_NOOP("veltrane::TForm1", "Vertical gradient - random"),
     {42, 295, 160, 18}, &kCaptionLook, Parent::Group, &TForm1::Label14},
    {"Label17", QT_TRANSLATE_NOOP("veltrane::TForm1", "Vertical gradient - liniar"),
     {42, 320, 144, 18}, &kCaptionLook, Parent::Group, &TForm1::Label17},
    {"Label21", QT_TRANSLATE_NOOP("veltrane::TForm1", "Vertical gradient - random2"),
     {41, 345, 167, 18}, &kCaptionLook, Parent::Group, &TForm1::Label21},
    {"Label18", "", {50, 345, 3, 18}, &kCaptionLook, Parent::Group, &TForm1::Label18},
    {"Label9", QT_TRANSLATE_NOOP("veltrane::TForm1", "Granules"),
     {20, 415, 62, 21}, &kHeadingLook, Parent::Form, &TForm1::Label9},
    {"Label2", QT_TRANSLATE_NOOP("veltrane::TForm1", "Total"),
     {20, 450, 30, 18}, &kCaptionLook, Parent::Form, &TForm1::Label2},
    {"Label20", QT_TRANSLATE_NOOP("veltrane::TForm1", "Free"),
     {20, 480, 28, 18}, &kCaptionLook, Parent::Form, &TForm1::Label20},
    {"Label7", QT_TRANSLATE_NOOP("veltrane::TForm1", "Flux"),
     {20, 510, 26, 18}, &kCaptionLook, Parent::Form, &TForm1::Label7},
    {"Label5", QT_TRANSLATE_NOOP("veltrane::TForm1", "Diameter"),
     {20, 540, 58, 18}, &kCaptionLook, Parent::Form, &TForm1::Label5},
    {"Label13", QT_TRANSLATE_NOOP("veltrane::TForm1", "Data"),
     {20, 613, 32, 21}, &kHeadingLook, Parent::Form, &TForm1::Label13},
    {"Label6", QT_TRANSLATE_NOOP("veltrane::TForm1", "Step"),
     {20, 648, 28, 18}, &kCaptionLook, Parent::Form, &TForm1::Label6},
    {"Label1", QT_TRANSLATE_NOOP("veltrane::TForm1", "Cycles"),
     {20, 678, 39, 18}, &kCaptionLook, Parent::Form, &TForm1::Label1},
    {"Label3", QT_TRANSLATE_NOOP("veltrane::TForm1", "Speed"),
     {20, 708, 39, 18}, &kCaptionLook, Parent::Form, &TForm1::Label3},
    {"Label4", QT_TRANSLATE_NOOP("veltrane::TForm1", "Collisions"),
     {20, 738, 60, 18}, &kCaptionLook, Parent::Form, &TForm1::Label4},
    {"Label10", QT_TRANSLATE_NOOP("veltrane::TForm1", "Time (s)"),
     {20, 768, 50, 18}, &kCaptionLook, Parent::Form, &TForm1::Label10},
    {"Label15", QT_TRANSLATE_NOOP("veltrane::TForm1", "Project:"),
     {20, 868, 54, 21}, &kHeadingLook, Parent::Form, &TForm1::Label15},
    {"Label11", QT_TRANSLATE_NOOP("veltrane::TForm1", "Veltrane"),
     {101, 868, 93, 21}, &kLinkLook, Parent::Form, &TForm1::Label11},
    {"Label16", QT_TRANSLATE_NOOP("veltrane::TForm1", "Coding:"),
     {20, 908, 53, 21}, &kHeadingLook, Parent::Form, &TForm1::Label16},
    {"Label19", QT_TRANSLATE_NOOP("veltrane::TForm1", "Oxvelda Com"),
     {101, 908, 99, 21}, &kLinkLook, Parent::Form, &TForm1::Label19},
};

struct PictureRow {
  const char* name;
  Place place;
  bool ticked;
  Parent parent;
  bool hidden;
  PanelLabel* TForm1::*member;
};
const PictureRow kPictures[] = {
    {"ch1", {20, 272, 15, 15}, false, Parent::Group, false, &TForm1::ch1},
    {"ch2", {20, 297, 15, 15}, false, Parent::Group, false, &TForm1::ch2},
    {"ch3", {20, 322, 15, 15}, false, Parent::Group, false, &TForm1::ch3},
    {"ch4", {20, 347, 15, 15}, false, Parent::Group, false, &TForm1::ch4},
};
// The hidden ticked and empty boxes whose pictures the four show.
const Place kTickedPlace{991, 815, 15, 15}, kEmptyPlace{991, 836, 15, 15};

struct BoxRow {
  const char* name;
  Place place;
  bool input;  // a parameter box (typed into); else a display box (read only)
  uint32_t textColour;
  QLineEdit* TForm1::*member;
};
const BoxRow kBoxes[] = {
    {"Edit2", {102, 447, 95, 24}, false, kWhite, &TForm1::Edit2},
    {"Edit7", {102, 477, 95, 24}, true, kFreeText, &TForm1::Edit7},
    {"Edit9", {102, 507, 95, 24}, true, kFluxText, &TForm1::Edit9},
    {"Edit5", {102, 537, 95, 24}, true, kWhite, &TForm1::Edit5},
    {"Edit6", {102, 649, 95, 24}, true, kWhite, &TForm1::Edit6},
    {"Edit1", {102, 679, 95, 24}, false, kWhite, &TForm1::Edit1},
    {"Edit3", {102, 709, 95, 24}, false, kWhite, &TForm1::Edit3},
    {"Edit4", {102, 739, 95, 24}, false, kWhite, &TForm1::Edit4},
    {"Edit10", {102, 769, 95, 24}, false, kWhite, &TForm1::Edit10},
    {"Edit8", {642, 637, 95, 24}, true, kWhite, &TForm1::Edit8},  // hidden; keeps the focus off the visible boxes
};


QString Css(uint32_t value) {
  const QRgb rgb = RgbOf(value);
  return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
}

constexpr char kTextColourProperty[] = "veltraneTextColour";
constexpr char kBackgroundProperty[] = "veltraneBackground";

// An edit box: no border, a flat raised bevel (lighter top and left, darker bottom and right), the
// focus mark's colour all round while it has the keyboard focus. A value waiting for Reset is shown
// in italics.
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

QFont PanelFont(int pixelSize, bool underline) {
  QFont font(QStringLiteral("Calibri"));  // Carlito, its metric twin, where Calibri is missing
  font.setPixelSize(pixelSize);
  font.setUnderline(underline);
  return font;
}

QRect DistributionGroupDesign() { return kDistributionGroup; }

// The pace control's positions, by the run loop's rule (the page's control has the same).
int TForm1::PaceSliderValue(int32_t pace) { return RunLoop::ControlOfPace(pace); }
int32_t TForm1::PaceOfSlider(int value) { return RunLoop::PaceOfControl(value); }

// ---- PanelLabel ----

void PanelLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) leftPressed_ = true;
  QLabel::mousePressEvent(event);
}

void PanelLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool over = rect().contains(event->position().toPoint());
  const bool click = event->button() == Qt::LeftButton && leftPressed_ && over;
  if (event->button() == Qt::LeftButton) leftPressed_ = false;
  if (over) emit mouseUp();
  if (click) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

// ---- The controls ----

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(tr(kCaption));
  setWindowIcon(QIcon(QPixmap::fromImage(AppIcon(256))));
  // The window itself holds the focus at start (as the hidden Edit8 did in the design), so that no box
  // has it and the first Tab goes to the Free box; a click on the field takes it back from a box.
  setFocusPolicy(Qt::ClickFocus);
  setFont(QFont(QStringLiteral("Tahoma"), -1));
  // In this order: the order the controls are made in is their order for the keyboard.
  BuildButtons();
  BuildPanelLabels();
  BuildBoxes();
  BuildPace();
  BuildFieldAndNotices();
  for (QLineEdit* input : ParameterBoxes()) connect(input, &QLineEdit::textChanged, this, &TForm1::ShowPendingLooks);
  ApplyScale(FitScale{});
  BuildTimer();
  BuildSaveDialog();
  BuildStateDialog();
}

// The panel picture and the buttons of the design, Start held down while the simulation runs.
void TForm1::BuildButtons() {
  Image3 = new QLabel(this);
  Image3->setObjectName(QStringLiteral("Image3"));
  placed_.push_back({Image3, QRect(0, 0, kPanelWidth, FieldHeightPx)});

  for (const ButtonRow& row : kButtons) {
    QToolButton* b = QLatin1String(row.name) == QLatin1String("SpeedButton1") ? new RunButton(this) : new QToolButton(this);
    b->setObjectName(QLatin1String(row.name));
    b->setText(tr(row.text));
    b->setAutoRaise(true);            // flat until the pointer is over it
    b->setFocusPolicy(Qt::TabFocus);  // the keyboard reaches it; a click never moves the focus
    b->setAutoFillBackground(true);   // its own face, not the panel picture
    b->setStyleSheet(QStringLiteral("QToolButton { background: palette(button); color: black; border: none; }"
                                    "QToolButton:hover { border: 1px solid palette(dark); }"
                                    "QToolButton:pressed { background: palette(mid); }"
                                    "QToolButton:focus { border: 2px solid %1; }")
                         .arg(Css(kFocusColour)));
    placed_.push_back({b, Rect(row.place), kButtonPixelSize});
    this->*row.member = b;
  }
  // Held down while the simulation runs: checked (and so "pressed" to screen readers) only then.
  SpeedButton1->setCheckable(true);
  SpeedButton1->setStyleSheet(SpeedButton1->styleSheet() +
                              QStringLiteral("QToolButton:checked { background: palette(mid); border: 2px inset palette(dark); }"
                                             "QToolButton:checked:focus { border: 2px inset %1; }")
                                  .arg(Css(kFocusColour)));
}

// The panel's words, its links, the distributions' group with their tick boxes and captions.
void TForm1::BuildPanelLabels() {
  DistributionGroup = new PanelGroup(this);  // transparent: the panel picture shows through
  DistributionGroup->setObjectName(QStringLiteral("DistributionGroup"));
  placed_.push_back({DistributionGroup, kDistributionGroup});
  auto parentOf = [this](Parent p) -> QWidget* { return p == Parent::Group ? static_cast<QWidget*>(DistributionGroup) : this; };

  for (const LabelRow& row : kLabels) {
    auto* l = new PanelLabel(parentOf(row.parent));
    l->setObjectName(QLatin1String(row.name));
    l->setText(row.text[0] != 0 ? tr(row.text) : QString());
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Css(row.look->colour)));
    placed_.push_back({l, Rect(row.place), row.look->pixelSize, row.look->underline});
    this->*row.member = l;
  }
  for (PanelLabel* link : {Label11, Label19}) link->setCursor(Qt::PointingHandCursor);
  connect(Label11, &PanelLabel::clicked, this, &TForm1::Label11Click);
  connect(Label19, &PanelLabel::clicked, this, &TForm1::Label19Click);

  auto picture = [&](const char* name, const Place& place, bool ticked, QWidget* parent) {
    auto* l = new PanelLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setPixmap(QPixmap::fromImage(TickBox(ticked)));
    l->setScaledContents(true);  // the picture follows the window's scale
    placed_.push_back({l, Rect(place)});
    return l;
  };
  for (const PictureRow& row : kPictures) this->*row.member = picture(row.name, row.place, row.ticked, parentOf(row.parent));
  ch = picture("ch", kTickedPlace, true, this);
  nch = picture("nch", kEmptyPlace, false, this);
  ch->hide();
  nch->hide();
  // A distribution is chosen by any button released over its box or its caption (the fourth's caption
  // has a second, empty label beside it).
  const std::pair<PanelLabel*, void (TForm1::*)()> mouseUps[] = {
      {ch1, &TForm1::ch1MouseUp}, {Label12, &TForm1::ch1MouseUp}, {ch2, &TForm1::ch2MouseUp},
      {Label14, &TForm1::ch2MouseUp}, {ch3, &TForm1::ch3MouseUp}, {Label17, &TForm1::ch3MouseUp},
      {ch4, &TForm1::ch4MouseUp}, {Label21, &TForm1::ch4MouseUp}, {Label18, &TForm1::ch4MouseUp}};
  for (const auto& [control, handler] : mouseUps) connect(control, &PanelLabel::mouseUp, this, handler);
}

// The parameter boxes and the display boxes.
void TForm1::BuildBoxes() {
  for (const BoxRow& row : kBoxes) {
    auto* e = new QLineEdit(QStringLiteral("0"), this);
    e->setObjectName(QLatin1String(row.name));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setFrame(false);
    e->setReadOnly(!row.input);
    // The parameter boxes are reached by the tab key too; the display boxes by clicking only.
    e->setFocusPolicy(row.input ? Qt::StrongFocus : Qt::ClickFocus);
    e->setProperty(kTextColourProperty, row.textColour);
    e->setProperty(kBackgroundProperty, row.input ? kInputBackground : kDisplayBackground);
    placed_.push_back({e, Rect(row.place), kBoxPixelSize});
    this->*row.member = e;
  }
  Edit8->setFocusPolicy(Qt::NoFocus);
  Edit8->hide();
}

// The pace: below the counts, where the design's panel has room.
void TForm1::BuildPace() {
  PaceLabel = new PanelLabel(this);
  PaceLabel->setObjectName(QStringLiteral("PaceLabel"));
  PaceLabel->setText(tr("Pace"));
  PaceLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Css(kCaptionLook.colour)));
  placed_.push_back({PaceLabel, QRect(20, 813, 39, 18), kCaptionLook.pixelSize});
  PaceSlider = new QSlider(Qt::Horizontal, this);
  PaceSlider->setObjectName(QStringLiteral("PaceSlider"));
  PaceSlider->setRange(0, kPaceSliderFull);
  PaceSlider->setSingleStep(5);   // about an eighth faster a step
  PaceSlider->setPageStep(50);    // about three times
  PaceSlider->setValue(kPaceSliderFull);
  PaceSlider->setFocusPolicy(Qt::StrongFocus);
  PaceSlider->setStyleSheet(QStringLiteral("QSlider { background: transparent; }"));
  placed_.push_back({PaceSlider, QRect(62, 810, 135, 24)});
  connect(PaceSlider, &QSlider::valueChanged, this, [this](int value) {
    if (PaceOfSlider(value) != Pace()) SetPace(PaceOfSlider(value));
  });
  connect(PaceSlider, &QSlider::sliderReleased, this, [this] { RememberView(); });  // the pace a drag ended at
}

// The field, and the notices over it: a box's correction, what a command did, the granule followed.
void TForm1::BuildFieldAndNotices() {
  Image1 = new FieldView(&field, this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->drawZoomed = [this](QImage& out, const FieldWindow& window) { DrawZoomedField(out, window); };
  connect(Image1, &FieldView::windowChanged, this, &TForm1::DescribeField);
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
  // What a command did (Copy, a recording saved): over the field's bottom left, for a few seconds.
  statusNotice_ = new QLabel(this);
  statusNotice_->setObjectName(QStringLiteral("StatusNotice"));
  statusNotice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  statusNotice_->setFocusPolicy(Qt::NoFocus);
  statusNotice_->setStyleSheet(notices_.front()->styleSheet());
  SetAccessibleRole(statusNotice_, QAccessible::AlertMessage);
  statusNotice_->hide();
  // The followed granule and the one a click asked about: over the field's top right.
  granuleNotice_ = new QLabel(this);
  granuleNotice_->setObjectName(QStringLiteral("GranuleNotice"));
  granuleNotice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  granuleNotice_->setFocusPolicy(Qt::NoFocus);
  granuleNotice_->setStyleSheet(notices_.front()->styleSheet());
  SetAccessibleRole(granuleNotice_, QAccessible::AlertMessage);
  granuleNotice_->hide();
  band_ = new PresentationBand(this);
  band_->setObjectName(QStringLiteral("PresentationBand"));
  band_->hide();
}

// The statistics tick, once a second.
void TForm1::BuildTimer() {
  Timer1 = new QTimer(this);
  Timer1->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % late, and Speed would read low
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();
}

// The dialog of Shot, answered after it has closed.
void TForm1::BuildSaveDialog() {
  SaveDialog1 = new QFileDialog(this, tr("Save picture"));
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  // BMP first and by default, byte for byte as always; PNG holds the same pixels.
  SaveDialog1->setNameFilters({tr("Bitmap (*.bmp)"), tr("PNG image (*.png)")});
  SaveDialog1->setDefaultSuffix(QStringLiteral("bmp"));
  connect(SaveDialog1, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    SaveDialog1->setDefaultSuffix(filter.contains(QLatin1String("*.png")) ? QStringLiteral("png") : QStringLiteral("bmp"));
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
}

// ---- Looks that follow the state ----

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
  for (const DistributionChoice& d : Distributions()) {
    const bool focused = captionFocused_[static_cast<std::size_t>(NumberOf(d.distribution) - 1)];
    const bool pending = d.distribution == runLoop_.ChosenDistribution() && d.distribution != distributionInUse_;
    restyle(d.caption, QStringLiteral("color: %1; background: transparent; text-decoration: %2; font-style: %3;")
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

// Beside each box that the layout corrected: what was typed, what is used and the rule, for a few
// seconds, over the field, taking neither the focus nor a click. Screen readers find the same text in
// the notice and in the box's description.
void TForm1::ShowCorrections(const std::vector<Correction>& corrections) {
  const QList<QLineEdit*> boxes = ParameterBoxes();
  for (int k = 0; k < 4; ++k) {
    notices_[static_cast<std::size_t>(k)]->hide();
    boxes[k]->setAccessibleDescription(QString());
  }
  for (const Correction& c : corrections) {
    const int k = static_cast<int>(c.box);
    QLabel* notice = notices_[static_cast<std::size_t>(k)];
    // The rule's words are the engine's (one table for every front end); the window words the notice.
    const QString text = tr("%1: %2 \u2192 %3")
                             .arg(QString::fromStdString(c.rule), QString::fromStdString(c.typed), QString::fromStdString(c.used));
    notice->setText(text);
    notice->setAccessibleName(text);
    notice->setFont(PanelFont(boxes[k]->font().pixelSize()));  // the box's size (larger in a presentation)
    notice->adjustSize();
    const QRect box = boxes[k]->geometry();
    notice->move(Image1->geometry().left() + scale_.Length(6), box.top() + (box.height() - notice->height()) / 2);
    notice->show();
    notice->raise();
    boxes[k]->setAccessibleDescription(text);
    QAccessibleEvent shown(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent described(boxes[k], QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    QTimer::singleShot(env_.noticeMs > 0 ? env_.noticeMs : kNoticeMs, notice, [this, notice, k, text] {
      if (notice->text() != text) return;  // a later Reset has said something else
      notice->hide();
      ParameterBoxes()[k]->setAccessibleDescription(QString());
    });
  }
}

void TForm1::ShowStatus(const QString& text, const QString& name) {
  const QString whole = name.isEmpty() ? text : text.arg(name);
  statusNotice_->setFont(PanelFont(Edit7->font().pixelSize()));
  statusNotice_->setAccessibleName(whole);
  statusNotice_->setToolTip(whole);
  // Where it is wider than the field, the name is shortened in its middle; the sentence stays whole,
  // on more lines where even that does not fit. Screen readers get the whole text.
  const QRect area = Image1->geometry();
  const int room = area.width() - scale_.Length(12) - 16;
  const QFontMetrics metrics = statusNotice_->fontMetrics();
  QString shown = whole;
  if (!name.isEmpty() && metrics.horizontalAdvance(whole) > room) {
    const int rest = metrics.horizontalAdvance(text.arg(QString()));
    shown = text.arg(metrics.elidedText(name, Qt::ElideMiddle, std::max(room - rest, metrics.horizontalAdvance(QStringLiteral("\u2026")) * 6)));
  }
  const bool wraps = metrics.horizontalAdvance(shown) > room;
  statusNotice_->setWordWrap(wraps);
  statusNotice_->setText(shown);
  if (wraps) {
    statusNotice_->setFixedWidth(room);
    statusNotice_->setFixedHeight(statusNotice_->heightForWidth(room));
  } else {
    statusNotice_->setMinimumSize(0, 0);
    statusNotice_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    statusNotice_->adjustSize();
  }
  statusNotice_->move(area.left() + scale_.Length(6), area.bottom() - statusNotice_->height() - scale_.Length(6));
  statusNotice_->show();
  statusNotice_->raise();
  QAccessibleEvent shownEvent(statusNotice_, QAccessible::Alert);
  QAccessible::updateAccessibility(&shownEvent);
  QTimer::singleShot(env_.noticeMs > 0 ? env_.noticeMs : kNoticeMs, statusNotice_, [this, whole] {
    if (statusNotice_->accessibleName() == whole) statusNotice_->hide();  // unless something newer is said
  });
}

void TForm1::ShowTitle() {
  const int32_t pace = runLoop_.Pace();
  setWindowTitle(pace == 0 ? tr(kCaption) : tr("%1 - %2").arg(tr(kCaption), PaceText(pace)));
}

// ---- The screen ----

QSize TForm1::DesignSize() const {
  const bool docked = strikeChart_ && strikeChart_->Docked() && !strikeChart_->isHidden();
  return docked ? QSize(kDockedChart.right() + 1, kDesignSize.height()) : kDesignSize;
}

void TForm1::PlaceChart() {
  if (presenting_) {
    LayOutPresentation();
    return;
  }
  ApplyScale(scale_);
  if (QScreen* screen = watchedScreen_ ? watchedScreen_ : QGuiApplication::primaryScreen()) FitToScreen(screen, false);
}

void TForm1::ApplyScale(FitScale scale) {
  scale_ = scale;
  setFixedSize(scale.Rect(QRect(QPoint(0, 0), DesignSize())).size());
  if (strikeChart_ && strikeChart_->Docked()) strikeChart_->setGeometry(scale.Rect(kDockedChart));
  for (const Placed& p : placed_) {
    QRect r = scale.Rect(p.design);
    if (p.widget->parentWidget() == DistributionGroup) r.translate(-scale.Rect(kDistributionGroup).topLeft());
    p.widget->setGeometry(r);
    if (p.fontPixels > 0) p.widget->setFont(PanelFont(scale.Length(p.fontPixels), p.underline));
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

QMargins TForm1::FrameMargins() {
  // The frame as last seen: just out of a full screen the window has none yet, and gets it back later.
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  if (isVisible() && !presenting_ && frame != client) {
    knownFrame_ = QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
  }
  return knownFrame_.value_or(kFrameAllowance);  // never framed yet: room for a frame
}

void TForm1::FitToScreen(QScreen* screen, bool centre) {
  if (presenting_) {  // full screen: laid out for the screen as it is now
    LayOutPresentation();
    return;
  }
  const QRect available = screen->availableGeometry();
  const QMargins frame = FrameMargins();
  const FitScale scale = ChooseScale(available.size(), frame, DesignSize());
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
