#pragma once

#include <QDateTime>
#include <QString>

// File operations with the runtime's errors: each failure raises a VbError
// whose number tells the caller what went wrong (vb::err): 53 file not
// found, 58 file already exists, 61 disk full, 70 permission denied,
// 75 path/file access error, 76 path not found, 52 bad file name,
// 57 device I/O error. Texts are read and written as UTF-8.
namespace vb {

// True when path names an existing file (not a folder). Never raises.
bool FileExists(const QString &path);
// True when path names an existing folder. Never raises.
bool FolderExists(const QString &path);

// Copies a file; an existing destination is replaced.
void FileCopy(const QString &source, const QString &destination);
// Renames or moves a file or folder; 58 when the new name exists.
void RenameFile(const QString &oldPath, const QString &newPath);
// Deletes a file.
void Kill(const QString &path);
// Makes one folder; 75 when it exists already, 76 when its parent is missing.
void MkDir(const QString &path);
// Size of a file in bytes.
qint64 FileLen(const QString &path);
// When a file was last written, in local time.
QDateTime FileDateTime(const QString &path);

// Appends text to a file, making the file when it is missing.
void AppendText(const QString &path, const QString &text);
// Replaces a file's content with text, making the file when it is missing.
void WriteText(const QString &path, const QString &text);
// A whole file's text.
QString ReadText(const QString &path);

// The runtime's error number for a failed system call on path. mustExist:
// the call needed path itself to exist (a missing file is then 53 rather
// than 76 when its folder is there).
int fileErrorNumber(int errnoValue, const QString &path, bool mustExist);

} // namespace vb
