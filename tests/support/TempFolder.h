// A temporary working folder for one test, removed afterwards.
#pragma once

#include <QTemporaryDir>
#include <QByteArray>
#include <QFile>
#include <string>

// Resolves plain names against one QTemporaryDir, so files written, read and checked share a root
// that is deleted with the object.
class TempFolder {
 public:
  TempFolder() { dir_.setAutoRemove(true); }
  bool isValid() const { return dir_.isValid(); }
  std::string path() const { return dir_.path().toStdString(); }
  QString qpath() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

  void write(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  }
  // A file that cannot be opened gives empty bytes, just as an empty file does; exists() tells a
  // missing file from an empty one.
  QByteArray read(const QString& name) const {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  bool exists(const QString& name) const { return QFile::exists(file(name)); }

 private:
  QTemporaryDir dir_;
};
