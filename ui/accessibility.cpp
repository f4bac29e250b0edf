/*
 * Gives plain widgets a role, a checked or pressed state and a press action that screen readers
 * can use. Role and states are kept as dynamic properties on the widget, the actions in one shared
 * map; Factory makes a PanelAccessible for a widget with a role, and that object looks both up
 * afresh at each query. The setters write the property first and then announce the change.
 */
#include "accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QVariant>

#include <map>

namespace veltrane {
namespace {

constexpr char kRole[] = "veltraneAccessibleRole";
constexpr char kChecked[] = "veltraneAccessibleChecked";
constexpr char kPressed[] = "veltraneAccessiblePressed";

// The press actions, by widget; an entry goes with its widget.
std::map<const QObject*, std::function<void()>>& Presses() {
  // The keys are only compared, not dereferenced, so a widget being destroyed can still be looked
  // up.
  static std::map<const QObject*, std::function<void()>> presses;
  return presses;
}

class PanelAccessible : public QAccessibleWidget {
 public:
  PanelAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (role() == QAccessible::RadioButton) {
      s.checkable = true;
      // Only radio buttons report it; on other roles the property has no effect here.
      s.checked = AccessibleChecked(widget());
    }
    if (role() == QAccessible::Link) s.linked = true;
    if (widget()->property(kPressed).toBool()) s.pressed = true;
    return s;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (Presses().count(object())) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& name) override {
    const auto it = Presses().find(object());
    // Other actions, and a press with none registered, go to Qt's own handling.
    if (name == pressAction() && it != Presses().end()) {
      it->second();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant role = widget->property(kRole);
  // Null leaves the widget to Qt's other factories and its built-in descriptions.
  if (!role.isValid()) return nullptr;
  return new PanelAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void InstallAccessibility() {
  // A static's initializer runs once, so repeated calls do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

void SetAccessibleRole(QWidget* widget, QAccessible::Role role, std::function<void()> press) {
  widget->setProperty(kRole, static_cast<int>(role));
  // A description made before the role was set (say, when the label's text was set) is dropped, so that
  // the next one asked for says the role.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != role) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
  if (press) {
    Presses()[widget] = std::move(press);
    // Without this, a new widget at the same address would inherit the old action.
    QObject::connect(widget, &QObject::destroyed, [](QObject* gone) { Presses().erase(gone); });
  }
}

void SetAccessibleChecked(QWidget* widget, bool checked) {
  // An unset property reads as false, so a first call with false announces nothing.
  if (AccessibleChecked(widget) == checked) return;
  widget->setProperty(kChecked, checked);
  QAccessible::State changed;
  // Marks which state changed, not its new value: it is true for unticking too, and the listener
  // reads the value from state().
  changed.checked = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

bool AccessibleChecked(const QWidget* widget) { return widget->property(kChecked).toBool(); }

void SetAccessiblePressed(QWidget* widget, bool pressed) {
  // Repeated calls while a run goes on are not announced again.
  if (widget->property(kPressed).toBool() == pressed) return;
  widget->setProperty(kPressed, pressed);
  QAccessible::State changed;
  changed.pressed = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace veltrane
