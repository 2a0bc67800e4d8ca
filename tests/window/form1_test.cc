// Tests of the main window: its controls, tab order and keys, its lists and
// selection, and the runs it starts, with their messages and failures.
#include "window/form1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "billing/billing_file.h"
#include "platform/paths.h"
#include "window/directory_list.h"
#include "window/folder_lists.h"
#include "window/message_answerer.h"
#include "window/run_controller.h"
#include "window/window_helpers.h"

namespace varnel {

using testing::DoubleClick;
using testing::IsCentred;
using testing::MessageAnswerer;
using testing::Pixels;

// Drives the real main window through Qt Test: mouse clicks, keys, signals and text set straight
// into its controls, then the state of the widgets, the message boxes and the output files. Qt
// Test runs init() before and cleanup() after each test, and again for each row of a data-driven
// one, so a test starts with a fresh temporary directory as the current one and a new window with
// its run controller. A slot ending in _data fills the rows that the slot of the same name
// fetches. A window lists the directory as it was when built, so tests that add files call
// MakeForm() again or have the directory reopened. The helpers reach controls by object name.
class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  // Called by Qt Test itself, as is cleanup(); neither is counted as a test. If a check in init()
  // fails, the test function it prepares is not run.
  void init();
  void cleanup();

  void controls_data();
  void controls();
  void windowAtLoad();
  void datePanel_data();
  void datePanel();
  void tabOrder_data();
  void tabOrder();
  void enableHandlers_data();
  void enableHandlers();
  void arrowKeysInOptionGroups_data();
  void arrowKeysInOptionGroups();
  void buttonCaptionsFit_data();
  void buttonCaptionsFit();
  void comboTextsFit_data();
  void comboTextsFit();
  void selectionSummary_data();
  void selectionSummary();
  void lists();
  void directoryChangeResetsSelection_data();
  void directoryChangeResetsSelection();
  void driveChange();
  void unreadableDirectory();
  void executeRequestCarriesSettings();
  void executeWritesOutput();
  void executeReportsFailures();
  void executeRefusesAnOutputThatIsAnInput();
  void executeChecks_data();
  void executeChecks();
  void inputDuringRunIsDropped();
  void aboutDoubleClick_data();
  void aboutDoubleClick();
  void cancelClosesEverything();

 private:
  // Looks through the whole tree of children for a widget with both this object name and type T. A
  // name that is missing, or that belongs to another type, ends the whole test program through
  // qFatal, so callers use the result without a null check.
  template <typename T>
  T* Find(const QString& name) const {
    T* widget = form_->findChild<T*>(name);
    if (widget == nullptr) qFatal("no control %s", qPrintable(name));
    return widget;
  }
  QListWidget* File1() const { return Find<QListWidget>("File1"); }
  DirectoryList* Dir1() const { return Find<DirectoryList>("Dir1"); }
  // Puts the number into the label's name, so Panel(2) reads the text of the label "Panel2".
  QString Panel(int number) const { return Find<QLabel>(QString("Panel%1").arg(number))->text(); }
  // Turns a name relative to the test's directory into a full path with the platform's separators,
  // the form in which the directory list and the messages give paths.
  QString Path(const QString& name) const { return QDir::toNativeSeparators(dir_->filePath(name)); }
  void ClickFile(const QString& click);
  void MakeForm(const QStringList& drive_roots = DriveRoots());
  void ShowForm();

  // Held by pointer so that cleanup() can choose the moment of its removal, after the current
  // directory has been moved elsewhere.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Form1> form_;
  std::unique_ptr<RunController> controller_;  // declared after the window, so it goes first
  // The process's current directory from before init(), which cleanup() puts back; the current
  // directory is shared by the whole program and would otherwise outlast the test.
  QString start_directory_;
};

namespace {

// A section of day 15 July with `records` copies of the standard record.
testing::Bytes Section(int records) {
  // Chains the builder: one header, then the records. The header's "1507" is day before month and
  // holds no year, so a test that checks written dates has to add the year itself.
  return testing::BillingFile().Header("1507").Records(records).bytes();
}

// The path goes through encodeName because WriteFile takes a byte string, and these are the bytes
// under which QFile looks for the same name.
void WriteBillingFile(const QString& path, int records) {
  testing::WriteFile(QFile::encodeName(path).toStdString(), Section(records));
}

// Tries the types in turn, since QWidget has no common text. Check boxes, radio buttons and push
// buttons all pass as QAbstractButton; a combo box gives its current entry. Lists, the status bar
// and the progress bar fall through to an empty string, which is what their rows in
// controls_data() expect.
QString ControlText(const QWidget* widget) {
  if (const auto* box = qobject_cast<const QGroupBox*>(widget)) return box->title();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  return {};
}

// 1 ticked or chosen, 0 not, -1 for a control that is neither.
int ControlState(const QWidget* widget) {
  // Push buttons are QAbstractButtons too but are not checkable unless told to be, so the second
  // half of the test sends them to -1 along with frames, text boxes and lists.
  const auto* button = qobject_cast<const QAbstractButton*>(widget);
  if (button == nullptr || !button->isCheckable()) return -1;
  return button->isChecked() ? 1 : 0;
}

// The named control that holds the focus, Combo1 for its text field.
QString FocusName() {
  // Climbs from the widget with the focus to the first ancestor with a name of its own. An
  // editable combo box gives the focus to an inner line edit, which is passed over if it has no
  // name or one with Qt's internal "qt_" prefix, so the combo box is reported instead.
  for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
    if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_")) {
      return widget->objectName();
    }
  }
  // Reached when no widget has the focus, or when neither it nor its ancestors have a usable name.
  return {};
}

}  // namespace

void Form1Test::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // Has to be read before setCurrent() below, or cleanup() would go back to the temporary
  // directory that it is about to remove.
  start_directory_ = QDir::currentPath();
  // The window's lists open at the current directory, so this must come before MakeForm().
  QVERIFY(QDir::setCurrent(dir_->path()));
  MakeForm();
}

// The order matters: the controller was built on the window and goes first, then the window, and
// the current directory is moved away before its directory is deleted, as some systems refuse to
// remove a directory that a process stands in. A reset of an empty pointer does nothing, so this
// also works after a test dropped the controller itself.
void Form1Test::cleanup() {
  controller_.reset();
  form_.reset();
  QDir::setCurrent(start_directory_);
  dir_.reset();
}

// The window as the program starts it: "Execute" runs the extraction.
void Form1Test::MakeForm(const QStringList& drive_roots) {
  // The controller was given a reference to the old window, so it must be gone before the next
  // line replaces that window.
  controller_.reset();
  // The new window is built before the assignment destroys the old one, so for a moment two exist.
  form_ = std::make_unique<Form1>(drive_roots);
  controller_ = std::make_unique<RunController>(*form_);
}

