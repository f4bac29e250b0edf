#pragma once
// An error box that is answered later: shown window-modal over its owner and returned from at once, so
// that no event loop runs inside a handler; it goes when closed. An extra button can carry an action.

#include <QString>

#include <functional>

class QWidget;

namespace veltrane {

void ShowErrorLater(QWidget* owner, const QString& title, const QString& message, const QString& extraButton = {},
                    std::function<void()> onExtra = {});

}  // namespace veltrane
