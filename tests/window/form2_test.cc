// Tests of the About window: its controls and place, how it opens from the main
// window and closes, and the keys that press OK.
#include "window/form2.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>

#include "window/form1.h"
#include "window/window_helpers.h"

namespace varnel {

using testing::DoubleClick;
using testing::IsCentred;
using testing::Pixels;

class Form2Test : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void controls_data();
  void controls();
  void window();
  void lifecycle();
  void keyPressesOk_data();
  void keyPressesOk();
  void endsWithMainWindow_data();
  void endsWithMainWindow();

 private:
  // Double-clicks the main window's background, as the operator opens it.
  Form2* ShowAbout();
  static QList<Form2*> AboutWindows();

  std::unique_ptr<Form1> form1_;
};

namespace {

// Qt carries out deleteLater only when control returns to a suitable event loop, which does not
// happen inside a test body. Sending the DeferredDelete events here destroys the waiting objects
// at once, so QPointers can be checked on the next line.
void FinishDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

void Form2Test::init() {
  form1_ = std::make_unique<Form1>();
  form1_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form1_.get()));
}

void Form2Test::cleanup() {
  // The main window goes first, since its end is expected to take the About window along. A
  // leftover would also be counted by the next ShowAbout.
  form1_.reset();
  FinishDeletes();
  QVERIFY(AboutWindows().isEmpty());
}

// Returns null unless exactly one About window exists afterwards, so a double-click that opens a
// second one fails the caller's null check.
Form2* Form2Test::ShowAbout() {
  DoubleClick(form1_.get(), QPoint(316, 50));
  const QList<Form2*> windows = AboutWindows();
  return windows.size() == 1 ? windows[0] : nullptr;
}

QList<Form2*> Form2Test::AboutWindows() {
  QList<Form2*> windows;
  // Hidden top-level widgets are listed too, so an About window dismissed with OK still counts.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* about = qobject_cast<Form2*>(window)) windows << about;
  }
  return windows;
}

void Form2Test::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("bold");
  QTest::newRow("Label1") << "Label1" << Pixels(120, 120, 1095, 255) << "Programmer" << true;
  QTest::newRow("Label2") << "Label2" << Pixels(1320, 120, 1695, 255) << "Varnel developers"
                          << false;
  QTest::newRow("Label3") << "Label3" << Pixels(120, 480, 975, 255) << "Version" << true;
  QTest::newRow("Label6") << "Label6" << Pixels(1320, 480, 1695, 255) << "1.0.0" << false;
  QTest::newRow("Label4") << "Label4" << Pixels(120, 840, 855, 255) << "Copyright" << true;
  QTest::newRow("Label5") << "Label5" << Pixels(1320, 840, 2055, 255) << "Varnel developers"
                          << false;
  QTest::newRow("Command1") << "Command1" << Pixels(2520, 1200, 735, 255) << "OK" << false;
}

void Form2Test::controls() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  QFETCH(bool, bold);
  Form2* about = ShowAbout();
  QVERIFY(about != nullptr);
  const QWidget* control = about->findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->geometry(), geometry);
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    QCOMPARE(label->text(), text);
  } else {
    QCOMPARE(qobject_cast<const QPushButton*>(control)->text(), text);
  }
  QCOMPARE(control->font().weight() == QFont::Bold, bold);
  // The font family and size are checked only for the bold rows.
  if (bold) {
    QCOMPARE(control->font().families().value(0), QString("MS Sans Serif"));
    QCOMPARE(control->font().pointSizeF(), 8.25);
  }
}

void Form2Test::window() {
  Form2* about = ShowAbout();
  QVERIFY(about != nullptr);
  QCOMPARE(about->windowTitle(), QString("About Varnel"));
  QCOMPARE(about->size(), QSize(224, 103));
  // Equal limits mean that the operator cannot resize the window.
  QCOMPARE(about->minimumSize(), about->maximumSize());
  // With no parent, the window is not deleted through Qt's parent ownership; endsWithMainWindow
  // checks that it still goes with the main window.
  QVERIFY(about->parentWidget() == nullptr);
  const Qt::WindowFlags flags = about->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QCOMPARE(about->windowIcon().cacheKey() != 0, true);
  QVERIFY(!about->windowIcon().isNull());
  const auto* ok = about->findChild<QPushButton*>("Command1");
  QVERIFY(!ok->isDefault());
  QCOMPARE(about->focusWidget(), ok);
  QVERIFY(IsCentred(*about));
}

void Form2Test::lifecycle() {
  QPointer<Form2> first = ShowAbout();
  QVERIFY(first != nullptr);
  QVERIFY(first->isVisible());
  QCOMPARE(first->findChild<QLabel*>("Label6")->text(), QString("1.0.0"));

  // A second double-click must reuse the open window.
  QCOMPARE(ShowAbout(), first.data());
  QVERIFY(first->isVisible());

  QTest::mouseClick(first->findChild<QPushButton*>("Command1"), Qt::LeftButton);
  FinishDeletes();
  // OK only hides the window: the QPointer would be null here if the click had led to a deletion.
  // The next double-click shows the same object again.
  QVERIFY(first != nullptr);
  QVERIFY(!first->isVisible());
  QCOMPARE(ShowAbout(), first.data());
  QVERIFY(first->isVisible());
  QCOMPARE(first->findChild<QLabel*>("Label6")->text(), QString("1.0.0"));

  // Moved off centre so that the last check proves that reopening centres the window afresh.
  // Unlike OK, close must destroy the object.
  first->move(10, 10);
  QVERIFY(first->close());
  FinishDeletes();
  QVERIFY(first == nullptr);
  QVERIFY(AboutWindows().isEmpty());

  Form2* second = ShowAbout();
  QVERIFY(second != nullptr);
  QVERIFY(second->isVisible());
  QCOMPARE(second->findChild<QLabel*>("Label6")->text(), QString("1.0.0"));
  QVERIFY(IsCentred(*second));
}

void Form2Test::keyPressesOk_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Enter") << int(Qt::Key_Return);
  QTest::newRow("space bar") << int(Qt::Key_Space);
}

void Form2Test::keyPressesOk() {
  QFETCH(int, key);
  QPointer<Form2> about = ShowAbout();
  QVERIFY(about != nullptr);
  about->activateWindow();
  // QApplication::focusWidget is null until one of the application's windows is active, so the key
  // needs this wait.
  QVERIFY(QTest::qWaitForWindowActive(about));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
  QVERIFY(about != nullptr);
  QVERIFY(!about->isVisible());
}

void Form2Test::endsWithMainWindow_data() {
  QTest::addColumn<bool>("hidden");
  QTest::newRow("About shown") << false;
  QTest::newRow("About hidden by OK") << true;
}

void Form2Test::endsWithMainWindow() {
  QFETCH(bool, hidden);
  QPointer<Form2> about = ShowAbout();
  QVERIFY(about != nullptr);
  // Hiding first covers the window that OK left alive but out of sight, which must also be
  // destroyed.
  if (hidden) QTest::mouseClick(about->findChild<QPushButton*>("Command1"), Qt::LeftButton);
  QVERIFY(form1_->close());
  FinishDeletes();
  QVERIFY(about == nullptr);
}

}  // namespace varnel

QTEST_MAIN(varnel::Form2Test)
#include "form2_test.moc"
