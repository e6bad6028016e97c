#pragma once

#include <QString>

// The application object of the runtime: where the program lives and what
// it is called.
namespace vb::App {

// The program folder: the executable's folder, or PAIRWEAVE_HOME when set.
QString Path();
// Joins a file name onto the program folder.
QString PathOf(const QString &fileName);

// The application title; a running instance is found by it. Starts as the
// product name.
QString Title();
void setTitle(const QString &title);

QString ProductName();
QString EXEName();
int Major();
int Minor();
int Revision();

} // namespace vb::App
