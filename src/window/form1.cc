#include "window/form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <limits>

#include "platform/paths.h"
#include "varnel/version.h"
#include "window/directory_list.h"
#include "window/folder_lists.h"
#include "window/form2.h"
#include "window/local_text.h"
#include "window/twips.h"
#include "window/window_look.h"
#include "window/window_screen.h"

namespace varnel {
namespace {

constexpr int kClientWidth = 7695;
constexpr int kClientHeight = 6315;
constexpr int kProgressSteps = 300;
constexpr int kStatusBarHeight = 375;
// Panel 2 takes what panels 1 and 3 and the gaps between them leave.
constexpr int kPanel1Pixels = Twips(1200);
constexpr int kPanel3Pixels = Twips(3000);
constexpr int kPanelGapPixels = 2;
constexpr int kPanelTopPixels = 2;
constexpr int kPanelIndentPixels = 2;

constexpr const char* kSelectInputFiles = "Select Input Files";

template <typename Control>
Control* Place(QWidget* parent, const char* name, QRect geometry) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

template <typename Button>
Button* PlaceButton(QWidget* parent, const char* name, QRect geometry, const char* caption) {
  auto* button = Place<Button>(parent, name, geometry);
  button->setText(QString::fromLatin1(caption));
  return button;
}

QLineEdit* PlaceText(QWidget* parent, const char* name, QRect geometry, const QString& text) {
  auto* box = Place<QLineEdit>(parent, name, geometry);
  box->setMaxLength(std::numeric_limits<int>::max());
  box->setText(text);
  return box;
}

}  // namespace

Form1::Form1(QWidget* parent) : Form1(DriveRoots(), parent) {}

Form1::Form1(const QStringList& drive_roots, QWidget* parent) : QWidget(parent) {
  setObjectName("Form1");
  setFont(WindowFont());
  setWindowIcon(ProgramIcon());
  MakeFixedWindow(*this, Twips(kClientWidth), Twips(kClientHeight));
  BuildDataOptions();
  BuildFilter();
  BuildOutputOptions();
  BuildDelimiter();
  BuildInputSelection();
  BuildButtons();
  BuildStatusBar();
  SetTabOrder();
  ConnectHandlers();
  Load();
  StartLists(drive_roots);
  CentreOnScreen(*this);
  check1_[0]->setFocus();
}

Form1::~Form1() { delete about_.data(); }

void Form1::BuildDataOptions() {
  frame1_ = Place<QGroupBox>(this, "Frame1", TwipsRect(120, 120, 4575, 1880));
  frame1_->setTitle("Data Options");
  struct Box {
    int left, top, width;
    const char* caption;
  };
  static constexpr Box kBoxes[] = {
      {240, 360, 1215, "Date"},
      {240, 720, 1215, "Time"},
      {240, 1080, 1455, "Calling Number"},
      {240, 1440, 1695, "Called Number"},
      {2280, 360, 1215, "Duration"},
      {2280, 720, 1215, "Units"},
      {2280, 1080, 2055, "O/G Trunk Group Name"},
      {2280, 1440, 2175, "I/C Trunk Group Name"},
  };
  for (std::size_t k = 0; k < check1_.size(); ++k) {
    const Box& box = kBoxes[k];
    const QByteArray name = "Check1(" + QByteArray::number(static_cast<int>(k)) + ")";
    check1_[k] = PlaceButton<QCheckBox>(frame1_, name.constData(),
                                        TwipsRect(box.left, box.top, box.width, 255), box.caption);
    check1_[k]->setChecked(true);
  }
}

void Form1::BuildFilter() {
  frame5_ = Place<QGroupBox>(this, "Frame5", TwipsRect(120, 2040, 4575, 1150));
  frame5_->setTitle("Filter");
  option5_ =
      PlaceButton<QRadioButton>(frame5_, "Option5", TwipsRect(240, 260, 1815, 255), "All Records");
  option6_ = PlaceButton<QRadioButton>(frame5_, "Option6", TwipsRect(2280, 260, 1695, 255),
                                       "Selected Records");
  option5_->setChecked(true);
  combo2_ = Place<QComboBox>(frame5_, "Combo2", TwipsRect(240, 640, 1575, 315));
  combo2_->addItems({"Calling No", "Called No", "ITgp ID", "OTgp ID"});
  combo2_->setEnabled(false);
  text2_ = PlaceText(frame5_, "Text2", TwipsRect(2280, 640, 2175, 285), {});
  text2_->setEnabled(false);
}

void Form1::BuildOutputOptions() {
  frame3_ = Place<QGroupBox>(this, "Frame3", TwipsRect(120, 3240, 4575, 1755));
  frame3_->setTitle("Output Options");
  option1_ = PlaceButton<QRadioButton>(frame3_, "Option1", TwipsRect(240, 320, 1575, 255),
                                       "Single Output File");
  option1_->setChecked(true);
  text1_ = PlaceText(frame3_, "Text1", TwipsRect(2280, 320, 2175, 285),
                     FromLocal8Bit(platform::DefaultSingleOutputPath()));
  option2_ = PlaceButton<QRadioButton>(frame3_, "Option2", TwipsRect(240, 800, 1935, 195),
                                       "Multi File O/P Directory");
  text3_ = PlaceText(frame3_, "Text3", TwipsRect(2280, 800, 2175, 285), {});
  check2_ = PlaceButton<QCheckBox>(frame3_, "Check2", TwipsRect(240, 1200, 1935, 255),
                                   "Prefix Area Code");
  text4_ = PlaceText(frame3_, "Text4", TwipsRect(2280, 1200, 2175, 285), "4565");
  text4_->setEnabled(false);
}

void Form1::BuildDelimiter() {
  frame4_ = Place<QGroupBox>(this, "Frame4", TwipsRect(120, 5040, 4575, 800));
  frame4_->setTitle("Delimiter");
  option3_ =
      PlaceButton<QRadioButton>(frame4_, "Option3", TwipsRect(240, 300, 1215, 255), "Fixed Width");
  option4_ = PlaceButton<QRadioButton>(frame4_, "Option4", TwipsRect(2280, 300, 1215, 255),
                                       "Delimited by ");
  option4_->setChecked(true);
  combo1_ = Place<QComboBox>(frame4_, "Combo1", TwipsRect(3600, 300, 855, 315));
  combo1_->setEditable(true);
  combo1_->setInsertPolicy(QComboBox::NoInsert);
  combo1_->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
  combo1_->addItems({"Comma", "Tab", "Space"});
  combo1_->setCurrentIndex(0);
  // The box is narrow: show the start of the text, not its end.
  combo1_->lineEdit()->setCursorPosition(0);
}

void Form1::BuildInputSelection() {
  frame2_ = Place<QGroupBox>(this, "Frame2", TwipsRect(4800, 120, 2775, 4860));
  frame2_->setTitle("Input File Selection");
  drive1_ = Place<QComboBox>(frame2_, "Drive1", TwipsRect(120, 360, 2535, 315));
  dir1_ = Place<DirectoryList>(frame2_, "Dir1", TwipsRect(120, 840, 2535, 990));
  file1_ = Place<QListWidget>(frame2_, "File1", TwipsRect(120, 1980, 2535, 2625));
  file1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  file1_->setUniformItemSizes(true);
}

void Form1::BuildButtons() {
  command2_ =
      PlaceButton<QPushButton>(this, "Command2", TwipsRect(4920, 5280, 1095, 375), "Execute");
  command1_ =
      PlaceButton<QPushButton>(this, "Command1", TwipsRect(6360, 5280, 1095, 375), "Cancel");
  // Neither is the window's default button; Enter still presses the focused one.
  for (QPushButton* button : {command1_, command2_}) {
    button->setDefault(false);
    button->setAutoDefault(true);
  }
}

void Form1::BuildStatusBar() {
  sbr_ = Place<QWidget>(this, "SBR", TwipsRect(0, 5940, kClientWidth, kStatusBarHeight));
  sbr_->setFont(StatusBarFont());
  const int height = sbr_->height() - kPanelTopPixels;
  const int panel2_left = kPanel1Pixels + kPanelGapPixels;
  const int panel3_left = sbr_->width() - kPanel3Pixels;
  const QRect geometries[] = {
      {0, kPanelTopPixels, kPanel1Pixels, height},
      {panel2_left, kPanelTopPixels, panel3_left - kPanelGapPixels - panel2_left, height},
      {panel3_left, kPanelTopPixels, kPanel3Pixels, height},
  };
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    const QByteArray name = "Panel" + QByteArray::number(static_cast<int>(i) + 1);
    panels_[i] = Place<QLabel>(sbr_, name.constData(), geometries[i]);
    panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panels_[i]->setTextFormat(Qt::PlainText);
    panels_[i]->setIndent(kPanelIndentPixels);
  }
  progress_bar1_ = Place<QProgressBar>(this, "ProgressBar1", TwipsRect(4720, 6000, 2940, 300));
  progress_bar1_->setRange(0, kProgressSteps);
  progress_bar1_->setValue(0);
  progress_bar1_->setTextVisible(false);
  progress_bar1_->raise();
}