// Needed before a test sends keys or asks for the focus: QApplication::focusWidget() gives a
// widget only once the window is active, and the system may activate it some time after the
// request, hence the wait.
void Form1Test::ShowForm() {
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

// "3" clicks entry 3; "ctrl 3" and "shift 3" hold the key down.
void Form1Test::ClickFile(const QString& click) {
  // A plain "3" gives one part and no modifier; "ctrl 3" gives two, and the index is the last part
  // in either case. Entries count from 0.
  const QStringList parts = click.split(' ');
  Qt::KeyboardModifiers modifiers;
  if (parts.size() == 2) {
    // Any first word other than "ctrl" stands for Shift.
    modifiers = parts[0] == "ctrl" ? Qt::ControlModifier : Qt::ShiftModifier;
  }
  QListWidget* list = File1();
  QListWidgetItem* entry = list->item(parts.last().toInt());
  // The entry's rectangle is in viewport coordinates, so an entry scrolled out of sight would have
  // its centre outside the viewport and the click would miss it.
  list->scrollToItem(entry);
  // A list view gets its mouse events through its viewport, and visualItemRect() is measured there
  // too, so the click is sent to the viewport and not to the list.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                    list->visualItemRect(entry).center());
}

// One row per named control, with what it shows before anything is touched. The state column uses
// ControlState()'s values: 1, 0 or -1.
void Form1Test::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("state");

  // These two texts depend on the machine and on where the test program lies, so the expected
  // values come from the platform functions and are decoded from the local 8-bit encoding.
  const QString output = QString::fromLocal8Bit(platform::DefaultSingleOutputPath());
  const QString folder = QString::fromLocal8Bit(platform::ExecutableFolder());
  struct Row {
    const char* name;
    QRect geometry;
    QString text;
    bool enabled;
    int state;
  };
  // Positions are relative to the parent, so a control inside a frame counts from that frame's
  // corner. The numbers agree with 15 units to a pixel: the status bar is 7695 wide and ends at
  // 5940 + 375 = 6315, and windowAtLoad() expects a window of 513 by 421 pixels.
  const Row rows[] = {
      {"Frame1", Pixels(120, 120, 4575, 1880), "Data Options", true, -1},
      {"Frame5", Pixels(120, 2040, 4575, 1150), "Filter", true, -1},
      {"Frame3", Pixels(120, 3240, 4575, 1755), "Output Options", true, -1},
      {"Frame4", Pixels(120, 5040, 4575, 800), "Delimiter", true, -1},
      {"Frame2", Pixels(4800, 120, 2775, 4860), "Input File Selection", true, -1},
      {"Command2", Pixels(4920, 5280, 1095, 375), "Execute", true, -1},
      {"Command1", Pixels(6360, 5280, 1095, 375), "Cancel", true, -1},
      {"SBR", Pixels(0, 5940, 7695, 375), "", true, -1},
      {"ProgressBar1", Pixels(4720, 6000, 2940, 300), "", true, -1},
      {"Check1(0)", Pixels(240, 360, 1215, 255), "Date", true, 1},
      {"Check1(1)", Pixels(240, 720, 1215, 255), "Time", true, 1},
      {"Check1(2)", Pixels(240, 1080, 1455, 255), "Calling Number", true, 1},
      {"Check1(3)", Pixels(240, 1440, 1695, 255), "Called Number", true, 1},
      {"Check1(4)", Pixels(2280, 360, 1215, 255), "Duration", true, 1},
      {"Check1(5)", Pixels(2280, 720, 1215, 255), "Units", true, 1},
      {"Check1(6)", Pixels(2280, 1080, 2055, 255), "O/G Trunk Group Name", true, 1},
      {"Check1(7)", Pixels(2280, 1440, 2175, 255), "I/C Trunk Group Name", true, 1},
      {"Option5", Pixels(240, 260, 1815, 255), "All Records", true, 1},
      {"Option6", Pixels(2280, 260, 1695, 255), "Selected Records", true, 0},
      {"Combo2", Pixels(240, 640, 1575, 315), "Calling No", false, -1},
      {"Text2", Pixels(2280, 640, 2175, 285), "", false, -1},
      {"Option1", Pixels(240, 320, 1575, 255), "Single Output File", true, 1},
      {"Text1", Pixels(2280, 320, 2175, 285), output, true, -1},
      {"Option2", Pixels(240, 800, 1935, 195), "Multi File O/P Directory", true, 0},
      {"Text3", Pixels(2280, 800, 2175, 285), folder, false, -1},
      {"Check2", Pixels(240, 1200, 1935, 255), "Prefix Area Code", true, 0},
      {"Text4", Pixels(2280, 1200, 2175, 285), "4565", false, -1},
      {"Option3", Pixels(240, 300, 1215, 255), "Fixed Width", true, 0},
      {"Option4", Pixels(2280, 300, 1215, 255), "Delimited by ", true, 1},
      {"Combo1", Pixels(3600, 300, 855, 315), "Comma", true, -1},
      {"Drive1", Pixels(120, 360, 2535, 315), DriveOf(QDir::currentPath()), true, -1},
      {"Dir1", Pixels(120, 840, 2535, 990), "", true, -1},
      {"File1", Pixels(120, 1980, 2535, 2625), "", true, -1},
  };
  for (const Row& row : rows) {
    // The control's name doubles as the row's name, so a failure report says which control is
    // wrong.
    QTest::newRow(row.name) << row.name << row.geometry << row.text << row.enabled << row.state;
  }
}

void Form1Test::controls() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  QFETCH(bool, enabled);
  QFETCH(int, state);

  // Asks for a plain QWidget because the rows mix many types; ControlText() and ControlState()
  // sort out the type afterwards.
  const QWidget* control = Find<QWidget>(name);
  QCOMPARE(control->geometry(), geometry);
  QCOMPARE(ControlText(control), text);
  QCOMPARE(control->isEnabled(), enabled);
  QCOMPARE(ControlState(control), state);
  // Qt reads an ampersand in a caption as the mark of a shortcut letter, so this holds that the
  // controls have none.
  QVERIFY(!ControlText(control).contains('&'));
}

