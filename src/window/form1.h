// Form1, the main window: the options of a run, the lists that choose its
// inputs, and the status bar.
#ifndef VARNEL_WINDOW_FORM1_H_
#define VARNEL_WINDOW_FORM1_H_

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>

#include "run/extraction_run.h"

class QCheckBox;
class QComboBox;
class QDate;
class QLabel;
class QLineEdit;
class QListWidget;
class QLocale;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace varnel {

class DirectoryList;
class Form2;
class InputLists;
class WindowScreen;

// The main window: every option of an extraction run, the drive, directory
// and file lists that choose its input, and the status bar that shows the
// selection and the run's progress. "Execute" hands the options on to
// whoever runs them; closing the window ends the program.
class Form1 final : public QWidget {
  Q_OBJECT

 public:
  // The drive list offers the mounted volumes' roots.
  explicit Form1(QWidget* parent = nullptr);
  // The drive list offers `drive_roots`, which must hold the drive of the
  // current directory.
  explicit Form1(const QStringList& drive_roots, QWidget* parent = nullptr);
  ~Form1() override;

  // The run's options as the controls hold them now.
  RunSettings CollectSettings() const;

  // Status panel 2, the progress bar and the message boxes, as a run uses
  // them.
  WindowScreen& screen() { return *screen_; }

 signals:
  // "Execute" was pressed. A receiver that runs the extraction at once, on
  // this thread, keeps the window from taking input until the run is over.
  void executeRequested(const varnel::RunSettings& settings);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Each of these builds one frame's controls at their places (form1_controls.cc).
  void BuildDataOptions();
  void BuildFilter();
  void BuildOutputOptions();
  void BuildDelimiter();
  void BuildInputSelection();
  void BuildButtons();
  void BuildStatusBar();
  void SetTabOrder();
  void FitControls();

  void ConnectHandlers();
  void Load();
  void RequestExecute();
  void ShowAbout();

  std::array<QCheckBox*, 8> field_checks_{};  // Check1(k) ticks FieldId k+1
  QRadioButton* all_records_option_ = nullptr;
  QRadioButton* selected_records_option_ = nullptr;
  QComboBox* filter_field_combo_ = nullptr;
  QLineEdit* filter_text_ = nullptr;
  QRadioButton* single_file_option_ = nullptr;
  QLineEdit* output_file_text_ = nullptr;
  QRadioButton* per_section_option_ = nullptr;
  QLineEdit* output_dir_text_ = nullptr;
  QCheckBox* area_code_check_ = nullptr;
  QLineEdit* area_code_text_ = nullptr;
  QRadioButton* fixed_width_option_ = nullptr;
  QRadioButton* delimited_option_ = nullptr;
  QComboBox* delimiter_combo_ = nullptr;
  QComboBox* drive_list_ = nullptr;
  DirectoryList* directory_list_ = nullptr;
  QListWidget* file_list_ = nullptr;
  QPushButton* execute_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  std::array<QLabel*, 3> status_panels_{};
  QProgressBar* progress_bar_ = nullptr;

  InputLists* input_lists_ = nullptr;
  std::unique_ptr<WindowScreen> screen_;
  QPointer<Form2> about_window_;
};

// Panel 1's date: the day without a leading zero, the month's full name in
// the locale's language, and the year.
QString DatePanelText(const QDate& date, const QLocale& locale);

// "Ruvex [1.0] - Tamsel" for version 1.0.
QString MainCaption(int major, int minor);

}  // namespace varnel

#endif  // VARNEL_WINDOW_FORM1_H_