void Form1::SetTabOrder() {
  QWidget* const order[] = {
      check1_[0], check1_[4], check1_[1], check1_[5], check1_[2], check1_[6], check1_[3],
      check1_[7], option5_,   option6_,   combo2_,    text2_,     option1_,   text1_,
      option2_,   text3_,     check2_,    text4_,     option3_,   option4_,   combo1_,
      drive1_,    dir1_,      file1_,     command2_,  command1_,
  };
  for (std::size_t i = 1; i < std::size(order); ++i) {
    setTabOrder(order[i - 1], order[i]);
  }
}

void Form1::ConnectHandlers() {
  // Tab stops only on the chosen button of each group; a click or an arrow
  // key still reaches the others.
  for (QRadioButton* option : {option1_, option2_, option3_, option4_, option5_, option6_}) {
    const auto keep_tab_stop = [option](bool chosen) {
      option->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::ClickFocus);
    };
    keep_tab_stop(option->isChecked());
    connect(option, &QRadioButton::toggled, option, keep_tab_stop);
  }
  const auto when_chosen = [this](QRadioButton* option, auto effect) {
    connect(option, &QRadioButton::toggled, this, [effect](bool chosen) {
      if (chosen) effect();
    });
  };
  when_chosen(option1_, [this] {
    text3_->setEnabled(false);
    text1_->setEnabled(true);
  });
  when_chosen(option2_, [this] {
    text3_->setEnabled(true);
    text1_->setEnabled(false);
  });
  when_chosen(option3_, [this] { combo1_->setEnabled(false); });
  when_chosen(option4_, [this] { combo1_->setEnabled(true); });
  when_chosen(option5_, [this] {
    combo2_->setEnabled(false);
    text2_->setEnabled(false);
  });
  when_chosen(option6_, [this] {
    combo2_->setEnabled(true);
    text2_->setEnabled(true);
  });
  connect(check2_, &QCheckBox::toggled, text4_, &QLineEdit::setEnabled);
  connect(drive1_, &QComboBox::currentIndexChanged, this, &Form1::ChooseDrive);
  connect(dir1_, &DirectoryList::openRequested, this, &Form1::OpenDirectory);
  // A click on an entry that is already the whole selection changes nothing
  // but still brings the summary back.
  connect(file1_, &QListWidget::itemSelectionChanged, this, &Form1::ShowSelectionSummary);
  connect(file1_, &QListWidget::itemClicked, this, &Form1::ShowSelectionSummary);
  connect(command2_, &QPushButton::clicked, this, &Form1::Execute);
  connect(command1_, &QPushButton::clicked, this, &Form1::close);
}

