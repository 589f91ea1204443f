/*
 * Runs modal message, file and font dialogs over the active window. A chosen file passes through
 * Chosen, which moves the process's current directory, and both file dialogs start from that
 * directory.
 */
#include "toolkit/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "toolkit/FontDialog.h"

namespace {

QWidget* Owner() { return QApplication::activeWindow(); }

// The next file dialog opens where the user last chose a file.
std::optional<QString> Chosen(const QString& file) {
  // Qt's file dialogs give an empty name when cancelled; the current directory then stays as it
  // was.
  if (file.isEmpty()) return std::nullopt;
  QDir::setCurrent(QFileInfo(file).absolutePath());
  return file;
}

}  // namespace

void QtDialogs::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, Owner());
  box.exec();
}

bool QtDialogs::AskYesNo(const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, Owner());
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::OpenFileName() {
  return Chosen(QFileDialog::getOpenFileName(Owner(), QString(), QDir::currentPath()));
}

std::optional<QString> QtDialogs::SaveFileName(const QString& lastChosen) {
  // Only the file name of the last choice is kept: with /a/x.log chosen before and /b current, the
  // dialog proposes /b/x.log.
  const QString start = lastChosen.isEmpty() ? QDir::currentPath()
                                             : QDir::current().filePath(QFileInfo(lastChosen).fileName());
  // No question is asked here about replacing an existing file.
  return Chosen(QFileDialog::getSaveFileName(Owner(), QString(), start, QString(), nullptr,
                                             QFileDialog::DontConfirmOverwrite));
}

std::optional<FontChoice> QtDialogs::ChooseFont(const FontChoice& initial) {
  FontDialog dialog(initial, Owner());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.choice();
}
