// What screen readers hear of the window (every box by its caption, the distributions as a group of
// radio buttons, the links as links, the field as an image described by its counts), and the tooltips
// of the boxes, the parameter boxes' from the rules of the parameters; every tooltip that names a key
// is made from the actions' shortcuts (form_actions.cpp).

#include <QAccessible>
#include <QSlider>

#include "Unit1.h"
#include "accessibility.h"
#include "field_view.h"
#include "veltrane/number_text.h"

namespace veltrane {

void TForm1::BuildAccessibility() {
  // Each box is heard by its caption's words.
  const std::pair<QLineEdit*, QLabel*> boxes[] = {
      {Edit2, Label2}, {Edit7, Label20}, {Edit9, Label7}, {Edit5, Label5},  {Edit6, Label6},
      {Edit1, Label1}, {Edit3, Label3},  {Edit4, Label4}, {Edit10, Label10}};
  for (const auto& [box, caption] : boxes) box->setAccessibleName(caption->text());
  Edit2->setToolTip(tr("Total: free and flux granules of the layout"));
  Edit1->setToolTip(tr("Cycles: cycles since the last Reset"));
  Edit3->setToolTip(tr("Speed: cycles in the last second"));
  Edit4->setToolTip(tr("Collisions: strikes of flux granules on free granules since the last Reset"));
  Edit10->setToolTip(tr("Time: seconds since Start (minutes : seconds from one minute on)"));

  SetAccessibleRole(SpeedButton1, QAccessible::Button, [this] { SpeedButton1->click(); });
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton5, SpeedButton6, SpeedButton3, SpeedButton4}) {
    b->setAccessibleName(b->text());  // its description is its tooltip (ShowKeys)
  }

  SetAccessibleRole(DistributionGroup, QAccessible::Grouping);
  DistributionGroup->setAccessibleName(Label8->text());
  for (const DistributionChoice& d : Distributions()) {
    SetAccessibleRole(d.box, QAccessible::RadioButton, [this, choice = d.distribution] { SelectDistribution(choice); });
    d.box->setAccessibleName(d.caption->text());
  }
  SetAccessibleRole(Label11, QAccessible::Link, [this] { Label11Click(); });
  SetAccessibleRole(Label19, QAccessible::Link, [this] { Label19Click(); });
  for (PanelLabel* link : {Label11, Label19}) link->setAccessibleName(link->text());
  Label11->setToolTip(tr("The project's home page"));
  Label19->setToolTip(tr("The maker's home page"));
  SetAccessibleRole(Image1, QAccessible::Graphic);
  Image1->setAccessibleName(tr("Simulation field"));
  SetAccessibleRole(this, QAccessible::Window);
  Image3->setAccessibleName(tr("Panel background"));
  ch->setAccessibleName(tr("Ticked box"));
  nch->setAccessibleName(tr("Empty box"));
  // Each caption labels its control, so that a screen reader ties the two together.
  const std::pair<QLabel*, QWidget*> captioned[] = {
      {Label12, ch1},  {Label14, ch2}, {Label17, ch3}, {Label21, ch4},  {Label2, Edit2},  {Label20, Edit7},
      {Label7, Edit9}, {Label5, Edit5}, {Label6, Edit6}, {Label1, Edit1}, {Label3, Edit3}, {Label4, Edit4},
      {Label10, Edit10}};
  for (const auto& [caption, control] : captioned) caption->setBuddy(control);
  PaceLabel->setBuddy(PaceSlider);
  PaceSlider->setAccessibleName(PaceLabel->text());
  SetPace(Pace());  // the pace control's description
  ShowKeys();
}

// Each parameter box's tooltip is its rule (unit, range, fallback) in the user's number format.
void TForm1::SetBoxTips() {
  const std::string sep = DecimalSeparator();
  const std::pair<QLineEdit*, ParameterBox> boxes[] = {
      {Edit7, ParameterBox::Free}, {Edit9, ParameterBox::Flux}, {Edit5, ParameterBox::Diameter}, {Edit6, ParameterBox::Step}};
  for (const auto& [box, which] : boxes) {
    QString rule = QString::fromStdString(RuleText(which, sep, sim->Diameter));
    rule[0] = rule[0].toUpper();
    box->setToolTip(tr("%1 (Return: Reset)").arg(rule));
  }
}

void TForm1::DescribeField() {
  QString text = tr("%1 free granules and %2 flux granules, %3 in all").arg(sim->FreeCount).arg(sim->FluxCount).arg(sim->TotalCount);
  const FieldWindow& w = Image1->Window();
  if (w.zoom > 1.0) {
    // The part shown in world units, x from the left and y from the bottom.
    const QRectF r = w.Rect();
    const auto world = [](double picture) { return QString::number(picture / 99.9, 'f', 2); };
    text += tr("; zoomed %1 times, showing x %2 to %3 and y %4 to %5")
                .arg(QString::number(w.zoom, 'f', 1), world(r.left()), world(r.right()), world(1000 - r.bottom()), world(1000 - r.top()));
  }
  Image1->setAccessibleDescription(text);
}

}  // namespace veltrane
