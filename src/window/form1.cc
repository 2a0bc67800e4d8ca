// The main window built and wired: its controls' handlers, its first state, and
// its controls collected into a run's settings.
#include "window/form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include "platform/paths.h"
#include "varnel/version.h"
#include "window/folder_lists.h"
#include "window/form2.h"
#include "window/input_lists.h"
#include "window/local_text.h"
#include "window/option_group.h"
#include "window/twips.h"
#include "window/window_look.h"
#include "window/window_screen.h"

namespace varnel {
namespace {

constexpr int kClientWidth = 7695;
constexpr int kClientHeight = 6315;

}  // namespace

Form1::Form1(QWidget* parent) : Form1(DriveRoots(), parent) {}

Form1::Form1(const QStringList& drive_roots, QWidget* parent) : QWidget(parent) {
  setObjectName("Form1");
  setFont(WindowFont());
  setWindowIcon(ProgramIcon());
  // Comes before BuildStatusBar, which takes the bar's width from width().
  MakeFixedWindow(*this, Twips(kClientWidth), Twips(kClientHeight));
  BuildDataOptions();
  BuildFilter();
  BuildOutputOptions();
  BuildDelimiter();
  BuildInputSelection();
  BuildButtons();
  BuildStatusBar();
  SetTabOrder();
  FitControls();
  // Connected after the starting choices are made, so those run no handler: the matching enabled
  // states are set directly by the Build methods and Load.
  ConnectHandlers();
  Load();
  input_lists_ = new InputLists(*drive_list_, *directory_list_, *file_list_, *status_panels_[1],
                                *this, drive_roots);
  // Destroyed with the members, before QWidget's destructor deletes the panel and the bar it is
  // given.
  screen_ = std::make_unique<WindowScreen>(*this, *status_panels_[1], *progress_bar_);
  CentreOnScreen(*this);
  field_checks_[0]->setFocus();
}

// The About window is given no parent, so it is deleted by hand; the QPointer is null once the
// window has gone, and deleting null does nothing.
Form1::~Form1() { delete about_window_.data(); }

void Form1::ConnectHandlers() {
  new OptionGroup({all_records_option_, selected_records_option_}, this);
  new OptionGroup({single_file_option_, per_section_option_}, this);
  new OptionGroup({fixed_width_option_, delimited_option_}, this);
  // A switch toggles two buttons, the one left and the one chosen; acting on true alone runs one
  // effect per switch.
  const auto when_chosen = [this](QRadioButton* option, auto effect) {
    connect(option, &QRadioButton::toggled, this, [effect](bool chosen) {
      if (chosen) effect();
    });
  };
  when_chosen(single_file_option_, [this] {
    output_dir_text_->setEnabled(false);
    output_file_text_->setEnabled(true);
  });
  when_chosen(per_section_option_, [this] {
    output_dir_text_->setEnabled(true);
    output_file_text_->setEnabled(false);
  });
  when_chosen(fixed_width_option_, [this] { delimiter_combo_->setEnabled(false); });
  when_chosen(delimited_option_, [this] { delimiter_combo_->setEnabled(true); });
  when_chosen(all_records_option_, [this] {
    filter_field_combo_->setEnabled(false);
    filter_text_->setEnabled(false);
  });
  when_chosen(selected_records_option_, [this] {
    filter_field_combo_->setEnabled(true);
    filter_text_->setEnabled(true);
  });
  connect(area_code_check_, &QCheckBox::toggled, area_code_text_, &QLineEdit::setEnabled);
  connect(execute_button_, &QPushButton::clicked, this, &Form1::RequestExecute);
  connect(cancel_button_, &QPushButton::clicked, this, &Form1::close);
}

void Form1::Load() {
  output_dir_text_->setText(FromLocal8Bit(platform::ExecutableFolder()));
  output_dir_text_->setEnabled(false);
  status_panels_[0]->setText(DatePanelText(QDate::currentDate(), QLocale::system()));
  status_panels_[1]->setText(kSelectInputFiles);
  setWindowTitle(MainCaption(kVersionMajor, kVersionMinor));
  filter_field_combo_->setCurrentIndex(0);
}

// The controls as the run means them: the ticked fields in FieldId order,
// the delimiter itself, the filter and the area code, or none.
RunSettings Form1::CollectSettings() const {
  RunSettings settings;
  settings.inputs = input_lists_->SelectedInputs();
  FieldChecks checks{};
  for (std::size_t k = 0; k < field_checks_.size(); ++k) checks[k] = field_checks_[k]->isChecked();
  settings.fields = SelectFields(checks);
  settings.delimited = delimited_option_->isChecked();
  settings.delimiter = ChooseDelimiter(ToLocal8Bit(delimiter_combo_->currentText()));
  settings.per_section_output = per_section_option_->isChecked();
  settings.output_path = ToLocal8Bit(output_file_text_->text());
  settings.output_dir = ToLocal8Bit(output_dir_text_->text());
  if (area_code_check_->isChecked()) settings.area_code = ToLocal8Bit(area_code_text_->text());
  if (selected_records_option_->isChecked()) {
    settings.filter = RecordFilter{ChooseFilterField(filter_field_combo_->currentIndex()),
                                   ToLocal8Bit(filter_text_->text())};
  }
  return settings;
}

void Form1::RequestExecute() { emit executeRequested(CollectSettings()); }

void Form1::ShowAbout() {
  if (about_window_ == nullptr) {
    about_window_ = new Form2;
    // Forgetting the closed window makes the next ShowAbout build a new one; while it is open, the
    // same one is brought to the front.
    connect(about_window_, &Form2::closed, this, [this] { about_window_ = nullptr; });
  }
  about_window_->show();
  about_window_->raise();
  about_window_->activateWindow();
}

void Form1::closeEvent(QCloseEvent* event) {
  // Deleting clears the QPointer, so the destructor's own delete then finds null.
  delete about_window_.data();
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

// The numbers go through QString::number, so only the month's name follows the locale: day 5 of
// month 3 starts with 5 March in English.
QString DatePanelText(const QDate& date, const QLocale& locale) {
  return QString::number(date.day()) + ' ' + locale.monthName(date.month(), QLocale::LongFormat) +
         ' ' + QString::number(date.year());
}

QString MainCaption(int major, int minor) {
  return QString("Ruvex [%1.%2] - Tamsel").arg(major).arg(minor);
}

}  // namespace varnel