// Checks the window as a whole before it is shown, and shows it at the end for what needs a
// visible window: the first focus and the position on the screen.
void Form1Test::windowAtLoad() {
  QCOMPARE(form_->windowTitle(), QString("Ruvex [1.0] - Tamsel"));
  QCOMPARE(form_->size(), QSize(513, 421));
  // Equal minimum and maximum sizes are what keeps the user from resizing the window.
  QCOMPARE(form_->minimumSize(), form_->maximumSize());
  const Qt::WindowFlags flags = form_->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(!form_->windowIcon().isNull());

  // Today's date changes from run to run, so the expected text comes from the same function the
  // panel is meant to use; datePanel() checks that function against fixed dates.
  QCOMPARE(Panel(1), DatePanelText(QDate::currentDate(), QLocale::system()));
  QCOMPARE(Panel(2), QString("Select Input Files"));
  QCOMPARE(Panel(3), QString());
  const QProgressBar* bar = Find<QProgressBar>("ProgressBar1");
  QCOMPARE(bar->minimum(), 0);
  QCOMPARE(bar->maximum(), 300);
  QCOMPARE(bar->value(), 0);
  // The bar covers the third panel and lies on top of it.
  const QLabel* panel3 = Find<QLabel>("Panel3");
  // The label sits inside another widget, so its corner is mapped into the window's coordinates
  // before it is compared with the bar's geometry.
  const QRect panel3_rect(panel3->mapTo(form_.get(), QPoint()), panel3->size());
  // The bar is shrunk by one pixel on each side first, so an edge that sticks out by a single
  // pixel still passes.
  QVERIFY(panel3_rect.contains(bar->geometry().adjusted(1, 1, -1, -1)));
  // childAt() gives the topmost child at a point, so getting the bar and not the label under it
  // proves the stacking order.
  QCOMPARE(form_->childAt(bar->geometry().center()), bar);
  QCOMPARE(Find<QLabel>("Panel1")->width(), 80);
  QCOMPARE(Find<QLabel>("Panel3")->width(), 200);

  const QComboBox* combo2 = Find<QComboBox>("Combo2");
  QVERIFY(!combo2->isEditable());
  QCOMPARE(combo2->count(), 4);
  // The order counts as well as the texts, since the filter's field is chosen by position:
  // executeRequestCarriesSettings() picks index 2, "ITgp ID", and expects the incoming group.
  const QStringList filter_items = {"Calling No", "Called No", "ITgp ID", "OTgp ID"};
  for (int i = 0; i < 4; ++i) QCOMPARE(combo2->itemText(i), filter_items[i]);
  QCOMPARE(combo2->currentIndex(), 0);
  const QComboBox* combo1 = Find<QComboBox>("Combo1");
  // Editable, so that a delimiter outside the three entries can be typed, such as the "|" used in
  // executeRequestCarriesSettings().
  QVERIFY(combo1->isEditable());
  QCOMPARE(combo1->count(), 3);
  const QStringList delimiters = {"Comma", "Tab", "Space"};
  for (int i = 0; i < 3; ++i) QCOMPARE(combo1->itemText(i), delimiters[i]);

  for (const char* name : {"Command1", "Command2"}) {
    const QPushButton* button = Find<QPushButton>(name);
    QVERIFY(!button->isDefault());
  }
  QVERIFY(File1()->selectedItems().isEmpty());
  // Extended selection is the mode in which Ctrl toggles an entry, Shift takes a range and a plain
  // click replaces the selection; ClickFile() and selectionSummary() depend on it.
  QCOMPARE(File1()->selectionMode(), QAbstractItemView::ExtendedSelection);
  // No box cuts a long text short.
  const QString long_text(40000, 'x');
  for (const char* name : {"Text1", "Text2", "Text3", "Text4"}) {
    auto* box = Find<QLineEdit>(name);
    box->setText(long_text);
    QCOMPARE(box->text().size(), long_text.size());
  }
  // An editable combo box holds its text in a line edit of its own, with the same default limit.
  Find<QComboBox>("Combo1")->setEditText(long_text);
  QCOMPARE(Find<QComboBox>("Combo1")->currentText().size(), long_text.size());

  ShowForm();
  QCOMPARE(FocusName(), QString("Check1(0)"));
  QVERIFY(IsCentred(*form_));
}

// Fixed dates and named locales keep these rows free of the machine's clock and settings. They
// cover a day without a leading zero and a month name that follows the locale.
void Form1Test::datePanel_data() {
  QTest::addColumn<QDate>("date");
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("text");
  QTest::newRow("one-digit day") << QDate(2004, 3, 5) << "en_GB"
                                 << "5 March 2004";
  QTest::newRow("two-digit day") << QDate(2004, 12, 25) << "en_US"
                                 << "25 December 2004";
  QTest::newRow("month in the locale's language") << QDate(2004, 3, 5) << "de_DE"
                                                  << "5 März 2004";
}

void Form1Test::datePanel() {
  QFETCH(QDate, date);
  QFETCH(QString, locale);
  QFETCH(QString, text);
  // Calls the formatting function directly; the window that init() built plays no part.
  QCOMPARE(DatePanelText(date, QLocale(locale)), text);
}

// The first column holds the buttons to click beforehand, the second the names met by pressing Tab
// from the first check box. The last name is the first again, which proves that the order closes
// into a circle.
void Form1Test::tabOrder_data() {
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QStringList>("order");
  // The check boxes go by rows of the frame, left then right: 0, 4, 1, 5 and so on. A radio group
  // is one stop, at its chosen button, and disabled controls such as Combo2, Text2, Text3 and
  // Text4 are passed over.
  QTest::newRow("at start") << QStringList{}
                            << QStringList{"Check1(0)", "Check1(4)", "Check1(1)", "Check1(5)",
                                           "Check1(2)", "Check1(6)", "Check1(3)", "Check1(7)",
                                           "Option5",   "Option1",   "Text1",     "Check2",
                                           "Option4",   "Combo1",    "Drive1",    "Dir1",
                                           "File1",     "Command2",  "Command1",  "Check1(0)"};
  // Each click shifts the stops: Option6 brings in Combo2 and Text2, Option2 swaps Text1 for
  // Text3, Check2 brings in Text4, and Option3 takes Combo1 out.
  QTest::newRow("other options chosen")
      << QStringList{"Option6", "Option2", "Check2", "Option3"}
      << QStringList{"Check1(0)", "Check1(4)", "Check1(1)", "Check1(5)", "Check1(2)", "Check1(6)",
                     "Check1(3)", "Check1(7)", "Option6",   "Combo2",    "Text2",     "Option2",
                     "Text3",     "Check2",    "Text4",     "Option3",   "Drive1",    "Dir1",
                     "File1",     "Command2",  "Command1",  "Check1(0)"};
}

void Form1Test::tabOrder() {
  QFETCH(QStringList, clicks);
  QFETCH(QStringList, order);
  ShowForm();
  for (const QString& name : clicks) QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton);
  // The clicks above may have moved the focus, so the walk is put back at its starting point.
  Find<QWidget>("Check1(0)")->setFocus();
  QStringList visited = {FocusName()};
  // The starting control is already in the list, so an order of 20 names takes 19 presses of Tab.
  for (int i = 1; i < order.size(); ++i) {
    // The widget with the focus is looked up anew for each press, as the one before has just moved
    // it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << FocusName();
  }
  QCOMPARE(visited, order);
}

