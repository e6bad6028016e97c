#pragma once

#include <QByteArray>
#include <QString>

// Paths and helpers every test shares. The test runner sets the variables
// (see pw_test in cmake/Pairweave.cmake).
namespace testsupport {

// The source tree, for fixtures.
QString sourceDir();
// The program folder the build lays out (prepared databases, help file).
QString programDir();
// A private scratch folder of this test executable.
QString scratchDir();
// The private program folder (PAIRWEAVE_HOME) of this test, emptied.
QString freshHome();
// A new, empty folder under the scratch folder.
QString freshDir(const QString &name);
// A free TCP port on 127.0.0.1.
quint16 freePort();
// Writes bytes into a new or emptied file; returns its path.
QString writeFile(const QString &path, const QByteArray &bytes);
// n bytes of random content, for binary files.
QByteArray randomBytes(qsizetype n);

} // namespace testsupport
