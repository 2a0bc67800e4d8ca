// OptionGroup, the keyboard of a frame's option buttons as Windows dialogs have
// it.
#ifndef VARNEL_WINDOW_OPTION_GROUP_H_
#define VARNEL_WINDOW_OPTION_GROUP_H_

#include <QObject>
#include <initializer_list>
#include <vector>

class QRadioButton;

namespace varnel {

// The keyboard of one frame's exclusive option buttons, as Windows dialogs
// have it: Tab stops only on the chosen button, and the arrow keys choose the
// previous (Left, Up) or next (Right, Down) enabled button, wrapping at the
// ends. Qt's buttons move only towards a neighbour in the arrow's direction,
// so Up and Down do nothing in a row of buttons and nothing wraps.
class OptionGroup final : public QObject {
 public:
  // `buttons` in their order on the screen; they outlive the group.
  OptionGroup(std::initializer_list<QRadioButton*> buttons, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The enabled button `step` places away from the button at `from`.
  QRadioButton* Neighbour(std::size_t from, int step) const;

  std::vector<QRadioButton*> buttons_;
};

}  // namespace varnel

#endif  // VARNEL_WINDOW_OPTION_GROUP_H_