// An action is a verb and a button's name, as in "click Option2". The second column names those of
// the six dependent controls that must be enabled afterwards; the ones it leaves out must be
// disabled.
void Form1Test::enableHandlers_data() {
  QTest::addColumn<QStringList>("actions");
  QTest::addColumn<QStringList>("enabled");
  const QStringList at_start = {"Text1", "Combo1"};
  QTest::newRow("nothing done") << QStringList{} << at_start;
  QTest::newRow("Option2") << QStringList{"click Option2"} << QStringList{"Text3", "Combo1"};
  QTest::newRow("Option2 then Option1")
      << QStringList{"click Option2", "click Option1"} << at_start;
  QTest::newRow("Option3") << QStringList{"click Option3"} << QStringList{"Text1"};
  QTest::newRow("Option3 then Option4")
      << QStringList{"click Option3", "click Option4"} << at_start;
  QTest::newRow("Option6") << QStringList{"click Option6"}
                           << QStringList{"Text1", "Combo1", "Combo2", "Text2"};
  QTest::newRow("Option6 then Option5")
      << QStringList{"click Option6", "click Option5"} << at_start;
  // Moves the choice from Option5 to Option6 without a click, so the controls have to follow the
  // change of choice itself and not the mouse.
  QTest::newRow("arrow key within the filter group")
      << QStringList{"right Option5"} << QStringList{"Text1", "Combo1", "Combo2", "Text2"};
  QTest::newRow("Check2 ticked") << QStringList{"click Check2"}
                                 << QStringList{"Text1", "Combo1", "Text4"};
  QTest::newRow("Check2 ticked by the space bar")
      << QStringList{"space Check2"} << QStringList{"Text1", "Combo1", "Text4"};
  QTest::newRow("Check2 ticked and unticked")
      << QStringList{"click Check2", "click Check2"} << at_start;
}

void Form1Test::enableHandlers() {
  QFETCH(QStringList, actions);
  QFETCH(QStringList, enabled);
  ShowForm();
  // Differs from the box's starting text, "4565", so the check at the end shows that enabling and
  // disabling neither clears the box nor resets it.
  Find<QLineEdit>("Text4")->setText("1234");
  for (const QString& action : actions) {
    const QStringList parts = action.split(' ');
    auto* button = Find<QAbstractButton>(parts[1]);
    if (parts[0] == "click") {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      button->setFocus();
      // A verb other than "click" or "right" sends the space bar, which toggles a check box.
      QTest::keyClick(button, parts[0] == "right" ? Qt::Key_Right : Qt::Key_Space);
    }
  }
  // Goes through the full set of dependent controls, so one that is wrongly left enabled fails as
  // surely as one wrongly disabled.
  for (const char* name : {"Text1", "Text3", "Combo1", "Combo2", "Text2", "Text4"}) {
    QCOMPARE(Find<QWidget>(name)->isEnabled(), enabled.contains(name));
  }
  // Switching a control off keeps what it holds.
  QCOMPARE(Find<QLineEdit>("Text1")->text(),
           QString::fromLocal8Bit(platform::DefaultSingleOutputPath()));
  QCOMPARE(Find<QLineEdit>("Text3")->text(), QString::fromLocal8Bit(platform::ExecutableFolder()));
  QCOMPARE(Find<QLineEdit>("Text4")->text(), QString("1234"));
  QCOMPARE(Find<QComboBox>("Combo1")->currentText(), QString("Comma"));
}

// Builds 24 rows: three groups, two starting buttons and four keys.
void Form1Test::arrowKeysInOptionGroups_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("chosen");
  const QStringList groups[] = {
      {"Option5", "Option6"}, {"Option1", "Option2"}, {"Option3", "Option4"}};
  struct Key {
    Qt::Key key;
    const char* name;
    int step;
  };
  const Key keys[] = {{Qt::Key_Left, "Left", -1},
                      {Qt::Key_Up, "Up", -1},
                      {Qt::Key_Right, "Right", 1},
                      {Qt::Key_Down, "Down", 1}};
  for (const QStringList& group : groups) {
    // A signed index, because the step to the left of the first button gives -1.
    for (qsizetype from = 0; from < group.size(); ++from) {
      for (const Key& key : keys) {
        const qsizetype to = from + key.step;
        const bool wraps = to < 0 || to >= group.size();
        // Adding the size before taking the remainder keeps a step to the left from going
        // negative. In a group of two, Left from 0 gives (-1 + 2) % 2 = 1, and Right from 1 gives
        // (2 + 2) % 2 = 0.
        const QString& chosen = group[(to + group.size()) % group.size()];
        const QString name = QString("%1 %2%3").arg(group[from], key.name, wraps ? " wraps" : "");
        QTest::newRow(qPrintable(name)) << group[from] << static_cast<int>(key.key) << chosen;
      }
    }
  }
}

// The arrow keys move the choice and the focus within the group, as in a
// Windows dialog.
void Form1Test::arrowKeysInOptionGroups() {
  QFETCH(QString, start);
  QFETCH(int, key);
  QFETCH(QString, chosen);
  ShowForm();
  auto* start_button = Find<QRadioButton>(start);
  // The starting button may not be the one chosen at load, such as Option6, so it is clicked
  // first.
  QTest::mouseClick(start_button, Qt::LeftButton);
  // Set outright, so that the key goes to this button whether or not a click gives it the focus.
  start_button->setFocus();
  QVERIFY(start_button->isChecked());

  QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
  QVERIFY(Find<QRadioButton>(chosen)->isChecked());
  QVERIFY(!start_button->isChecked());
  QCOMPARE(FocusName(), chosen);
}

// Covers the eight check boxes of Check1 and the seven other buttons that have an indicator. The
// push buttons have none and are left out.
void Form1Test::buttonCaptionsFit_data() {
  QTest::addColumn<QString>("name");
  for (int k = 0; k < 8; ++k) {
    const QString name = QString("Check1(%1)").arg(k);
    QTest::newRow(qPrintable(name)) << name;
  }
  for (const char* name :
       {"Option1", "Option2", "Option3", "Option4", "Option5", "Option6", "Check2"}) {
    QTest::newRow(name) << name;
  }
}

// Each caption shows whole beside its indicator, and the indicator lies
// inside the button's own box.
void Form1Test::buttonCaptionsFit() {
  // Asks the style itself where it puts the indicator and the caption, so the result follows the
  // style and the font that the test runs with.
  QFETCH(QString, name);
  ShowForm();
  const auto* button = Find<QAbstractButton>(name);
  // Radio buttons and check boxes have separate element names in QStyle, so the type decides which
  // pair is asked for below.
  const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
  QStyleOptionButton option;
  option.initFrom(button);
  // initFrom() copies what any widget has, such as its size, font and state, but not a button's
  // caption, so that is filled in by hand.
  option.text = button->text();
  const QStyle* style = button->style();
  const QRect indicator = style->subElementRect(
      radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
  const QRect contents = style->subElementRect(
      radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, button);
  QVERIFY2(button->rect().contains(indicator),
           qPrintable(QString("indicator %1x%2 at %3,%4 in a %5x%6 button")
                          .arg(indicator.width())
                          .arg(indicator.height())
                          .arg(indicator.x())
                          .arg(indicator.y())
                          .arg(button->width())
                          .arg(button->height())));
  // The caption's width in the button's own font, on a single line.
  const int width = button->fontMetrics().horizontalAdvance(button->text());
  QVERIFY2(width <= contents.width(),
           qPrintable(QString("text %1 wide in %2").arg(width).arg(contents.width())));
  QVERIFY(button->rect().contains(contents));
}

// Each entry of both combo boxes gets a row, since a text that is not the current one could be the
// one that is too wide.
void Form1Test::comboTextsFit_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  for (const char* text : {"Comma", "Tab", "Space"}) {
    QTest::newRow(qPrintable(QString("Combo1 %1").arg(text))) << "Combo1" << text;
  }
  for (const char* text : {"Calling No", "Called No", "ITgp ID", "OTgp ID"}) {
    QTest::newRow(qPrintable(QString("Combo2 %1").arg(text))) << "Combo2" << text;
  }
}

