// The file system as the window's lists read it, through Qt's directory
// listings and mounted volumes.
#include "window/folder_lists.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <filesystem>
#include <system_error>

namespace varnel {
namespace {

constexpr QDir::SortFlags kByNameIgnoringCase = QDir::Name | QDir::IgnoreCase;

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

QString ListingError(const QString& directory) {
  std::error_code error;
  const std::filesystem::path path(QDir::fromNativeSeparators(directory).toStdU16String());
  // Opening the iterator is the whole test: this overload reports a failure in the error code
  // instead of throwing.
  std::filesystem::directory_iterator listing(path, error);
  if (!error) return {};
  // The system's messages come in its own code page.
  return QString::fromLocal8Bit(error.message());
}

QStringList FileNames(const QString& directory) {
  return QDir(directory).entryList(QDir::Files, kByNameIgnoringCase);
}

QStringList SubdirectoryNames(const QString& directory) {
  return QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, kByNameIgnoringCase);
}

QStringList DriveRoots() {
  QStringList roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid()) continue;
    const QString root = Native(volume.rootPath());
    // Several mounts can share one root; it is listed once.
    if (!roots.contains(root)) roots.append(root);
  }
  roots.sort(Qt::CaseInsensitive);
  return roots;
}

QString DriveOf(const QString& path) { return Native(QStorageInfo(path).rootPath()); }

QString DriveCurrentDirectory(const QString& root) {
  const QString current = Native(QDir::currentPath());
  return DriveOf(current).compare(root, Qt::CaseInsensitive) == 0 ? current : root;
}

QStringList AncestorPaths(const QString& directory) {
  QStringList paths;
  QDir dir(QDir::cleanPath(QDir::fromNativeSeparators(directory)));
  while (true) {
    paths.prepend(Native(dir.absolutePath()));
    // Stops at the root, or earlier when cdUp finds no parent directory to enter: /home/ann gives
    // /, /home, /home/ann.
    if (dir.isRoot() || !dir.cdUp()) break;
  }
  return paths;
}

QString EntryName(const QString& path) {
  const QFileInfo info(QDir::fromNativeSeparators(path));
  // A root's fileName is empty, so the path stands for it.
  return info.isRoot() ? path : info.fileName();
}

}  // namespace varnel