void Form1::Load() {
  text3_->setText(FromLocal8Bit(platform::ExecutableFolder()));
  text3_->setEnabled(false);
  panels_[0]->setText(DatePanelText(QDate::currentDate(), QLocale::system()));
  panels_[1]->setText(kSelectInputFiles);
  setWindowTitle(MainCaption(kVersionMajor, kVersionMinor));
  combo2_->setCurrentIndex(0);
}

void Form1::StartLists(const QStringList& drive_roots) {
  const QSignalBlocker quiet(drive1_);
  drive1_->addItems(drive_roots);
  const QString start = QDir::toNativeSeparators(QDir::currentPath());
  const QString start_drive = DriveOf(start);
  if (drive1_->findText(start_drive) < 0) drive1_->addItem(start_drive);
  // A current directory that cannot be listed leaves the lists empty; the
  // operator picks another drive or directory from there.
  MoveLists(start, start_drive, {});
}

void Form1::ChooseDrive(int index) {
  if (index < 0) return;
  const QString root = drive1_->itemText(index);
  if (!MoveLists(DriveCurrentDirectory(root), root, tr("drive %1").arg(root))) return;
  panels_[1]->setText(kSelectInputFiles);
}

void Form1::OpenDirectory(const QString& directory) {
  const QString drive = DriveOf(directory);
  MoveLists(directory, drive1_->findText(drive) < 0 ? drive_ : drive,
            tr("directory %1").arg(directory));
}

