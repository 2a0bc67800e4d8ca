// How DirectoryList fills and indents its entries, and asks for one to be
// opened on a double-click or Enter.
#include "window/directory_list.h"

#include <QDir>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include "window/folder_lists.h"

namespace varnel {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 8;

// Shifts each entry right by its depth, so that the list reads as a tree.
class IndentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted = option;
    shifted.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, shifted, index);
  }

  // Widens the hint by the same indent as paint, so that the list's scroll range covers the end of
  // a deep entry: depth 3 adds 24 pixels.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
  }

 private:
  static int Indent(const QModelIndex& index) {
    return index.data(kDepthRole).toInt() * kIndentPixels;
  }
};

}  // namespace

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new IndentDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](const QListWidgetItem* item) { RequestOpen(item); });
}

void DirectoryList::Show(const QString& directory) {
  directory_ = directory;
  clear();
  const QStringList ancestors = AncestorPaths(directory);
  for (int depth = 0; depth < ancestors.size(); ++depth) AddEntry(ancestors[depth], depth, true);
  // The ancestors end with the directory itself, so it is the last row before the subdirectories
  // are added: for /home/ann that is row 2.
  const int current_row = count() - 1;
  const QString parent = QDir::fromNativeSeparators(directory);
  for (const QString& name : SubdirectoryNames(directory)) {
    AddEntry(QDir::toNativeSeparators(QDir(parent).filePath(name)), ancestors.size(), false);
  }
  setCurrentRow(current_row);
  scrollToItem(currentItem());
}

QString DirectoryList::EntryPath(const QListWidgetItem& item) {
  return item.data(kPathRole).toString();
}

void DirectoryList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // currentItem is null when no row is current; RequestOpen then emits nothing.
    RequestOpen(currentItem());
    return;
  }
  QListWidget::keyPressEvent(event);
}

void DirectoryList::AddEntry(const QString& path, int depth, bool open) {
  // Given the list as parent, the item is appended to it and owned by it; clear deletes it.
  auto* item = new QListWidgetItem(
      style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon),
      EntryName(path), this);
  item->setData(kPathRole, path);
  item->setData(kDepthRole, depth);
}

void DirectoryList::RequestOpen(const QListWidgetItem* item) {
  if (item != nullptr) emit openRequested(EntryPath(*item));
}

}  // namespace varnel
