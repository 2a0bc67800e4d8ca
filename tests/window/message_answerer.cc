// MessageAnswerer looks for an open modal message box every few milliseconds.
#include "window/message_answerer.h"

#include <QAbstractButton>
#include <QApplication>

namespace varnel::testing {

constexpr int kPollMilliseconds = 5;

MessageAnswerer::MessageAnswerer() {
  // The timer keeps firing inside a modal box's own event loop.
  connect(&timer_, &QTimer::timeout, this, &MessageAnswerer::Answer);
  timer_.start(kPollMilliseconds);
}

void MessageAnswerer::Answer() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  messages_.append({box->icon(), box->windowTitle(), box->text()});
  box->button(QMessageBox::Ok)->click();
}

}  // namespace varnel::testing
