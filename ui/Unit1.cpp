#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "data_folder.h"
#include "field_view.h"
#include "panel_art.h"
#include "settings_file.h"
#include "snapshot.h"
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
constexpr char kCaption[] = "Veltrane - Mirelfa 1.1";
constexpr char kNoDocumentsMessage[] = "Please run the application under Windows XP, Vista, 7, 8 or 10!";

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

struct Place {
  int left, top, width, height;
};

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

TForm1::TForm1(FormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      sim(std::make_unique<Simulation>()),
      env_(std::move(environment)) {
  clock_.start();
  if (!env_.documentsFolder) env_.documentsFolder = DocumentsFolder;
  BuildControls();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setFixedSize(kPanelWidth + FieldWidthPx, FieldHeightPx);  // client area; the frame is the system's
  setFont(QFont(QStringLiteral("Tahoma"), -1));

  Image3 = new QLabel(this);
  Image3->setObjectName(QStringLiteral("Image3"));
  Image3->setGeometry(0, 0, kPanelWidth, FieldHeightPx);
  Image3->setPixmap(QPixmap::fromImage(PanelBackground()));

  auto button = [&](const char* name, const char* text, Place p, void (TForm1::*handler)()) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(text));
    b->setGeometry(p.left, p.top, p.width, p.height);
    b->setFont(CalibriFont(kButtonPixelSize));
    b->setAutoRaise(true);  // flat until the pointer is over it
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoFillBackground(true);  // its own face, not the panel picture
    b->setStyleSheet(QStringLiteral("QToolButton { background: palette(button); color: black; border: none; }"
                                    "QToolButton:hover { border: 1px solid palette(dark); }"
                                    "QToolButton:pressed { background: palette(mid); }"));
    connect(b, &QToolButton::clicked, this, handler);
    return b;
  };
  SpeedButton1 = button("SpeedButton1", "Start", {20, 20, 80, 40}, &TForm1::Button1Click);
  SpeedButton2 = button("SpeedButton2", "Stop", {120, 20, 80, 40}, &TForm1::Button2Click);
  SpeedButton5 = button("SpeedButton5", "Shot", {20, 80, 80, 40}, &TForm1::SpeedButton5Click);
  SpeedButton6 = button("SpeedButton6", "Help", {120, 80, 80, 40}, &TForm1::SpeedButton6Click);
  SpeedButton3 = button("SpeedButton3", "Reset", {20, 140, 80, 40}, &TForm1::Button4Click);
  SpeedButton4 = button("SpeedButton4", "Exit", {120, 140, 80, 40}, &TForm1::Button3Click);

  auto label = [&](const char* name, const char* text, Place p, const Look& look) {
    auto* l = new PanelLabel(this);
    l->setObjectName(QLatin1String(name));
    l->setText(QLatin1String(text));
    l->setGeometry(p.left, p.top, p.width, p.height);
    l->setFont(CalibriFont(look.pixelSize, look.underline));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Css(look.colour)));
    return l;
  };
  Label8 = label("Label8", "Distribution", {20, 236, 82, 21}, kHeadingLook);
  Label12 = label("Label12", "Uniform space", {42, 270, 89, 18}, kCaptionLook);
  Label14 = label("Label14", "Vertical gradient - random", {42, 295, 160, 18}, kCaptionLook);
  Label17 = label("Label17", "Vertical gradient - liniar", {42, 320, 144, 18}, kCaptionLook);
  Label21 = label("Label21", "Vertical gradient - random2", {41, 345, 167, 18}, kCaptionLook);
  Label18 = label("Label18", "", {50, 345, 3, 18}, kCaptionLook);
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

  auto picture = [&](const char* name, Place p, bool ticked) {
    auto* l = new PanelLabel(this);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(p.left, p.top, p.width, p.height);
    l->setPixmap(QPixmap::fromImage(TickBox(ticked)));
    return l;
  };
  ch1 = picture("ch1", {20, 272, 15, 15}, false);
  ch2 = picture("ch2", {20, 297, 15, 15}, false);
  ch3 = picture("ch3", {20, 322, 15, 15}, false);
  ch4 = picture("ch4", {20, 347, 15, 15}, false);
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
    e->setGeometry(p.left, p.top, p.width, p.height);
    e->setFont(CalibriFont(kBoxPixelSize));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setFrame(false);
    e->setReadOnly(!input);
    e->setFocusPolicy(Qt::ClickFocus);  // reached by clicking only, never by the tab key
    const uint32_t background = input ? kInputBackground : kDisplayBackground;
    // No border, a flat raised bevel three pixels wide: lighter top and left, darker bottom and right.
    const QColor face(RgbOf(background));
    e->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border-style: solid; border-width: 3px;"
                                    " border-top-color: %3; border-left-color: %3; border-bottom-color: %4;"
                                    " border-right-color: %4; padding: 0px 1px; }")
                         .arg(Css(textColour), Css(background), face.lighter(112).name(), face.darker(112).name()));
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
  Edit8->hide();

  Image1 = new FieldView(&field, this);
  Image1->setObjectName(QStringLiteral("Image1"));

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();

  SaveDialog1 = new QFileDialog(this, QStringLiteral("Save picture"));
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setNameFilter(QStringLiteral("Bitmap (*.bmp)"));
  SaveDialog1->setDefaultSuffix(QStringLiteral("bmp"));
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, false);
  SaveDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
  SaveDialog1->setSizeGripEnabled(true);

  runTimer_ = new QTimer(this);
  runTimer_->setInterval(0);
  connect(runTimer_, &QTimer::timeout, this, &TForm1::RunSlice);
  repaintTimer_ = new QTimer(this);
  repaintTimer_->setSingleShot(true);
  repaintTimer_->setInterval(33);  // about 30 repaints a second at most
  connect(repaintTimer_, &QTimer::timeout, this, &TForm1::ShowFrame);

  sim->Hooks.Draw = [this] {
    renderer_.DrawParticles(field, *sim);
    fieldStale_ = true;
    ScheduleFrame();
  };
  // The count is shown at every point where events are handled, which comes hundreds of times a
  // second; the box shows the latest of them with the next frame, and the final one when a run ends.
  sim->Hooks.Pump = [this] {
    countStale_ = true;
    ScheduleFrame();
    pumped_ = true;
  };
  sim->Hooks.Beep = [this] {
    if (env_.beep) {
      env_.beep();
    } else {
      QApplication::beep();
    }
  };
}