void Form1Test::comboTextsFit() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  ShowForm();
  const auto* combo = Find<QComboBox>(name);
  QStyleOptionComboBox option;
  option.initFrom(combo);
  // Not covered by initFrom() either, and a style may lay out the text field differently for an
  // editable box.
  option.editable = combo->isEditable();
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, combo);
  QVERIFY(combo->rect().contains(field));
  // For a combo box that is not editable, Combo2 here, the whole text field counts as room. An
  // editable one has a line edit in it, which takes some of that width away.
  int room = field.width();
  if (const QLineEdit* edit = combo->lineEdit()) {
    // A line edit keeps two pixels clear on either side of its text.
    constexpr int kLineEditTextInset = 2;
    // The line edit must fill the style's text field exactly, or the field's width would say
    // nothing about the room inside it.
    QCOMPARE(edit->geometry(), field);
    const QMargins margins = edit->textMargins();
    // The text margins and the inset are taken off both sides: with no margins, a contents width
    // of 40 leaves 40 - 2 * 2 = 36 for the text.
    room = edit->contentsRect().width() - margins.left() - margins.right() - 2 * kLineEditTextInset;
  }
  const int width = combo->fontMetrics().horizontalAdvance(text);
  QVERIFY2(width <= room, qPrintable(QString("%1 wide in %2").arg(width).arg(room)));
}

// The clicks use ClickFile()'s notation, with entries counted from 0, so "0" and then "shift 11"
// takes twelve files. The rows also cover the singular "File" for one and the return of the prompt
// when the last entry is deselected.
void Form1Test::selectionSummary_data() {
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QString>("panel");
  QTest::newRow("none") << QStringList{} << "Select Input Files";
  QTest::newRow("one") << QStringList{"4"} << "1 File Selected";
  QTest::newRow("two") << QStringList{"4", "ctrl 9"} << "2 Files Selected";
  QTest::newRow("twelve by a range") << QStringList{"0", "shift 11"} << "12 Files Selected";
  QTest::newRow("a click replaces the selection")
      << QStringList{"0", "shift 11", "5"} << "1 File Selected";
  QTest::newRow("control-click removes the last one")
      << QStringList{"4", "ctrl 4"} << "Select Input Files";
}

void Form1Test::selectionSummary() {
  QFETCH(QStringList, clicks);
  QFETCH(QString, panel);
  // Opening a file for writing creates it empty, and the unnamed QFile closes it again at once.
  for (int i = 1; i <= 12; ++i)
    QVERIFY(QFile(dir_->filePath(QString("f%1").arg(i))).open(QIODevice::WriteOnly));
  // The window was built by init() while the directory was still empty. Sending the list's own
  // signal for the same directory makes the window read it again, as an alternative to a new
  // MakeForm().
  Dir1()->openRequested(QDir::toNativeSeparators(dir_->path()));
  ShowForm();
  QCOMPARE(File1()->count(), 12);
  for (const QString& click : clicks) ClickFile(click);
  QCOMPARE(Panel(2), panel);
}

void Form1Test::lists() {
  // Mixed case and a hidden name, to show that the file list sorts without regard to case and
  // leaves names with a leading dot out.
  for (const char* name : {"b.dat", "A.dat", "c", ".hidden"}) {
    QVERIFY(QFile(dir_->filePath(name)).open(QIODevice::WriteOnly));
  }
  QVERIFY(QDir(dir_->path()).mkdir("Sub"));
  QVERIFY(QDir(dir_->path()).mkdir("archive"));
  QVERIFY(QDir(dir_->path()).mkdir(".cache"));
  // A new window, because the one from init() was built before these entries existed.
  MakeForm();

  QStringList files;
  for (int row = 0; row < File1()->count(); ++row) files << File1()->item(row)->text();
  QCOMPARE(files, (QStringList{"A.dat", "b.dat", "c"}));

  // The directory list shows the path down to the open directory first, one entry for each level,
  // and its subdirectories after that.
  const QStringList ancestors = AncestorPaths(QDir::toNativeSeparators(dir_->path()));
  QStringList expected;
  for (const QString& path : ancestors) expected << EntryName(path);
  // "archive" comes before "Sub", though capitals sort first in plain byte order, and ".cache" is
  // missing because it is hidden.
  expected << "archive"
           << "Sub";
  QStringList shown;
  for (int row = 0; row < Dir1()->count(); ++row) shown << Dir1()->item(row)->text();
  QCOMPARE(shown, expected);
  // The open directory is the last of the ancestors. With three of them it is row 2, and row 3 is
  // its first subdirectory, which the next line looks up.
  QCOMPARE(Dir1()->currentRow(), ancestors.size() - 1);
  QCOMPARE(DirectoryList::EntryPath(*Dir1()->item(ancestors.size())), Path("archive"));
}

void Form1Test::directoryChangeResetsSelection_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("double-click") << "double-click";
  QTest::newRow("Enter") << "enter";
}

// Follows one change of directory through the window: files are selected, the highlight moves
// without effect, then the directory is opened in the way the row names.
void Form1Test::directoryChangeResetsSelection() {
  QFETCH(QString, how);
  for (const char* name : {"one", "two"}) {
    QVERIFY(QFile(dir_->filePath(name)).open(QIODevice::WriteOnly));
  }
  QVERIFY(QDir(dir_->path()).mkdir("sub"));
  QVERIFY(QFile(dir_->filePath("sub/inner")).open(QIODevice::WriteOnly));
  MakeForm();
  ShowForm();
  ClickFile("0");
  ClickFile("ctrl 1");
  QCOMPARE(Panel(2), QString("2 Files Selected"));

  // Moving the highlight alone opens nothing.
  DirectoryList* dir1 = Dir1();
  dir1->setFocus();
  // The highlight starts on the open directory, the last of the ancestors, so one step down lands
  // on its first subdirectory.
  QTest::keyClick(dir1, Qt::Key_Down);
  QCOMPARE(DirectoryList::EntryPath(*dir1->currentItem()), Path("sub"));
  QCOMPARE(File1()->count(), 2);
  QCOMPARE(Panel(2), QString("2 Files Selected"));

  if (how == "enter") {
    QTest::keyClick(dir1, Qt::Key_Return);
  } else {
    const QRect entry = dir1->visualItemRect(dir1->currentItem());
    // The position is taken in the viewport's coordinates, so the viewport gets the double-click.
    DoubleClick(dir1->viewport(), entry.center());
  }
  QCOMPARE(dir1->directory(), Path("sub"));
  QCOMPARE(File1()->count(), 1);
  QCOMPARE(File1()->item(0)->text(), QString("inner"));
  QVERIFY(File1()->selectedItems().isEmpty());
  QCOMPARE(Panel(2), QString("Select Input Files"));
  // The settings must agree with the empty list: a file chosen in the directory left behind may
  // not stay on as an input.
  QCOMPARE(form_->CollectSettings().inputs.size(), std::size_t{0});
}

