#pragma once
// The main window Form1 of class TForm1: the control panel on the left, the simulation field on the
// right, and the handlers of every command. The class spans files named for their jobs:
//   Unit1.cpp               the design's handlers (FormCreate, Button1Click, ..., Timer1Timer)
//   form_layout.cpp         the controls as a table of {name, place, look, parent}; scale, screen, looks
//   form_actions.cpp        one action per command, shared by its button, its key and the field's menu
//   form_keyboard.cpp       the tab order, Return on buttons and boxes, arrows in the distributions
//   form_accessibility.cpp  what screen readers hear, and every control's tooltip
//   form_run.cpp            the window's side of the run: slices (run_loop.h) and frames
//   form_presentation.cpp   F11: full screen for a room, the panel in two columns, the caption
//   form_follow.cpp         a granule followed or asked about, and the run stopped at the next strike
//   form_pages.cpp          the web pages the links and Help open
//
// The simulation runs on the window's thread. Start arms a zero-interval timer; each of its ticks runs
// a slice of cycles up to a count that ends in 1 (where the count is shown), then returns to Qt's event
// loop, which handles clicks, the statistics timer and repaints before the next tick. Stop, Reset,
// Shot and Exit clear Running, so the run ends at such a point, and no event loop is ever nested
// inside another but for the modal dialogs.

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "render/field_render.h"
#include "render/field_words.h"
#include "render/follow.h"
#include "render/teaching_view.h"
#include "render/zoom_view.h"
#include "run_loop.h"
#include "save_names.h"
#include "screen_fit.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QKeyEvent;
class QMenu;
class QScreen;
class QSlider;
class QTimer;
class QUrl;

namespace veltrane {

// What the data folder remembers of the view from the last start ("veltrane-view.txt"): the teaching
// view or the plain field on the first line, then "pace N" (0: full speed) and "marks large".
struct ViewMemory {
  bool teaching = false;
  std::optional<int32_t> pace;
  MarkSize marks = MarkSize::Normal;
};
ViewMemory ParseViewMemory(const QByteArray& text);
QByteArray ViewMemoryText(const ViewMemory& memory);
ViewMemory RememberedView(const QString& folder);

class FieldView;
class MovieEncoder;
class PresentationBand;
class StrikeChartWindow;

// A label or picture that reports the release of any mouse button over it, and left-button clicks.
class PanelLabel : public QLabel {
  Q_OBJECT  // a class name of its own, by which screen readers are told what it is

 public:
  explicit PanelLabel(QWidget* parent) : QLabel(parent) {}

 signals:
  void mouseUp();  // any button released over the control
  void clicked();  // left button pressed and released over the control

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool leftPressed_ = false;
};

// A group of controls that screen readers hear as one (the distribution choice).
class PanelGroup : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
};

// The Start button: held down while the simulation runs, and so described to screen readers (as a
// button that is pressed, rather than as the check box Qt would make of a checkable button).
class RunButton : public QToolButton {
  Q_OBJECT

 public:
  using QToolButton::QToolButton;
};

