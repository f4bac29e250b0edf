#pragma once
// What screen readers learn of the window's own controls. Qt describes its standard widgets itself; the
// tick boxes, the links, the distribution group and the field are pictures and labels of ours, so they
// say here what they are: radio buttons that can be checked and pressed, links that can be followed, a
// group, an image.

#include <QAccessible>
#include <QWidget>

#include <functional>

namespace veltrane {

// Installs the description of our controls; safe to call more than once.
void InstallAccessibility();

// Gives a widget of ours the role it plays. `press`, where given, is what a screen reader's press
// action does (select the distribution, follow the link).
void SetAccessibleRole(QWidget* widget, QAccessible::Role role, std::function<void()> press = {});

// A radio button's checked state; tells a listening screen reader when it changes.
void SetAccessibleChecked(QWidget* widget, bool checked);
bool AccessibleChecked(const QWidget* widget);

// A button held down (pressed); tells a listening screen reader when it changes.
void SetAccessiblePressed(QWidget* widget, bool pressed);

}  // namespace veltrane
