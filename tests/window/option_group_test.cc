// Tests of OptionGroup: the arrow keys choose the previous or next enabled
// button, wrapping at the ends, and Tab stops on the chosen one.
#include "window/option_group.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <array>
#include <memory>

namespace varnel {

class OptionGroupTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void arrowKeys_data();
  void arrowKeys();
  void tabStopsOnTheChosenButton();

 private:
  std::unique_ptr<QWidget> window_;
  // Owned by window_, so these pointers are valid only from init until cleanup resets it.
  std::array<QRadioButton*, 4> buttons_{};
};

void OptionGroupTest::init() {
  window_ = std::make_unique<QWidget>();
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = new QRadioButton(QString(QChar('a' + static_cast<int>(i))), window_.get());
    // Buttons stand 60 pixels apart and are 50 wide, so their left edges are at 10, 70, 130 and
    // 190.
    buttons_[i]->setGeometry(10 + 60 * static_cast<int>(i), 10, 50, 20);
  }
  buttons_[0]->setChecked(true);
  buttons_[2]->setEnabled(false);
  new OptionGroup({buttons_[0], buttons_[1], buttons_[2], buttons_[3]}, window_.get());
  window_->show();
  window_->activateWindow();
  // Keyboard focus needs an active window, and arrowKeys compares QApplication::focusWidget.
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void OptionGroupTest::cleanup() { window_.reset(); }

void OptionGroupTest::arrowKeys_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("chosen");
  // Button 2 of a, b, c, d is disabled.
  QTest::newRow("Right to the next") << 0 << int{Qt::Key_Right} << 0 << 1;
  QTest::newRow("Down to the next") << 0 << int{Qt::Key_Down} << 0 << 1;
  QTest::newRow("Right past a disabled button") << 1 << int{Qt::Key_Right} << 0 << 3;
  QTest::newRow("Right wraps to the first") << 3 << int{Qt::Key_Right} << 0 << 0;
  QTest::newRow("Left to the previous") << 1 << int{Qt::Key_Left} << 0 << 0;
  QTest::newRow("Up past a disabled button") << 3 << int{Qt::Key_Up} << 0 << 1;
  QTest::newRow("Left wraps to the last") << 0 << int{Qt::Key_Left} << 0 << 3;
  QTest::newRow("Up wraps to the last") << 0 << int{Qt::Key_Up} << 0 << 3;
  // Same start and key as the row that skips the disabled button: from 1, Right passes 2 and lands
  // on 3.
  QTest::newRow("Shift makes no difference")
      << 1 << int{Qt::Key_Right} << int{Qt::ShiftModifier} << 3;
}

void OptionGroupTest::arrowKeys() {
  QFETCH(int, start);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, chosen);
  buttons_[start]->setChecked(true);
  buttons_[start]->setFocus();
  QTest::keyClick(buttons_[start], static_cast<Qt::Key>(key),
                  static_cast<Qt::KeyboardModifiers>(modifiers));
  // Looks at all four buttons, so a key that checks the new one without clearing the old one
  // fails.
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
    QCOMPARE(buttons_[i]->isChecked(), i == chosen);
  }
  QCOMPARE(QApplication::focusWidget(), buttons_[chosen]);
}

void OptionGroupTest::tabStopsOnTheChosenButton() {
  // StrongFocus takes focus by Tab or click, ClickFocus by click only. The chosen button alone
  // should be a Tab stop, so the two policies must swap when Right moves the choice from 0 to 1.
  QCOMPARE(buttons_[0]->focusPolicy(), Qt::StrongFocus);
  QCOMPARE(buttons_[1]->focusPolicy(), Qt::ClickFocus);
  buttons_[0]->setFocus();
  QTest::keyClick(buttons_[0], Qt::Key_Right);
  QCOMPARE(buttons_[0]->focusPolicy(), Qt::ClickFocus);
  QCOMPARE(buttons_[1]->focusPolicy(), Qt::StrongFocus);
}

}  // namespace varnel

QTEST_MAIN(varnel::OptionGroupTest)
#include "option_group_test.moc"
