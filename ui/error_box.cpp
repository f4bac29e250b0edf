/*
 * Builds a heap-allocated message box that deletes itself on closing and reports the extra
 * button's click through a callback.
 */
#include "error_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace veltrane {

void ShowErrorLater(QWidget* owner, const QString& title, const QString& message, const QString& extraButton,
                    std::function<void()> onExtra) {
  auto* box = new QMessageBox(QMessageBox::Critical, title, message, QMessageBox::Ok, owner);
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (!extraButton.isEmpty()) {
    QPushButton* extra = box->addButton(extraButton, QMessageBox::DestructiveRole);
    // Return then picks Ok, not the destructive button.
    box->setDefaultButton(QMessageBox::Ok);
    // The lambda owns the callback, since the click comes after this function has returned.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [extra, onExtra = std::move(onExtra)](QAbstractButton* clicked) {
      if (clicked == extra && onExtra) onExtra();
    });
  }
  box->open();
}

}  // namespace veltrane