void Form1Test::driveChange() {
  // Two stand-in drives: one readable directory and one that does not exist.
  QVERIFY(QDir(dir_->path()).mkpath("volume/top"));
  QVERIFY(QFile(dir_->filePath("volume/on-volume")).open(QIODevice::WriteOnly));
  QVERIFY(QFile(dir_->filePath("here")).open(QIODevice::WriteOnly));
  const QString start_drive = DriveOf(QDir::currentPath());
  const QString volume = Path("volume");
  const QString missing = Path("no-volume");
  // Passes its own roots in place of the machine's drives, so the test knows which can be read.
  MakeForm({start_drive, volume, missing});
  ShowForm();
  auto* drive1 = Find<QComboBox>("Drive1");
  QCOMPARE(drive1->currentText(), start_drive);
  ClickFile("0");
  QCOMPARE(Panel(2), QString("1 File Selected"));

  // Changing the index from code sends the same change signal as a choice by the user, so the
  // window reacts to it.
  drive1->setCurrentIndex(drive1->findText(volume));
  QCOMPARE(Dir1()->directory(), volume);
  QCOMPARE(File1()->count(), 1);
  QCOMPARE(File1()->item(0)->text(), QString("on-volume"));
  QCOMPARE(Panel(2), QString("Select Input Files"));

  {
    // Must exist before the drive changes, because the message is shown and answered while
    // setCurrentIndex() is still running.
    MessageAnswerer answerer;
    drive1->setCurrentIndex(drive1->findText(missing));
    QCOMPARE(answerer.messages().size(), 1);
    QCOMPARE(answerer.messages()[0].icon, QMessageBox::Critical);
    const QString start = "Cannot read drive " + missing + ": ";
    QVERIFY2(answerer.messages()[0].text.startsWith(start),
             qPrintable(answerer.messages()[0].text));
    // The reason after the colon is worded by the system and may vary, so the test asks just that
    // there is one.
    QVERIFY(answerer.messages()[0].text.size() > start.size());
  }
  // After the failure the combo box is back on the last drive that could be read, and both lists
  // still show that drive.
  QCOMPARE(drive1->currentText(), volume);
  QCOMPARE(Dir1()->directory(), volume);
  QCOMPARE(File1()->item(0)->text(), QString("on-volume"));

  // The drive of the current directory brings the lists back to it.
  drive1->setCurrentIndex(drive1->findText(start_drive));
  // This drive leads back to the program's current directory, and not to the root of the drive.
  QCOMPARE(Dir1()->directory(), QDir::toNativeSeparators(QDir::currentPath()));
  QCOMPARE(File1()->item(0)->text(), QString("here"));
}

void Form1Test::unreadableDirectory() {
  QVERIFY(QFile(dir_->filePath("kept")).open(QIODevice::WriteOnly));
  QVERIFY(QDir(dir_->path()).mkdir("gone"));
  MakeForm();
  ShowForm();
  ClickFile("0");
  // Removed after it was listed, so that not even root can read it.
  QVERIFY(QDir(dir_->path()).rmdir("gone"));
  {
    MessageAnswerer answerer;
    // Sends the signal directly with a path that the list still shows but that no longer exists on
    // disk.
    Dir1()->openRequested(Path("gone"));
    QCOMPARE(answerer.messages().size(), 1);
    const testing::ShownMessage& message = answerer.messages()[0];
    QCOMPARE(message.icon, QMessageBox::Critical);
    QCOMPARE(message.title, QString("Varnel"));
    QVERIFY2(message.text.startsWith("Cannot read directory " + Path("gone") + ": "),
             qPrintable(message.text));
    QVERIFY(message.text.size() > ("Cannot read directory " + Path("gone") + ": ").size());
  }
  // A failed change leaves everything as it was: the open directory, the drive, the files, and
  // even the selection with its count in the panel.
  QCOMPARE(Dir1()->directory(), QDir::toNativeSeparators(dir_->path()));
  QCOMPARE(Find<QComboBox>("Drive1")->currentText(), DriveOf(dir_->path()));
  QCOMPARE(File1()->count(), 1);
  QCOMPARE(File1()->selectedItems().size(), 1);
  QCOMPARE(Panel(2), QString("1 File Selected"));
}

// Sets each control away from its starting value, clicks "Execute" and compares the settings that
// the window sends. Text is put into boxes that end up disabled too, to show that their contents
// are passed on.
void Form1Test::executeRequestCarriesSettings() {
  for (const char* name : {"a", "b", "c"}) {
    QVERIFY(QFile(dir_->filePath(name)).open(QIODevice::WriteOnly));
  }
  MakeForm();
  ShowForm();
  // Selects "a" and "c" and leaves out "b" between them, so the inputs have to follow the
  // selection and not a range.
  ClickFile("0");
  ClickFile("ctrl 2");
  QTest::mouseClick(Find<QCheckBox>("Check1(1)"), Qt::LeftButton);
  QTest::mouseClick(Find<QCheckBox>("Check1(3)"), Qt::LeftButton);
  Find<QComboBox>("Combo1")->setEditText("|");
  QTest::mouseClick(Find<QRadioButton>("Option3"), Qt::LeftButton);
  QTest::mouseClick(Find<QRadioButton>("Option2"), Qt::LeftButton);
  Find<QLineEdit>("Text1")->setText("single.txt");
  Find<QLineEdit>("Text3")->setText("sections");
  // Check2 stays unticked, so this text must not arrive: the area code is expected to be absent
  // further down.
  Find<QLineEdit>("Text4")->setText("9999");
  QTest::mouseClick(Find<QRadioButton>("Option6"), Qt::LeftButton);
  Find<QComboBox>("Combo2")->setCurrentIndex(2);
  Find<QLineEdit>("Text2")->setText("17");

  // The window itself runs nothing: "Execute" hands the settings on.
  controller_.reset();
  QSignalSpy requests(form_.get(), &Form1::executeRequested);
  MessageAnswerer answerer;
  QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);
  QCOMPARE(requests.size(), 1);
  QVERIFY(answerer.messages().isEmpty());

  // What a control holds is read whether it is enabled or not.
  const auto settings = requests[0][0].value<RunSettings>();
  QCOMPARE(settings.inputs.size(), std::size_t{2});
  const std::string directory = QDir::toNativeSeparators(dir_->path()).toStdString();
  QCOMPARE(settings.inputs[0].directory, directory);
  QCOMPARE(settings.inputs[0].name, std::string("a"));
  QCOMPARE(settings.inputs[1].name, std::string("c"));
  // In the order of the Check1 boxes; the two clicked above, 1 and 3, are the ones switched off.
  const FieldChecks checks = {true, false, true, false, true, true, true, true};
  const FieldSelection fields = SelectFields(checks);
  // With both ends given for each range, a difference in length fails as well as a difference in
  // content.
  QVERIFY(std::equal(settings.fields.begin(), settings.fields.end(), fields.begin(), fields.end()));
  QVERIFY(!settings.delimited);
  QCOMPARE(settings.delimiter, std::string("|"));
  QVERIFY(settings.per_section_output);
  QCOMPARE(settings.output_path, std::string("single.txt"));
  QCOMPARE(settings.output_dir, std::string("sections"));
  QVERIFY(!settings.area_code.has_value());
  QVERIFY(settings.filter.has_value());
  QVERIFY(settings.filter->field == FieldId::kIncomingGroup);
  QCOMPARE(settings.filter->text, std::string("17"));
}