std::string TForm1::DecimalSeparator() const { return QLocale().decimalPoint().toStdString(); }

void TForm1::FormCreate() {
  const std::optional<QString> folder = PrepareDataFolder(env_.documentsFolder());
  if (!folder) {
    ShowError(QString::fromLatin1(kNoDocumentsMessage));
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
  sim->Distribution = 1;
  ShowDistributionMarks();

  const LoadedSettings loaded = LoadSettings(DataFolder);
  if (loaded.free) Edit7->setText(*loaded.free);
  if (loaded.diameter) Edit5->setText(*loaded.diameter);
  if (loaded.step) Edit6->setText(*loaded.step);
  if (loaded.flux) Edit9->setText(*loaded.flux);
  if (loaded.distribution) {
    sim->Distribution = *loaded.distribution;
    ShowDistributionMarks();
  }

  sim->Running = false;
  sim->Rng.Seed(env_.seed.value_or(ClockSeed()));
  Image1->setGeometry(kPanelWidth, 0, FieldWidthPx, FieldHeightPx);
  field = NewField();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  InitializeSimulation();
  renderer_.DrawParticles(field, *sim);
  created_ = true;
}

void TForm1::InitializeSimulation() {
  const std::string separator = DecimalSeparator();
  ParameterTexts texts{Edit7->text().toStdString(), Edit9->text().toStdString(), Edit5->text().toStdString(),
                       Edit6->text().toStdString(), Edit2->text().toStdString()};
  const Parameters p = ValidateParameterTexts(texts, separator);
  Edit5->setText(QString::fromStdString(texts.Diameter));
  Edit6->setText(QString::fromStdString(texts.Step));
  Edit9->setText(QString::fromStdString(texts.Flux));
  Edit7->setText(QString::fromStdString(texts.Free));
  Edit2->setText(QString::fromStdString(texts.Total));
  sim->InitializeSimulation(p);
  Edit1->setText(QString::number(sim->Cycles));
  Edit4->setText(QString::number(sim->Collisions));
}

void TForm1::Button1Click() {
  const qint64 now = clock_.elapsed();
  if (sim->Start(static_cast<double>(now) / 86400000.0) != StartOutcome::Started) return;
  startMs_ = now;
  runTimer_->start();
}

void TForm1::RunSlice() {
  if (!sim->Running) {
    runTimer_->stop();
    ShowFrame();
    return;
  }
  // Cycles up to the count where the written loop shows it and handles events (at most ten).
  pumped_ = false;
  while (!pumped_) sim->RunCycle();
}

void TForm1::Button2Click() { sim->Stop(); }

void TForm1::Button4Click() {
  sim->Stop();
  InitializeSimulation();
  FieldRenderer::ClearField(field);
  renderer_.DrawParticles(field, *sim);
  fieldStale_ = true;
  ScheduleFrame();
}

void TForm1::Button3Click() {
  sim->Stop();
  const StoredSettings settings{Edit7->text(), Edit5->text(), Edit6->text(), Edit9->text(), sim->Distribution};
  QString error;
  if (!SaveSettings(DataFolder, settings, &error)) {
    ShowError(error);
    return;  // the program keeps running, stopped
  }
  QApplication::quit();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A close that does not come from Exit ends the program and saves nothing.
  sim->Stop();
  event->accept();
  QApplication::quit();
}

void TForm1::SpeedButton5Click() {
  const bool wasRunning = sim->Running;
  sim->Stop();
  SaveDialog1->setDirectory(DataFolder);
  std::optional<QString> name;
  if (env_.askFile) {
    name = env_.askFile(*SaveDialog1);
  } else if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty()) {
    name = SaveDialog1->selectedFiles().constFirst();
  }
  if (name) {
    QString error;
    if (!SaveSnapshot(field, *name, &error)) {
      ShowError(error);
      return;  // not resumed
    }
  }
  if (wasRunning) Button1Click();
}

