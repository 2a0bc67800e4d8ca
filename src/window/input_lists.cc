// How the input lists follow one another: a chosen drive or directory moves
// them, an unreadable one leaves them, and a selection shows its count.
#include "window/input_lists.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QWidget>

#include "window/directory_list.h"
#include "window/folder_lists.h"
#include "window/local_text.h"
#include "window/window_screen.h"

namespace varnel {

InputLists::InputLists(QComboBox& drive_list, DirectoryList& directory_list, QListWidget& file_list,
                       QLabel& status_panel, QWidget& window, const QStringList& drive_roots)
    : QObject(&window),
      drive_list_(drive_list),
      directory_list_(directory_list),
      file_list_(file_list),
      status_panel_(status_panel),
      window_(window) {
  {
    // Adding entries to an empty combo box selects the first one, which would announce a drive
    // nobody chose.
    const QSignalBlocker quiet(drive_list_);
    drive_list_.addItems(drive_roots);
    const QString start = QDir::toNativeSeparators(QDir::currentPath());
    const QString start_drive = DriveOf(start);
    if (drive_list_.findText(start_drive) < 0) drive_list_.addItem(start_drive);
    // A current directory that cannot be listed leaves the lists empty; the
    // operator picks another drive or directory from there.
    MoveLists(start, start_drive, {});
  }
  connect(&drive_list_, &QComboBox::currentIndexChanged, this, &InputLists::ChooseDrive);
  connect(&directory_list_, &DirectoryList::openRequested, this, &InputLists::OpenDirectory);
  // A click on an entry that is already the whole selection changes nothing
  // but still brings the summary back.
  connect(&file_list_, &QListWidget::itemSelectionChanged, this, &InputLists::ShowSelectionSummary);
  connect(&file_list_, &QListWidget::itemClicked, this, &InputLists::ShowSelectionSummary);
}

std::vector<RunInput> InputLists::SelectedInputs() const {
  std::vector<RunInput> inputs;
  const std::string directory = ToLocal8Bit(listed_directory_);
  // Walking the rows, rather than asking Qt for the selected items, gives the files in list order.
  for (int row = 0; row < file_list_.count(); ++row) {
    const QListWidgetItem* entry = file_list_.item(row);
    if (entry->isSelected()) inputs.push_back({directory, ToLocal8Bit(entry->text())});
  }
  return inputs;
}

void InputLists::ChooseDrive(int index) {
  // Qt reports -1 when the box has no current entry, and there is no drive to move to then.
  if (index < 0) return;
  const QString root = drive_list_.itemText(index);
  if (!MoveLists(DriveCurrentDirectory(root), root, tr("drive %1").arg(root))) return;
  status_panel_.setText(kSelectInputFiles);
}

void InputLists::OpenDirectory(const QString& directory) {
  const QString drive = DriveOf(directory);
  // A directory may lie on a drive the box does not offer. The shown drive is kept then, since
  // looking up the missing one would give -1 and blank the box.
  MoveLists(directory, drive_list_.findText(drive) < 0 ? shown_drive_ : drive,
            tr("directory %1").arg(directory));
}

// Points all three lists at the directory. When it cannot be listed the error
// names `unreadable_what` and all three stay where they were.
bool InputLists::MoveLists(const QString& directory, const QString& drive,
                           const QString& unreadable_what) {
  const QString error = ListingError(directory);
  const bool readable = error.isEmpty();
  // Updated only on success, so the lines below serve both outcomes. If C: is shown and the
  // operator picks an unreadable D:, this still says C: and the box goes back to it.
  if (readable) shown_drive_ = drive;
  {
    // Without the block, setting the index would call ChooseDrive again from inside the move.
    const QSignalBlocker quiet(drive_list_);
    drive_list_.setCurrentIndex(drive_list_.findText(shown_drive_));
  }
  if (!readable) {
    // The constructor passes an empty name, so a failed start raises no message box.
    if (!unreadable_what.isEmpty()) {
      ShowMessageBox(window_, QMessageBox::Critical,
                     tr("Cannot read %1: %2").arg(unreadable_what, error));
    }
    return false;
  }
  directory_list_.Show(directory);
  {
    // Clearing the list drops the selection; the block keeps a summary from being shown for a
    // half-filled list.
    const QSignalBlocker quiet(file_list_);
    file_list_.clear();
    file_list_.addItems(FileNames(directory));
  }
  listed_directory_ = directory;
  status_panel_.setText(kSelectInputFiles);
  return true;
}

void InputLists::ShowSelectionSummary() {
  int selected = 0;
  for (int row = 0; row < file_list_.count(); ++row) {
    if (file_list_.item(row)->isSelected()) ++selected;
  }
  if (selected > 1) {
    status_panel_.setText(QString::number(selected) + " Files Selected");
  } else if (selected == 1) {
    status_panel_.setText("1 File Selected");
  } else {
    status_panel_.setText(kSelectInputFiles);
  }
}

}  // namespace varnel
