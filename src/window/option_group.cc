// OptionGroup's tab stop on the chosen button, and its arrow keys, which wrap
// and pass over disabled buttons.
#include "window/option_group.h"

#include <QKeyEvent>
#include <QRadioButton>
#include <algorithm>

namespace varnel {
namespace {

// -1 for Left and Up, +1 for Right and Down, 0 for any other key. A held
// modifier changes nothing, as in a dialog.
int ArrowStep(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      return -1;
    case Qt::Key_Right:
    case Qt::Key_Down:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

OptionGroup::OptionGroup(std::initializer_list<QRadioButton*> buttons, QObject* parent)
    : QObject(parent), buttons_(buttons) {
  for (QRadioButton* button : buttons_) {
    const auto keep_tab_stop = [button](bool chosen) {
      button->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::ClickFocus);
    };
    // `toggled` reports changes only, so the starting state has to be applied by hand.
    keep_tab_stop(button->isChecked());
    connect(button, &QRadioButton::toggled, this, keep_tab_stop);
    button->installEventFilter(this);
  }
}

bool OptionGroup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int step = ArrowStep(*static_cast<QKeyEvent*>(event));
  if (step == 0) return false;
  const auto at = std::find(buttons_.begin(), buttons_.end(), watched);
  if (at == buttons_.end()) return false;
  QRadioButton* next = Neighbour(static_cast<std::size_t>(at - buttons_.begin()), step);
  if (next != nullptr) {
    next->setFocus(Qt::OtherFocusReason);
    next->click();
  }
  // The arrow is consumed even when no other button is enabled, so Qt's own arrow handling never
  // runs as well.
  return true;
}

QRadioButton* OptionGroup::Neighbour(std::size_t from, int step) const {
  const std::size_t count = buttons_.size();
  for (std::size_t moved = 1; moved < count; ++moved) {
    // Adding `count` first keeps the unsigned index from dropping below zero: from 0 of 3, one
    // step back is (0 + 3 - 1) % 3 = 2. `moved` stops short of `count`, so the starting button is
    // never returned.
    const std::size_t index = step > 0 ? (from + moved) % count : (from + count - moved) % count;
    if (buttons_[index]->isEnabled()) return buttons_[index];
  }
  return nullptr;
}

}  // namespace varnel