// What the window needs from the outside world; tests replace parts of it.
struct FormEnvironment {
  std::function<std::optional<QString>()> documentsFolder;     // default: the platform's Documents folder
  std::function<std::optional<QString>(QFileDialog&)> askFile;  // default: SaveDialog1, modal
  std::function<void(const QString&)> showError;              // default: an error box
  // Exit could not save: shows why and answers whether to quit without saving. Default: an error box
  // with "OK" (keep running) and "Quit without saving"; where only showError is given, it is shown and
  // the program keeps running.
  std::function<bool(const QString&)> askQuitWithoutSaving;
  std::function<void()> beep;                                  // default: the system's beep
  std::function<bool(const QUrl&)> openUrl;                    // default: the desktop's browser; false: failed
  std::function<void()> quit;                                  // default: QApplication::quit
  std::function<qint64()> monotonicMs;                         // default: a monotonic clock, in ms
  std::optional<uint64_t> seed;                                // default: from the clock
  int32_t threads = 0;                                         // threads a cycle uses; 0: auto
  int noticeMs = 0;  // how long a correction's notice stays; 0: eight seconds
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(FormEnvironment environment = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // False when the data folder could not be prepared: the error was shown and the program must end.
  bool Created() const { return created_; }

  // --- Controls, named as in the layout table ---
  QLabel* Image3;
  PanelGroup* DistributionGroup;  // holds the four tick boxes and their captions: one radio group
  QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6;
  PanelLabel *Label8, *Label12, *Label14, *Label17, *Label21, *Label18, *Label9, *Label2, *Label20, *Label7,
      *Label5, *Label13, *Label6, *Label1, *Label3, *Label4, *Label10, *Label15, *Label11, *Label16, *Label19;
  PanelLabel *ch1, *ch2, *ch3, *ch4;
  QLabel *ch, *nch;  // hidden: the ticked and the empty box
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10;
  FieldView* Image1;
  // Not in the design: the pace, any from 1 to 1,000 cycles a second on a logarithmic scale, full speed
  // at the right end.
  PanelLabel* PaceLabel;
  QSlider* PaceSlider;
  static int PaceSliderValue(int32_t pace);  // 0 … kPaceSliderFull
  static int32_t PaceOfSlider(int value);
  static constexpr int kPaceSliderFull = RunLoop::kPaceControlFull;
  QTimer* Timer1;
  QFileDialog* SaveDialog1;

  // --- State ---
  std::unique_ptr<Simulation> sim;
  QImage field;  // the field picture that Image1 shows
  QString DataFolder;

  // --- Handlers ---
 public slots:
  void FormCreate();
  void Button1Click();       // Start
  void Button2Click();       // Stop
  void Button3Click();       // Exit
  void Button4Click();       // Reset
  void SpeedButton5Click();  // Shot
  void SpeedButton6Click();  // Help
  void Label11Click();       // the project's home page
  void Label19Click();       // the maker's home page
  void ch1MouseUp() { SelectDistribution(Distribution::Uniform); }
  void ch2MouseUp() { SelectDistribution(Distribution::GradientRandom); }
  void ch3MouseUp() { SelectDistribution(Distribution::GradientLinear); }
  void ch4MouseUp() { SelectDistribution(Distribution::GradientRandom2); }
  void Timer1Timer();

 public:
  void SelectDistribution(veltrane::Distribution d);
  void ShowDistributionMarks();
  void InitializeSimulation();

  // How many times the tick-box pictures have been set (each ShowDistributionMarks sets all four).
  int MarksShown() const { return marksShown_; }

  // The scale at which the window shows its design (1:1 where the screen holds it).
  FitScale Scale() const { return scale_; }
  // Sizes the window for the screen's available area and places it there: centred, or with its title
  // bar on screen where it is too large to centre.
  void FitToScreen(QScreen* screen, bool centre);
  // Shows the design at the given scale; FitToScreen chooses it from the screen.
  void ApplyScale(FitScale scale);
  // The parameter boxes in the order they are filled and tabbed through: Free, Flux, Diameter, Step.
  QList<QLineEdit*> ParameterBoxes() const { return {Edit7, Edit9, Edit5, Edit6}; }
  // The four distributions: tick box and caption, in their numbers' order.
  struct DistributionChoice {
    PanelLabel* box;
    PanelLabel* caption;
    veltrane::Distribution distribution;
  };
  std::array<DistributionChoice, 4> Distributions() const {
    return {{{ch1, Label12, Distribution::Uniform},
             {ch2, Label14, Distribution::GradientRandom},
             {ch3, Label17, Distribution::GradientLinear},
             {ch4, Label21, Distribution::GradientRandom2}}};
  }
  // Space: Start while stopped, Stop while running.
  void StartOrStop();

  // The field's context menu (right click, the Menu key, Shift+F10), and its commands.
  QMenu* FieldMenu() const { return fieldMenu_; }
  void ShowFieldMenu(const QPoint& globalPos);
  void OneCycle();            // N: exactly one cycle while stopped, then the field and counts shown
  void ShowStrikeChart();     // Ctrl+G: docked beside the field the first time, then as it was left
  void CopyCommandLine();     // Ctrl+Shift+C: a veltrane-batch command that repeats the run as it stands
  QString CommandLine() const;
  void CopyWebLink();         // Ctrl+Shift+L: the same run as the address of the page for browsers
  QString WebLinkOfRun() const;
  QStringList ExactTextsInUse() const;
  // The page for browsers installed beside the program (share/veltrane/web/veltrane.html), as a file
  // address; where there is none, its name alone.
  static QString WebPage();
  // The batch tool as a command line names it: "veltrane-batch" where PATH finds it, else its full path
  // beside this program (a build tree), where it is there.
  static QString BatchProgram();
  // "Full speed", "1,000 cycles a second", …, "1 cycle a second": the run loop's words for the pace
  // (RunLoop::PaceText), translatable.
  static QString PaceText(int32_t pace);
  // The pace: 0 (full speed) or cycles a second (RunLoop::kPaces); [ slower, ] faster, \ full speed.
  // The title bar shows it.
  void SetPace(int32_t cyclesPerSecond);
  int32_t Pace() const { return runLoop_.Pace(); }
  // The distribution the next Reset lays out (the ticked box).
  Distribution ChosenDistribution() const { return runLoop_.ChosenDistribution(); }
  // The count at the last statistics tick.
  int32_t LastCycles() const { return runLoop_.LastCycles(); }
  // Record / Stop recording: a movie of the field as the window shows it.
  void ToggleRecording();
  bool Recording() const;
  // V: the teaching view (struck granules in colour, with a legend) or the plain field; remembered in
  // the data folder ("veltrane-view.txt"), apart from the settings file. Shot stays the plain field.
  void ToggleTeachingView();
  bool TeachingView() const { return teaching_; }
  // M: the strikes' marks large, for a big room (normal again with M); remembered with the view.
  void ToggleLargeMarks();
  MarkSize Marks() const { return markSize_; }
  // Zoom: + and - (and the wheel) about the pointer where it is over the field, else about the middle,
  // up to 20 times; 0 the whole field; the arrow keys pan a zoomed field, as does dragging it. G shows
  // the grid's cells as faint lines while zoomed.
  void ZoomIn();
  void ZoomOut();
  void WholeField();
  void ToggleCells();
  bool CellsShown() const { return cells_; }
  // F11 and the field's menu: full screen for a room, the panel's text at least 18 pixels high, the
  // counts, the recent rate, the pace and a recording's mark over the field; F11 or Esc leaves.
  void TogglePresentation();
  bool Presenting() const { return presenting_; }
  // H in a presentation: the panel hidden, so that the field takes the screen's height and the counts
  // and the legend a band beside it; H again shows it.
  void TogglePanel();
  bool PanelHidden() const { return panelHidden_; }
  PresentationBand* Band() const { return band_; }
  // The field as the window shows it, in its picture's pixels: the teaching view or the plain field,
  // with a followed granule's trail. Shot saves the plain field alone.
  const QImage& ShownPicture() const { return teaching_ ? view_ : Following() ? trailView_ : field; }
  // Following a granule (a click on a flux granule, F and its number): its trail over the last
  // Trail::kCycles cycles, its number, heading and strikes beside the field; Shift+F stops. A click on
  // a free granule tells its number, where it is and whether it is struck.
  void FollowGranule(int32_t slot);
  void AskGranuleToFollow();  // F: a box for the granule's number
  void StopFollowing();
  bool Following() const { return trail_.Following(); }
  const Trail& FollowedTrail() const { return trail_; }
  void ClickField(QPointF picturePoint, double reach);
  int32_t Inspected() const { return inspected_; }
  QStringList GranuleLines() const;  // what is shown of the followed and the asked-about granule
  QLabel* GranuleNotice() const { return granuleNotice_; }
  // S: runs at the pace until the next strike, then stops after that cycle with the strike ringed and
  // its two granules named in the status; S again before it comes runs on without stopping.
  void StopAtNextStrike();
  std::optional<Strike> ShownStrike() const { return shownStrike_; }
  // The notice over the field that says what a command did ("Copied: …"); hidden when there is none.
  QLabel* StatusNotice() const { return statusNotice_; }
  StrikeChartWindow* StrikeChart() const { return strikeChart_; }
  // The notice beside a parameter box (free, flux, diameter, step) after a Reset corrected it; hidden
  // when there is none.
  QLabel* Notice(int box) const { return notices_[static_cast<std::size_t>(box)]; }
  // Whether a slice of cycles is due: true from Start until the first slice that finds the run stopped.
  bool SliceDue() const;

  // The web addresses of the links; built in, or the help site installed with the program.
  static QString ProjectSiteAddress();
  static QString MakerSiteAddress();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // A control with its place in the design; the window shows it at Scale().
  struct Placed {
    QWidget* widget;
    QRect design;        // in the window's design coordinates
    int fontPixels = 0;  // 0: no font of its own
    bool underline = false;
  };
  // The commands, one action each (form_actions.cpp).
  enum class Command {
    Start, Stop, Shot, Help, Reset, Exit, StartOrStop, OneCycle, StrikeChart, CopyCommand,
    Slower, Faster, FullSpeed, Record, TeachingView, CopyLink, ZoomIn, ZoomOut, WholeField, Cells, Presentation,
    HidePanel, LargeMarks, Follow, StopFollowing, NextStrike, Distribution1, Distribution2, Distribution3,
    Distribution4, FieldMenu, SaveState, OpenState, Count
  };
  // A key a tooltip names: the `which`-th shortcut of a command's action.
  struct Key {
    Command command;
    int which = 0;
  };
  // A tooltip that names keys: its text (%1, %2, … for the keys, in order) and the keys.
  struct KeyedTip {
    QAction* action;
    const char* text;
    std::vector<Key> keys;
    QToolButton* button;  // shows the action's tooltip too; nullptr: none
  };

  // form_layout.cpp
  void BuildControls();
  // The stages of BuildControls.
  void BuildButtons();
  void BuildPanelLabels();
  void BuildBoxes();
  void BuildPace();
  void BuildFieldAndNotices();
  void BuildTimer();
  void BuildSaveDialog();
  QSize DesignSize() const;  // the design's, and the docked chart's beside it while shown
  void PlaceChart();         // after the chart was docked, floated, shown or closed
  QMargins FrameMargins();  // the window's frame, as last seen
  void WatchScreen(QScreen* screen);
  void ShowPendingLooks();
  void ShowRunLook();
  void ShowCorrections(const std::vector<Correction>& corrections);
  // In the status notice, for a few seconds. A `name` (a file's, a command) goes where the text says
  // %1, shortened in its middle where the notice would be wider than the field: the sentence stays
  // whole.
  void ShowStatus(const QString& text, const QString& name = {});
  void ShowTitle();                      // the caption, and the pace where it is not full speed
  // form_actions.cpp
  void BuildActions();
  QAction* Action(Command c) const { return actions_[static_cast<std::size_t>(c)]; }
  // A command's key as the menus show it ("Ctrl+G"); empty where it has no such key.
  QString KeyText(Key key) const;
  QString WithKeys(const char* text, const std::vector<Key>& keys) const;  // tr(text) with the keys for %1, %2, …
  // Every tooltip that names a key, from the actions' shortcuts as they stand; again whenever an
  // action's shortcuts change.
  void ShowKeys();
  void KeysMayHaveChanged();
  void ShowPaceTip();
  void OpenFieldMenu();  // the Menu key, Shift+F10: the field's menu at the field's middle
  void PaceSlower();
  void PaceFaster();
  void PaceFull();
  // form_keyboard.cpp
  void BuildKeyboard();
  void ShowCaptionFocus(int k, bool focused);
  // form_accessibility.cpp
  void BuildAccessibility();
  void SetBoxTips();
  void DescribeField();
  // form_run.cpp
  void RunSlice();
  void TakeSample();  // the strike chart's point, every K cycles of the run
  void SampleEvery(qint64 every);  // the chart's K: the run loop samples every K cycles
  void RecordDrawing();
  void ScheduleFrame();
  void ShowFrame();
  void PaintField();  // the picture painted from the pixels recorded last, where that is still due
  void ShowCountsAtStop();  // Cycles and Collisions as they stand, so that the two agree
  // form_record.cpp
  void StartRecording(const QString& file);
  void RecordFrame();  // after a frame is shown: a movie whose encoder has ended is finished, saying why
  void RecordByCycles();  // at a drawing: the field as shown goes to the movie when its cycles are due
  QImage CaptionedFrame() const;  // the field as shown, with the caption of the count and the parameters
  void FinishRecording();
  // How a file the window saves was made: the program, and the command that repeats the run.
  QJsonObject RunProvenance() const;
  // form_pages.cpp
  void OpenAddress(const QString& address);
  // Unit1.cpp
  void Quit();
  void FinishShot(const std::optional<QString>& name, bool resume);
  // Save state… and Open state… (form_state.cpp): the run as it stands into a state file, and a state
  // file's run in place of this one (a file refused changes nothing).
  void SaveStateClick();
  void OpenStateClick();
  void FinishSaveState(const std::optional<QString>& name, bool resume);
  void FinishOpenState(const std::optional<QString>& name);
  void BuildStateDialog();
  void ShowError(const QString& message, bool modal = false);
  std::string DecimalSeparator() const;
  std::string GroupSeparator() const;

  FormEnvironment env_;
  bool created_ = false;
  FieldRenderer renderer_;
  StrikeMarks marks_;    // the strikes as the teaching view has seen them
  QImage view_;          // the teaching view of the field
  bool teaching_ = false;
  bool cells_ = false;
  MarkSize markSize_ = MarkSize::Normal;
  Trail trail_;          // the followed granule's path
  QImage trailView_;     // the field with the trail
  int32_t inspected_ = 0;  // the granule a click asked about; 0: none
  QLabel* granuleNotice_ = nullptr;
  std::optional<Strike> shownStrike_;  // the strike the run stopped at, ringed until the run goes on
  bool panelHidden_ = false;
  QList<QWidget*> panelShown_;  // the panel's controls that were shown when the panel was hidden
  PresentationBand* band_ = nullptr;
  bool legendInBand_ = false;  // the presentation's legend in its band, not over the field
  void ZoomAboutPointer(double factor);
  bool presenting_ = false;
  QPoint normalPlace_;  // where the window stood before the presentation
  std::optional<QMargins> knownFrame_;
  // form_presentation.cpp
  void LayOutPresentation();
  void ShowCaption();  // the presentation's caption, as the run stands
  void ShowGranule();  // the followed and the asked-about granule, beside the field
  void ShowPanel(bool shown);
  QRect PresentationScreen() const;
  CaptionWords CaptionNow() const;  // the presentation's counts in words, numbers in the user's locale
  QStringList BandCaption() const;  // the counts as the band says them, a line each
  // The words beside the field (render/field_words.h) in the window's texts, as tr() gives them.
  FieldWordsTexts WordsTexts() const;
  bool LeavesPresentation(QKeyEvent* event);
  void DrawZoomedField(QImage& out, const FieldWindow& window);
  void ShowTeachingView(bool on, bool remember);
  void RefreshView(bool newLayout);  // after the field was drawn outside a run's drawings
  void ComposeShown();  // the trail and the teaching view over the field as painted
  void ShowFieldLook();  // what the field's widget shows, and how it draws it for the screen
  void ShowNewField();  // after a layout or an opened state: nothing followed or struck shown, the field drawn afresh
  void DrawWholeField(QImage& out);
  void RememberView();
  void StrikeStopped();  // after the cycle that struck, with the run stopped there
  QElapsedTimer clock_;  // monotonic: the elapsed time never jumps with the wall clock
  RunLoop runLoop_;
  QTimer* runTimer_;      // drives the run: one slice of cycles per tick
  QTimer* repaintTimer_;  // at most one frame (count and field) per 33 ms
  bool countStale_ = false;
  bool fieldStale_ = false;
  bool paintDue_ = false;  // pixels recorded since the picture was last painted
  int marksShown_ = 0;
  FitScale scale_;
  std::vector<Placed> placed_;
  QScreen* watchedScreen_ = nullptr;
  bool shotResumes_ = false;  // the run Shot paused, to resume when its dialog closes
  QFileDialog* stateDialog_ = nullptr;  // Save state… and Open state…
  bool stateResumes_ = false;           // the run Save state paused
  // The state file the run was opened from (empty: laid out), and its cycles since the layout then.
  QString stateFile_;
  int64_t openedAt_ = 0;
  // What the last layout used: the parameter boxes' texts and the distribution. A box or tick that
  // differs waits for Reset and looks it.
  QStringList textsInUse_;
  veltrane::Distribution distributionInUse_ = Distribution::Uniform;
  bool captionFocused_[4] = {false, false, false, false};
  std::vector<QLabel*> notices_;  // one per parameter box: what a Reset corrected there
  QLabel* statusNotice_ = nullptr;
  QActionGroup* paceGroup_ = nullptr;
  std::unique_ptr<MovieEncoder> recording_;
  int64_t recordEvery_ = 30;   // a frame every this many cycles of the run
  int32_t recordedAt_ = 0;     // the count at the last frame
  SaveFolders saveFolders_;    // the folder last chosen for each kind of file the window's dialogs save
  std::array<QAction*, static_cast<std::size_t>(Command::Count)> actions_{};
  std::vector<KeyedTip> keyedTips_;
  std::vector<QList<QKeySequence>> keysShown_;  // each action's shortcuts when its tooltips were last made
  QMenu* fieldMenu_ = nullptr;
  StrikeChartWindow* strikeChart_ = nullptr;
  bool chartPlaced_ = false;  // docked or floated since the start
  // What repeats the run beside the run loop's counts: the seed and the generator's draws before the
  // last layout.
  uint64_t seed_ = 0;
  uint64_t drawsBeforeLayout_ = 0;
};

}  // namespace veltrane
