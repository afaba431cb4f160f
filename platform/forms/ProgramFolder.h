// Where the running program is: its folder as the user should read it, and
// a path by which the files of that folder can be opened, found from the
// bytes of the executable's path whatever their encoding and length.
//
// Qt Core only, so that programs without windows (the batch checker) use it
// too. Tests put a folder of their own in place of the real one.
#pragma once

#include <QByteArray>
#include <QString>

namespace orv::forms {

// The folder of the running program as text to show, without a trailing
// separator (except at the root). Symbolic links to the program are
// resolved, so a program started through a link on PATH names the folder it
// is installed in. Bytes that are not UTF-8 (a folder named in Latin-1) are
// shown as Latin-1 characters. Empty when the folder cannot be found.
QString programFolder();

// A folder path that opens the files of the program's folder: the folder
// itself when its bytes are UTF-8 and short enough for the system, otherwise
// /proc/self/fd/N of a descriptor of that folder held open for the whole run.
// Empty when the folder cannot be found or opened: the caller then has no
// file to open and must not make one up (no "/Tavrolin.mdb").
QString programFolderForOpening();

// What is known of the program's own path when its folder cannot be found
// (the name it was started by, as text to show); the folder itself when it
// was found.
QString programPathKnown();

// Replaces the real folder with `folder` for all three calls above; empty
// gives the real one back.
void setProgramFolderForTesting(const QString &folder);

// Text to show for a path in bytes: UTF-8 where the bytes are UTF-8, each
// other byte as the Latin-1 character of the same value. Never fails.
QString pathForDisplay(const QByteArray &bytes);

// The folder part of an absolute executable path in bytes: everything before
// the last '/', "/" for a file at the root, empty when there is no '/'.
QByteArray folderOfPath(const QByteArray &path);

} // namespace orv::forms