// Runs a whole extraction from the window. The files have 2, 5 and 1 records, and the first and
// third are selected, so 3 records are expected; any other choice of files would give another
// total.
void Form1Test::executeWritesOutput() {
  WriteBillingFile(dir_->filePath("a.dat"), 2);
  WriteBillingFile(dir_->filePath("b.dat"), 5);
  WriteBillingFile(dir_->filePath("c.dat"), 1);
  MakeForm();
  ShowForm();
  ClickFile("0");
  ClickFile("ctrl 2");
  const QString output = dir_->filePath("out.txt");
  Find<QLineEdit>("Text1")->setText(QDir::toNativeSeparators(output));
  // Switches the duration off, so each expected line has seven fields and not eight.
  Find<QCheckBox>("Check1(4)")->setChecked(false);

  // Has to be there before the click: the run and its closing message both happen inside
  // mouseClick(), which returns when they are over.
  MessageAnswerer answerer;
  QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);

  QCOMPARE(answerer.messages().size(), 1);
  const testing::ShownMessage& summary = answerer.messages()[0];
  QCOMPARE(summary.icon, QMessageBox::Information);
  QCOMPARE(summary.title, QString("Varnel"));
  // The run may cross from one second of the clock to the next, so both 0 and 1 are accepted.
  QVERIFY2(QRegularExpression("^3 Records Written from 2 Files in 0 Minutes and [01] Seconds$")
               .match(summary.text)
               .hasMatch(),
           qPrintable(summary.text));

  QFile file(output);
  QVERIFY(file.open(QIODevice::ReadOnly));
  // The year is taken from today's date, because the billing file's header gives just a day and a
  // month.
  const QByteArray line = QByteArray::number(QDate::currentDate().year()) +
                          "/07/14,20:30:05,23456,9841234560,3,101,17\r\n";
  QCOMPARE(file.readAll(), line + line + line);

  // After the run the progress is cleared and the second panel is empty, while the selected files
  // and the ticked fields stay as the user left them.
  QCOMPARE(Find<QProgressBar>("ProgressBar1")->value(), 0);
  QCOMPARE(Panel(2), QString());
  QCOMPARE(File1()->selectedItems().size(), 2);
  QVERIFY(!Find<QCheckBox>("Check1(4)")->isChecked());
}

// A selected input that is gone by the time of the run is named and the run
// goes on; an output that cannot be written ends it without a summary.
void Form1Test::executeReportsFailures() {
  WriteBillingFile(dir_->filePath("a.dat"), 2);
  WriteBillingFile(dir_->filePath("b.dat"), 1);
  MakeForm();
  ShowForm();
  ClickFile("0");
  ClickFile("ctrl 1");
  // Removed after it was listed and selected, so the run is the first to notice.
  QVERIFY(QFile::remove(dir_->filePath("a.dat")));
  const QString output = dir_->filePath("out.txt");
  Find<QLineEdit>("Text1")->setText(QDir::toNativeSeparators(output));
  {
    MessageAnswerer answerer;
    QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);
    QCOMPARE(answerer.messages().size(), 2);
    QCOMPARE(answerer.messages()[0].icon, QMessageBox::Critical);
    QVERIFY2(
        answerer.messages()[0].text.startsWith(
            "Cannot read input file " + QDir::toNativeSeparators(dir_->filePath("a.dat")) + ": "),
        qPrintable(answerer.messages()[0].text));
    QCOMPARE(answerer.messages()[1].icon, QMessageBox::Information);
    // The missing file counts among the two files, but the one record comes from "b.dat".
    QVERIFY(answerer.messages()[1].text.startsWith("1 Records Written from 2 Files in "));
  }
  // /dev/full is a Linux device on which each write fails as if the disk were full. Where it does
  // not exist, the rest of the test is skipped.
  if (!QFile::exists("/dev/full")) QSKIP("no /dev/full");
  Find<QLineEdit>("Text1")->setText("/dev/full");
  MessageAnswerer answerer;
  QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);
  // The selection still holds the missing file, so its error comes first again; the second message
  // is now the write error in place of the summary.
  QCOMPARE(answerer.messages().size(), 2);
  QCOMPARE(answerer.messages()[1].icon, QMessageBox::Critical);
  QCOMPARE(answerer.messages()[1].text,
           QString("Cannot write output file /dev/full: No space left on device"));
  QCOMPARE(Find<QProgressBar>("ProgressBar1")->value(), 0);
  QCOMPARE(Panel(2), QString());
}

// The output named as the selected input, under another spelling, is
// refused with one error message, and the billing file stays as it was.
void Form1Test::executeRefusesAnOutputThatIsAnInput() {
  WriteBillingFile(dir_->filePath("a.dat"), 2);
  QFile input(dir_->filePath("a.dat"));
  QVERIFY(input.open(QIODevice::ReadOnly));
  const QByteArray bytes = input.readAll();
  input.close();
  // The directory has to exist, since a POSIX system resolves "sub/../a.dat" by really passing
  // through "sub".
  QVERIFY(QDir(dir_->path()).mkdir("sub"));
  MakeForm();
  ShowForm();
  ClickFile("0");
  const QString output = QDir::toNativeSeparators(dir_->path() + "/sub/../a.dat");
  Find<QLineEdit>("Text1")->setText(output);
  MessageAnswerer answerer;
  QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);
  QCOMPARE(answerer.messages().size(), 1);
  QCOMPARE(answerer.messages()[0].icon, QMessageBox::Critical);
  QCOMPARE(answerer.messages()[0].text, "output '" + output + "' is the input file 'a.dat'");
  // Reopens the file by the same QFile, which starts again from the beginning, and compares it
  // with the bytes read before the run.
  QVERIFY(input.open(QIODevice::ReadOnly));
  QCOMPARE(input.readAll(), bytes);
}

// The second row has both faults at once and shows the order of the checks: the missing file is
// reported and the missing field is not.
void Form1Test::executeChecks_data() {
  QTest::addColumn<bool>("file_selected");
  QTest::addColumn<bool>("field_ticked");
  QTest::addColumn<QString>("message");
  QTest::newRow("no file") << false << true << "Please select atleast one input File to proceed";
  QTest::newRow("no file and no field")
      << false << false << "Please select atleast one input File to proceed";
  QTest::newRow("no field") << true << false << "Please select atleast one Option to print";
}

