// DirectoryList, the window's directory list: a directory's ancestors, the
// directory and its subdirectories, indented as a tree.
#ifndef VARNEL_WINDOW_DIRECTORY_LIST_H_
#define VARNEL_WINDOW_DIRECTORY_LIST_H_

#include <QListWidget>
#include <QString>

namespace varnel {

// A directory list: the ancestors of its directory, the directory itself and
// then its subdirectories, each indented one step deeper than its parent.
// Moving the highlight changes nothing; a double-click or Enter on an entry
// asks for that directory to be opened.
class DirectoryList final : public QListWidget {
  Q_OBJECT

 public:
  explicit DirectoryList(QWidget* parent = nullptr);

  // Shows the directory, which the caller has found readable.
  void Show(const QString& directory);
  const QString& directory() const { return directory_; }

  // The full path an entry stands for.
  static QString EntryPath(const QListWidgetItem& item);

 signals:
  void openRequested(const QString& directory);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddEntry(const QString& path, int depth, bool open);
  void RequestOpen(const QListWidgetItem* item);

  QString directory_;
};

}  // namespace varnel

#endif  // VARNEL_WINDOW_DIRECTORY_LIST_H_
