#include "window/option_group.h"

#include <QRadioButton>

namespace varnel {

OptionGroup::OptionGroup(std::initializer_list<QRadioButton*> buttons, QObject* parent)
    : QObject(parent), buttons_(buttons) {
  for (QRadioButton* button : buttons_) {
    const auto keep_tab_stop = [button](bool chosen) {
      button->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::ClickFocus);
    };
    keep_tab_stop(button->isChecked());
    connect(button, &QRadioButton::toggled, this, keep_tab_stop);
  }
}

}  // namespace varnel