void Form1Test::executeChecks() {
  QFETCH(bool, file_selected);
  QFETCH(bool, field_ticked);
  QFETCH(QString, message);
  WriteBillingFile(dir_->filePath("a.dat"), 1);
  MakeForm();
  ShowForm();
  if (file_selected) ClickFile("0");
  if (!field_ticked) {
    for (int k = 0; k < 8; ++k) Find<QCheckBox>(QString("Check1(%1)").arg(k))->setChecked(false);
  }
  // Kept for the comparison at the end, because its text depends on whether the row selects a
  // file.
  const QString panel = Panel(2);
  const QString output = dir_->filePath("out.txt");
  Find<QLineEdit>("Text1")->setText(QDir::toNativeSeparators(output));

  MessageAnswerer answerer;
  QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);
  QCOMPARE(answerer.messages().size(), 1);
  QCOMPARE(answerer.messages()[0].icon, QMessageBox::Critical);
  QCOMPARE(answerer.messages()[0].title, QString("Varnel"));
  QCOMPARE(answerer.messages()[0].text, message);
  // The refusal must come before the output is opened, or an empty file would be left behind.
  QVERIFY(!QFile::exists(output));
  QCOMPARE(Panel(2), panel);
}

// A run keeps the window alive by handling events while it works. The test uses that to send
// clicks, keys and a close request from inside the run, and then checks that none of them had an
// effect, then or later.
void Form1Test::inputDuringRunIsDropped() {
  WriteBillingFile(dir_->filePath("a.dat"), 600);
  MakeForm();
  ShowForm();
  ClickFile("0");
  Find<QLineEdit>("Text1")->setText(QDir::toNativeSeparators(dir_->filePath("out.txt")));
  auto* date = Find<QCheckBox>("Check1(0)");
  auto* time = Find<QCheckBox>("Check1(1)");
  auto* calling = Find<QCheckBox>("Check1(2)");
  // The space bar sent later goes to this box, so it has the focus beforehand.
  time->setFocus();

  // Waits inside the run for its first file to be announced, then sends input.
  QString status_during_run;
  QTimer intruder;
  // Captures local variables by reference; this holds because the timer is a local too and is gone
  // when the test returns.
  connect(&intruder, &QTimer::timeout, form_.get(), [&] {
    // The timer may fire before the run has announced a file, so it goes on trying until the panel
    // says so.
    if (!Panel(2).startsWith("Processing")) return;
    // Stopped first, so that the input is sent once even if handling it lets further timer events
    // through.
    intruder.stop();
    status_during_run = Panel(2);
    QTest::mouseClick(date, Qt::LeftButton);
    QTest::keyClick(time, Qt::Key_Space);
    // Outside a run this button closes the window, and the double-click after it opens the about
    // window.
    QTest::mouseClick(Find<QPushButton>("Command1"), Qt::LeftButton);
    DoubleClick(form_.get(), QPoint(316, 50));
    // Queued input, as the system delivers it while the run holds the thread.
    QCoreApplication::postEvent(calling, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, {}, " "));
    // The event queue takes ownership of a posted event and deletes it after delivery. The release
    // is posted as well, because a check box toggles when the key comes up.
    QCoreApplication::postEvent(calling, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, {}, " "));
    form_->close();
  });
  // An interval of 0 makes the timer fire each time events are handled, so it can act as soon as
  // the run handles some.
  intruder.start(0);
  MessageAnswerer answerer;
  QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);

  // Proves that the input was really sent during the run. Had the timer never found the panel's
  // text, this string would be empty and the test would fail here.
  QCOMPARE(status_during_run, QString("Processing a.dat  1 of 1"));
  QCOMPARE(answerer.messages().size(), 1);
  // Delivers whatever is still queued, so that a key press merely held back until after the run
  // would show up in the checks below.
  QCoreApplication::sendPostedEvents();
  QVERIFY(date->isChecked());
  QVERIFY(time->isChecked());
  QVERIFY(calling->isChecked());
  QVERIFY(form_->isVisible());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    QVERIFY(window->objectName() != "Form2" || !window->isVisible());
  }
  // Input works again once the run is over.
  QTest::mouseClick(date, Qt::LeftButton);
  QVERIFY(!date->isChecked());
}

// Points are in window pixels. With the layout from controls_data(), the first frame ends at x 313
// and the next starts at 320, so x 316 lies in the gap; y 342 lies between the frame's end at 332
// and the buttons' start at 352.
void Form1Test::aboutDoubleClick_data() {
  QTest::addColumn<QPoint>("point");
  QTest::addColumn<bool>("opens");
  QTest::newRow("background between the frames") << QPoint(316, 50) << true;
  QTest::newRow("background around the buttons") << QPoint(400, 342) << true;
  QTest::newRow("background left of the frames") << QPoint(3, 200) << true;
  QTest::newRow("frame") << QPoint(150, 120) << false;
  QTest::newRow("frame caption") << QPoint(30, 10) << false;
  // The box's own corner: the frame's 120, 120 plus the box's 240, 360 inside it.
  QTest::newRow("check box") << Pixels(360, 480, 0, 0).topLeft() << false;
  QTest::newRow("disabled text box") << Pixels(2500, 2800, 0, 0).topLeft() << false;
  QTest::newRow("button") << Pixels(5400, 5460, 0, 0).topLeft() << false;
  QTest::newRow("status bar") << QPoint(150, 410) << false;
  QTest::newRow("progress bar") << QPoint(400, 410) << false;
}

void Form1Test::aboutDoubleClick() {
  QFETCH(QPoint, point);
  QFETCH(bool, opens);
  ShowForm();
  QWidget* target = form_->childAt(point);
  // No child at the point means bare background, the one place where a double-click opens the
  // about window. This also guards the rows against a layout that has moved.
  QCOMPARE(target == nullptr, opens);
  if (target == nullptr) target = form_.get();
  const MessageAnswerer answerer;  // a double-click on "Execute" runs it
  // The point is converted from the window's coordinates to those of the widget that gets the
  // click.
  DoubleClick(target, target->mapFrom(form_.get(), point));
  int shown = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == "Form2" && window->isVisible()) ++shown;
  }
  QCOMPARE(shown, opens ? 1 : 0);
}

void Form1Test::cancelClosesEverything() {
  ShowForm();
  DoubleClick(form_.get(), QPoint(316, 50));
  // A QPointer turns null by itself when its widget is destroyed, which lets the last check tell a
  // deleted about window from a hidden one.
  QPointer<QWidget> about;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == "Form2") about = window;
  }
  QVERIFY(about != nullptr);
  QTest::mouseClick(Find<QPushButton>("Command1"), Qt::LeftButton);
  QVERIFY(!form_->isVisible());
  // The about window has to be destroyed by the time the click returns, not merely closed.
  QVERIFY(about == nullptr);
}

}  // namespace varnel

// Supplies main(): it creates the QApplication that widgets need and runs the slots of the class.
// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(varnel::Form1Test)
#include "form1_test.moc"