void TForm1::Timer1Timer() {
  if (!sim->Running) return;
  Edit4->setText(QString::number(sim->Collisions));
  // The difference of two 32-bit counts, wrapping as they do.
  const auto speed = static_cast<int32_t>(static_cast<uint32_t>(sim->Cycles) - static_cast<uint32_t>(sim->LastCycles));
  Edit3->setText(QString::number(speed));
  sim->LastCycles = sim->Cycles;
  sim->ElapsedSeconds = static_cast<int32_t>((clock_.elapsed() - startMs_) / 1000);
  Edit10->setText(ElapsedText(sim->ElapsedSeconds));
}

void TForm1::SelectDistribution(int k) {
  if (sim->Distribution == k) return;
  sim->Distribution = k;
  ShowDistributionMarks();
}

void TForm1::ShowDistributionMarks() {
  PanelLabel* const boxes[] = {ch1, ch2, ch3, ch4};
  for (int j = 1; j <= 4; ++j) boxes[j - 1]->setPixmap((sim->Distribution == j ? ch : nch)->pixmap());
  ++marksShown_;
}

void TForm1::ScheduleFrame() {
  if (!repaintTimer_->isActive()) repaintTimer_->start();
}

void TForm1::ShowFrame() {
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
  if (env_.openUrl) {
    env_.openUrl(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

void TForm1::Label11Click() { OpenAddress(ProjectSiteAddress()); }
void TForm1::Label19Click() { OpenAddress(MakerSiteAddress()); }
void TForm1::SpeedButton6Click() { OpenAddress(ProjectSiteAddress() + QStringLiteral("/software.htm")); }

void TForm1::ShowError(const QString& message) {
  if (env_.showError) {
    env_.showError(message);
  } else {
    QMessageBox::critical(isVisible() ? this : nullptr, QApplication::applicationName(), message);
  }
}

}  // namespace veltrane
