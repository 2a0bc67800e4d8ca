// What the drive, directory and file lists read from the file system. Paths
// are in the platform's native separators.
#ifndef VARNEL_WINDOW_FOLDER_LISTS_H_
#define VARNEL_WINDOW_FOLDER_LISTS_H_

#include <QString>
#include <QStringList>

namespace varnel {

// Empty when the directory can be listed; otherwise the system's reason.
QString ListingError(const QString& directory);

// The files of the directory, hidden and system files left out, sorted by
// name ignoring case.
QStringList FileNames(const QString& directory);

// The subdirectories of the directory, hidden ones left out, sorted by name
// ignoring case.
QStringList SubdirectoryNames(const QString& directory);

// The roots of the mounted volumes: the drive letters on Windows.
QStringList DriveRoots();

// The root of the volume that holds the path.
QString DriveOf(const QString& path);

// Where the directory list goes when the drive is chosen: the process's
// current directory when it lies on that drive, else the drive's root.
QString DriveCurrentDirectory(const QString& root);

// The directory itself and each of its ancestors, the root first.
QStringList AncestorPaths(const QString& directory);

// The last part of a path, or the whole path for a root.
QString EntryName(const QString& path);

}  // namespace varnel

#endif  // VARNEL_WINDOW_FOLDER_LISTS_H_
