#ifndef VARNEL_WINDOW_OPTION_GROUP_H_
#define VARNEL_WINDOW_OPTION_GROUP_H_

#include <QObject>
#include <initializer_list>
#include <vector>

class QRadioButton;

namespace varnel {

// The keyboard of one frame's exclusive option buttons, as Windows dialogs
// have it: Tab stops only on the chosen button; a click or an arrow key still
// reaches the others.
class OptionGroup final : public QObject {
 public:
  // `buttons` in their order on the screen; they outlive the group.
  OptionGroup(std::initializer_list<QRadioButton*> buttons, QObject* parent);

 private:
  std::vector<QRadioButton*> buttons_;
};

}  // namespace varnel

#endif  // VARNEL_WINDOW_OPTION_GROUP_H_
