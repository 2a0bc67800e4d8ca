// InputLists, the chained drive, directory and file lists that choose a run's
// inputs.
#ifndef VARNEL_WINDOW_INPUT_LISTS_H_
#define VARNEL_WINDOW_INPUT_LISTS_H_

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "run/extraction_run.h"

class QComboBox;
class QLabel;
class QListWidget;
class QWidget;

namespace varnel {

class DirectoryList;

// Status panel 2 while no file is selected.
inline constexpr const char* kSelectInputFiles = "Select Input Files";

// The chained drive, directory and file lists that pick a run's input, and
// what they say in status panel 2. Choosing a drive moves the directory list
// to it, opening a directory points the file list at it, and both leave the
// selection empty; a change of the file selection shows its summary.
class InputLists final : public QObject {
  Q_OBJECT

 public:
  // The lists start at the current directory; the drive list offers
  // `drive_roots` and the current directory's drive. Message boxes about an
  // unreadable drive or directory belong to `window`, which owns this object.
  InputLists(QComboBox& drive_list, DirectoryList& directory_list, QListWidget& file_list,
             QLabel& status_panel, QWidget& window, const QStringList& drive_roots);

  // The selected files in list order, each with the directory the file list
  // shows.
  std::vector<RunInput> SelectedInputs() const;

 private:
  void ChooseDrive(int index);
  void OpenDirectory(const QString& directory);
  bool MoveLists(const QString& directory, const QString& drive, const QString& unreadable_what);
  void ShowSelectionSummary();

  QComboBox& drive_list_;
  DirectoryList& directory_list_;
  QListWidget& file_list_;
  QLabel& status_panel_;
  QWidget& window_;
  QString listed_directory_;  // the directory the file list shows
  QString shown_drive_;       // the drive the drive list shows
};

}  // namespace varnel

#endif  // VARNEL_WINDOW_INPUT_LISTS_H_