// Points Drive1, Dir1 and File1 at the directory. When it cannot be listed
// the error names `unreadable_what` and all three lists stay where they were.
bool Form1::MoveLists(const QString& directory, const QString& drive,
                      const QString& unreadable_what) {
  const QString error = ListingError(directory);
  const bool readable = error.isEmpty();
  if (readable) drive_ = drive;
  {
    const QSignalBlocker quiet(drive1_);
    drive1_->setCurrentIndex(drive1_->findText(drive_));
  }
  if (!readable) {
    if (!unreadable_what.isEmpty()) {
      ShowMessageBox(*this, QMessageBox::Critical,
                     tr("Cannot read %1: %2").arg(unreadable_what, error));
    }
    return false;
  }
  dir1_->Show(directory);
  {
    const QSignalBlocker quiet(file1_);
    file1_->clear();
    file1_->addItems(FileNames(directory));
  }
  file_directory_ = directory;
  panels_[1]->setText(kSelectInputFiles);
  return true;
}

void Form1::ShowSelectionSummary() {
  int selected = 0;
  for (int row = 0; row < file1_->count(); ++row) {
    if (file1_->item(row)->isSelected()) ++selected;
  }
  if (selected > 1) {
    panels_[1]->setText(QString::number(selected) + " Files Selected");
  } else if (selected == 1) {
    panels_[1]->setText("1 File Selected");
  } else {
    panels_[1]->setText(kSelectInputFiles);
  }
}

RunSettings Form1::CollectSettings() const {
  RunSettings settings;
  const std::string directory = ToLocal8Bit(file_directory_);
  for (int row = 0; row < file1_->count(); ++row) {
    const QListWidgetItem* entry = file1_->item(row);
    if (entry->isSelected()) settings.inputs.push_back({directory, ToLocal8Bit(entry->text())});
  }
  for (std::size_t k = 0; k < check1_.size(); ++k) {
    settings.field_checks[k] = check1_[k]->isChecked();
  }
  settings.delimited = option4_->isChecked();
  settings.delimiter_text = ToLocal8Bit(combo1_->currentText());
  settings.per_section_output = option2_->isChecked();
  settings.output_path = ToLocal8Bit(text1_->text());
  settings.output_dir = ToLocal8Bit(text3_->text());
  settings.area_code_on = check2_->isChecked();
  settings.area_code = ToLocal8Bit(text4_->text());
  settings.filter_on = option6_->isChecked();
  settings.filter_position = combo2_->currentIndex();
  settings.filter_text = ToLocal8Bit(text2_->text());
  return settings;
}

void Form1::Execute() {
  const RunSettings settings = CollectSettings();
  WindowScreen screen(*this, *panels_[1], *progress_bar1_);
  const InputBlocker blocker;
  ExtractionRun(settings, screen, clock_);
}

void Form1::ShowAbout() {
  if (about_ == nullptr) {
    about_ = new Form2;
    connect(about_, &Form2::closed, this, [this] { about_ = nullptr; });
  }
  about_->show();
  about_->raise();
  about_->activateWindow();
}

void Form1::closeEvent(QCloseEvent* event) {
  delete about_.data();
  event->accept();
  QCoreApplication::quit();
}

void Form1::mouseDoubleClickEvent(QMouseEvent* event) {
  // Controls and frames pass up the double-clicks they do not use; only one
  // on the bare background counts.
  if (event->button() == Qt::LeftButton && childAt(event->position().toPoint()) == nullptr) {
    ShowAbout();
  }
}

QString DatePanelText(const QDate& date, const QLocale& locale) {
  return QString::number(date.day()) + ' ' + locale.monthName(date.month(), QLocale::LongFormat) +
         ' ' + QString::number(date.year());
}

QString MainCaption(int major, int minor) {
  return QString("Ruvex [%1.%2] - Tamsel").arg(major).arg(minor);
}

}  // namespace varnel
