// The main window's controls: each at its place in twips, with its caption,
// its starting state and its place in the tab order.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

#include "platform/paths.h"
#include "window/directory_list.h"
#include "window/form1.h"
#include "window/local_text.h"
#include "window/twips.h"
#include "window/window_look.h"
#include "window/window_style.h"

namespace varnel {
namespace {

constexpr int kProgressSteps = 300;
// In twips, unlike the pixel values below. The bar's top at 5940 plus 375 gives 6315, the client
// height of the window, so they must change together.
constexpr int kStatusBarHeight = 375;
// Panel 2 takes what panels 1 and 3 and the gaps between them leave.
constexpr int kPanel1Pixels = Twips(1200);
constexpr int kPanel3Pixels = Twips(3000);
constexpr int kPanelGapPixels = 2;
constexpr int kPanelTopPixels = 2;
constexpr int kPanelIndentPixels = 2;

// Makes a control of the given class, which the parent then owns. The geometry is in pixels from
// the parent's corner, so a control in a frame moves with the frame.
template <typename Control>
Control* Place(QWidget* parent, const char* name, QRect geometry) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

// Serves check boxes, radio buttons and push buttons alike. An '&' in the caption would be taken
// as a shortcut mark, not shown.
template <typename Button>
Button* PlaceButton(QWidget* parent, const char* name, QRect geometry, const char* caption) {
  auto* button = Place<Button>(parent, name, geometry);
  button->setText(QString::fromLatin1(caption));
  return button;
}

QLineEdit* PlaceText(QWidget* parent, const char* name, QRect geometry, const QString& text) {
  auto* box = Place<QLineEdit>(parent, name, geometry);
  // Goes before setText: a QLineEdit holds 32767 characters by default and would cut a longer
  // text.
  box->setMaxLength(std::numeric_limits<int>::max());
  box->setText(text);
  return box;
}

QGroupBox* PlaceFrame(QWidget* parent, const char* name, QRect geometry, const char* caption) {
  auto* frame = Place<QGroupBox>(parent, name, geometry);
  frame->setTitle(QString::fromLatin1(caption));
  return frame;
}

}  // namespace

void Form1::BuildDataOptions() {
  QGroupBox* frame = PlaceFrame(this, "Frame1", TwipsRect(120, 120, 4575, 1880), "Data Options");
  struct Box {
    int left, top, width;
    const char* caption;
  };
  // Entry k describes field_checks_[k], and CollectSettings keeps the same index, so the order
  // decides which field a box switches: entry 4 is Duration. The table needs an entry for each of
  // the eight boxes.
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
  for (std::size_t k = 0; k < field_checks_.size(); ++k) {
    const Box& box = kBoxes[k];
    const QByteArray name = "Check1(" + QByteArray::number(static_cast<int>(k)) + ")";
    field_checks_[k] = PlaceButton<QCheckBox>(
        frame, name.constData(), TwipsRect(box.left, box.top, box.width, 255), box.caption);
    field_checks_[k]->setChecked(true);
  }
}

void Form1::BuildFilter() {
  QGroupBox* frame = PlaceFrame(this, "Frame5", TwipsRect(120, 2040, 4575, 1150), "Filter");
  all_records_option_ =
      PlaceButton<QRadioButton>(frame, "Option5", TwipsRect(240, 260, 1815, 255), "All Records");
  selected_records_option_ = PlaceButton<QRadioButton>(
      frame, "Option6", TwipsRect(2280, 260, 1695, 255), "Selected Records");
  all_records_option_->setChecked(true);
  filter_field_combo_ = Place<QComboBox>(frame, "Combo2", TwipsRect(240, 640, 1575, 315));
  // The position in this list is what CollectSettings passes on as filter_position, so moving a
  // name changes what the numbers mean.
  filter_field_combo_->addItems({"Calling No", "Called No", "ITgp ID", "OTgp ID"});
  // All Records is chosen above, but its handler is connected only later, so the filter's two
  // boxes are switched off by hand.
  filter_field_combo_->setEnabled(false);
  filter_text_ = PlaceText(frame, "Text2", TwipsRect(2280, 640, 2175, 285), {});
  filter_text_->setEnabled(false);
}

void Form1::BuildOutputOptions() {
  QGroupBox* frame = PlaceFrame(this, "Frame3", TwipsRect(120, 3240, 4575, 1755), "Output Options");
  single_file_option_ = PlaceButton<QRadioButton>(frame, "Option1", TwipsRect(240, 320, 1575, 255),
                                                  "Single Output File");
  single_file_option_->setChecked(true);
  output_file_text_ = PlaceText(frame, "Text1", TwipsRect(2280, 320, 2175, 285),
                                FromLocal8Bit(platform::DefaultSingleOutputPath()));
  per_section_option_ = PlaceButton<QRadioButton>(frame, "Option2", TwipsRect(240, 800, 1935, 195),
                                                  "Multi File O/P Directory");
  // Left empty and enabled here; Load puts the program's folder in it and disables it.
  output_dir_text_ = PlaceText(frame, "Text3", TwipsRect(2280, 800, 2175, 285), {});
  area_code_check_ =
      PlaceButton<QCheckBox>(frame, "Check2", TwipsRect(240, 1200, 1935, 255), "Prefix Area Code");
  area_code_text_ = PlaceText(frame, "Text4", TwipsRect(2280, 1200, 2175, 285), "4565");
  // The check box starts without a tick; ticking it enables this box with the text already there.
  area_code_text_->setEnabled(false);
}

void Form1::BuildDelimiter() {
  QGroupBox* frame = PlaceFrame(this, "Frame4", TwipsRect(120, 5040, 4575, 800), "Delimiter");
  fixed_width_option_ =
      PlaceButton<QRadioButton>(frame, "Option3", TwipsRect(240, 300, 1215, 255), "Fixed Width");
  delimited_option_ =
      PlaceButton<QRadioButton>(frame, "Option4", TwipsRect(2280, 300, 1215, 255), "Delimited by ");
  delimited_option_->setChecked(true);
  delimiter_combo_ = Place<QComboBox>(frame, "Combo1", TwipsRect(3600, 300, 855, 315));
  // Lets the user type a delimiter that is not listed; with NoInsert, Enter does not add it to the
  // list.
  delimiter_combo_->setEditable(true);
  delimiter_combo_->setInsertPolicy(QComboBox::NoInsert);
  delimiter_combo_->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
  delimiter_combo_->addItems({"Comma", "Tab", "Space"});
  delimiter_combo_->setCurrentIndex(0);
  // The box is narrow: show the start of the text, not its end.
  delimiter_combo_->lineEdit()->setCursorPosition(0);
}

void Form1::BuildInputSelection() {
  QGroupBox* frame =
      PlaceFrame(this, "Frame2", TwipsRect(4800, 120, 2775, 4860), "Input File Selection");
  drive_list_ = Place<QComboBox>(frame, "Drive1", TwipsRect(120, 360, 2535, 315));
  directory_list_ = Place<DirectoryList>(frame, "Dir1", TwipsRect(120, 840, 2535, 990));
  file_list_ = Place<QListWidget>(frame, "File1", TwipsRect(120, 1980, 2535, 2625));
  file_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Lets the view measure one row and use its size for the rest, which keeps a long listing quick
  // but holds only while the rows are alike.
  file_list_->setUniformItemSizes(true);
}

void Form1::BuildButtons() {
  execute_button_ =
      PlaceButton<QPushButton>(this, "Command2", TwipsRect(4920, 5280, 1095, 375), "Execute");
  cancel_button_ =
      PlaceButton<QPushButton>(this, "Command1", TwipsRect(6360, 5280, 1095, 375), "Cancel");
  // Neither is the window's default button; Enter still presses the focused one.
  for (QPushButton* button : {cancel_button_, execute_button_}) {
    button->setDefault(false);
    // Qt turns this on by itself only for buttons inside a QDialog, and this window is a plain
    // QWidget.
    button->setAutoDefault(true);
  }
}

void Form1::BuildStatusBar() {
  // Docked to the bottom edge, the window's full width.
  auto* bar = Place<QWidget>(this, "SBR", QRect(0, Twips(5940), width(), Twips(kStatusBarHeight)));
  bar->setFont(StatusBarFont());
  const int height = bar->height() - kPanelTopPixels;
  const int panel2_left = kPanel1Pixels + kPanelGapPixels;
  // Panel 3 is placed from the right edge, and panel 2 gets the space between. A bar of 500 pixels
  // with outer panels of 80 and 200 puts panel 3 at 300 and panel 2 at 82, 216 wide, so it ends at
  // 298, one gap short of panel 3.
  const int panel3_left = bar->width() - kPanel3Pixels;
  const QRect geometries[] = {
      {0, kPanelTopPixels, kPanel1Pixels, height},
      {panel2_left, kPanelTopPixels, panel3_left - kPanelGapPixels - panel2_left, height},
      {panel3_left, kPanelTopPixels, kPanel3Pixels, height},
  };
  for (std::size_t i = 0; i < status_panels_.size(); ++i) {
    const QByteArray name = "Panel" + QByteArray::number(static_cast<int>(i) + 1);
    QLabel* panel = Place<QLabel>(bar, name.constData(), geometries[i]);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Text with tags in it is shown as it stands; by default a QLabel guesses whether its text is
    // rich text.
    panel->setTextFormat(Qt::PlainText);
    panel->setIndent(kPanelIndentPixels);
    status_panels_[i] = panel;
  }
  // A child of the window, not of the status bar, so its place counts from the window's corner and
  // it must be stacked above the bar. In twips panel 3 begins at 7695 - 3000 = 4695; the progress
  // bar runs from 4720 to 7660 and so lies within it.
  progress_bar_ = Place<QProgressBar>(this, "ProgressBar1", TwipsRect(4720, 6000, 2940, 300));
  progress_bar_->setRange(0, kProgressSteps);
  progress_bar_->setValue(0);
  progress_bar_->setTextVisible(false);
  progress_bar_->raise();
}

// The check boxes row by row across their two columns, then each frame's
// controls.
void Form1::SetTabOrder() {
  const std::array<QCheckBox*, 8>& checks = field_checks_;
  QWidget* const order[] = {
      checks[0],           checks[4],
      checks[1],           checks[5],
      checks[2],           checks[6],
      checks[3],           checks[7],
      all_records_option_, selected_records_option_,
      filter_field_combo_, filter_text_,
      single_file_option_, output_file_text_,
      per_section_option_, output_dir_text_,
      area_code_check_,    area_code_text_,
      fixed_width_option_, delimited_option_,
      delimiter_combo_,    drive_list_,
      directory_list_,     file_list_,
      execute_button_,     cancel_button_,
  };
  // Each call puts the second control right behind the first, so the pairs are linked front to
  // back: 26 controls take 25 calls.
  for (std::size_t i = 1; i < std::size(order); ++i) {
    setTabOrder(order[i - 1], order[i]);
  }
}

// The boxes are small for today's styles: the style draws their indicators
// and arrows smaller, so that each caption and "Comma" show whole.
void Form1::FitControls() {
  auto* style = new WindowStyle;
  // QWidget::setStyle takes no ownership, and one style serves all these controls, so the window
  // owns it.
  style->setParent(this);
  // findChildren also looks inside the frames, but finds only what exists by now, so this runs
  // after the Build methods.
  for (QCheckBox* box : findChildren<QCheckBox*>()) box->setStyle(style);
  for (QRadioButton* option : findChildren<QRadioButton*>()) option->setStyle(style);
  for (QComboBox* combo : findChildren<QComboBox*>()) combo->setStyle(style);
}

}  // namespace varnel
