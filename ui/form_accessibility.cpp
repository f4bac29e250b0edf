// What screen readers hear of the window (every box by its caption, the distributions as a group of
// radio buttons, the links as links, the field as an image described by its counts), and the tooltips
// of the boxes and the distributions; the buttons' come from their actions (form_actions.cpp), the
// parameter boxes' from the rules of the parameters.

#include <QAccessible>
#include <QSlider>

#include "Unit1.h"
#include "accessibility.h"
#include "field_view.h"
#include "veltrane/number_text.h"

namespace veltrane {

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

  SetAccessibleRole(SpeedButton1, QAccessible::Button, [this] { SpeedButton1->click(); });
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton5, SpeedButton6, SpeedButton3, SpeedButton4}) {
    b->setAccessibleName(b->text());
    b->setAccessibleDescription(b->toolTip());
  }

  SetAccessibleRole(DistributionGroup, QAccessible::Grouping);
  DistributionGroup->setAccessibleName(Label8->text());
  for (const DistributionChoice& d : Distributions()) {
    SetAccessibleRole(d.box, QAccessible::RadioButton, [this, k = d.k] { SelectDistribution(k); });
    d.box->setAccessibleName(d.caption->text());
    const QString tip = QStringLiteral("Distribution of the next layout: %1 (Alt+%2; arrow keys in the group)")
                            .arg(d.caption->text())
                            .arg(d.k);
    d.box->setToolTip(tip);
    d.caption->setToolTip(tip);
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
  // The field's menu is found by its tooltip: how to open it, and the keys of its commands.
  Image1->setToolTip(QStringLiteral(
      "<p>The field. A click on a flux granule follows it, on a free one tells where it is. Its menu opens by right "
      "click, the Menu key or Shift+F10:<br>One cycle (N)<br>Stop at the next strike (S)<br>Pace ([ slower, "
      "] faster, \\ full speed; Ctrl+Down and Ctrl+Up too)<br>Teaching view: the strikes in colour (V); large marks (M)"
      "<br>Follow a granule by its number (F; Shift+F stops)<br>Zoom (+ and - "
      "or the wheel about the pointer, 0 the whole field; drag or the arrow keys to pan; G the grid's cells)<br>"
      "Presentation, full screen (F11; Esc leaves; H hides the panel)<br>Record a movie<br>Strike chart (Ctrl+G)<br>"
      "Copy as command line (Ctrl+Shift+C)</p>"));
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
  PaceLabel->setBuddy(PaceSlider);
  PaceSlider->setAccessibleName(QStringLiteral("Pace"));
  SetPace(Pace());  // the pace control's description and tooltip
}

// Each parameter box's tooltip is its rule (unit, range, fallback) in the user's number format.
void TForm1::SetBoxTips() {
  const std::string sep = DecimalSeparator();
  const std::pair<QLineEdit*, ParameterBox> boxes[] = {
      {Edit7, ParameterBox::Free}, {Edit9, ParameterBox::Flux}, {Edit5, ParameterBox::Diameter}, {Edit6, ParameterBox::Step}};
  for (const auto& [box, which] : boxes) {
    QString rule = QString::fromStdString(RuleText(which, sep, sim->Diameter));
    rule[0] = rule[0].toUpper();
    box->setToolTip(rule + QStringLiteral(" (Return: Reset)"));
  }
}

void TForm1::DescribeField() {
  QString text = QStringLiteral("%1 free granules and %2 flux granules, %3 in all").arg(sim->FreeCount).arg(sim->FluxCount).arg(sim->TotalCount);
  const FieldWindow& w = Image1->Window();
  if (w.zoom > 1.0) {
    // The part shown in world units, x from the left and y from the bottom.
    const QRectF r = w.Rect();
    const auto world = [](double picture) { return QString::number(picture / 99.9, 'f', 2); };
    text += QStringLiteral("; zoomed %1 times, showing x %2 to %3 and y %4 to %5")
                .arg(QString::number(w.zoom, 'f', 1), world(r.left()), world(r.right()), world(1000 - r.bottom()), world(1000 - r.top()));
  }
  Image1->setAccessibleDescription(text);
}

}  // namespace veltrane
