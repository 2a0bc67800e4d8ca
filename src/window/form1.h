#ifndef VARNEL_WINDOW_FORM1_H_
#define VARNEL_WINDOW_FORM1_H_

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

#include "run/extraction_run.h"
#include "run/run_screen.h"
#include "run/system_clock.h"

class QCheckBox;
class QComboBox;
class QDate;
class QGroupBox;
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

// The main window: every option of an extraction run, the drive, directory
// and file lists that choose its input, and the status bar that shows the
// selection and the run's progress. Closing it ends the program.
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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void BuildDataOptions();
  void BuildFilter();
  void BuildOutputOptions();
  void BuildDelimiter();
  void BuildInputSelection();
  void BuildButtons();
  void BuildStatusBar();
  void SetTabOrder();
  void ConnectHandlers();
  void Load();
  void StartLists(const QStringList& drive_roots);

  void ChooseDrive(int index);
  void OpenDirectory(const QString& directory);
  bool MoveLists(const QString& directory, const QString& drive, const QString& unreadable_what);
  void ShowSelectionSummary();
  void Execute();
  void ShowAbout();

  QGroupBox* frame1_ = nullptr;
  QGroupBox* frame2_ = nullptr;
  QGroupBox* frame3_ = nullptr;
  QGroupBox* frame4_ = nullptr;
  QGroupBox* frame5_ = nullptr;
  std::array<QCheckBox*, 8> check1_{};
  QRadioButton* option1_ = nullptr;
  QRadioButton* option2_ = nullptr;
  QRadioButton* option3_ = nullptr;
  QRadioButton* option4_ = nullptr;
  QRadioButton* option5_ = nullptr;
  QRadioButton* option6_ = nullptr;
  QComboBox* combo1_ = nullptr;
  QComboBox* combo2_ = nullptr;
  QLineEdit* text1_ = nullptr;
  QLineEdit* text2_ = nullptr;
  QLineEdit* text3_ = nullptr;
  QLineEdit* text4_ = nullptr;
  QCheckBox* check2_ = nullptr;
  QComboBox* drive1_ = nullptr;
  DirectoryList* dir1_ = nullptr;
  QListWidget* file1_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* command2_ = nullptr;
  QWidget* sbr_ = nullptr;
  std::array<QLabel*, 3> panels_{};
  QProgressBar* progress_bar1_ = nullptr;

  QString file_directory_;  // the directory File1 lists
  QString drive_;           // the drive Drive1 shows
  QPointer<Form2> about_;
  SystemClock clock_;
};

// Panel 1's date: the day without a leading zero, the month's full name in
// the locale's language, and the year.
QString DatePanelText(const QDate& date, const QLocale& locale);

// "Ruvex [1.0] - Tamsel" for version 1.0.
QString MainCaption(int major, int minor);

}  // namespace varnel

#endif  // VARNEL_WINDOW_FORM1_H_
