// A dialog provider for tests: answers come from queues the test fills, and
// every dialog shown is recorded. Installs itself for its lifetime.
//
//   ScriptedDialogs dialogs;
//   dialogs.yesNo.push_back(false);          // the next question gets No
//   dialogs.openFiles.push_back("in.txt");   // the next open dialog picks it
//   ... run the window ...
//   QCOMPARE(dialogs.messages, QStringList{"Open file Error!!!"});
//
// An empty queue gives the fallback answer: Yes for questions, Cancel for
// file and font dialogs.
#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "toolkit/Dialogs.h"

class ScriptedDialogs : public DialogProvider {
 public:
  struct Question {
    QString text;
    QString caption;
  };

  ScriptedDialogs() { SetDialogProvider(this); }
  ~ScriptedDialogs() override { SetDialogProvider(nullptr); }
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // Answers, taken front first.
  std::deque<bool> yesNo;
  std::deque<std::optional<QString>> openFiles;
  std::deque<std::optional<QString>> saveFiles;
  std::deque<std::optional<FontChoice>> fonts;
  bool fallbackYes = true;

  // What was shown.
  QStringList messages;
  QList<Question> questions;
  int openDialogs = 0;
  QStringList saveDialogs;  // the lastChosen name each save dialog got
  QList<FontChoice> fontDialogs;  // the font each font dialog opened on

  // Runs inside ShowMessage, while the "modal" message is up (for tests of
  // what may happen underneath a message box).
  std::function<void(const QString&)> onMessage;

  // Runs inside AskYesNo, while the question is up, before it is answered.
  std::function<void(const QString&)> onQuestion;

  void ShowMessage(const QString& text) override {
    messages.append(text);
    if (onMessage) onMessage(text);
  }
  bool AskYesNo(const QString& text, const QString& caption) override {
    questions.append({text, caption});
    if (onQuestion) onQuestion(text);
    return Take(yesNo, fallbackYes);
  }
  std::optional<QString> OpenFileName() override {
    ++openDialogs;
    return Take(openFiles, std::optional<QString>());
  }
  std::optional<QString> SaveFileName(const QString& lastChosen) override {
    saveDialogs.append(lastChosen);
    return Take(saveFiles, std::optional<QString>());
  }
  std::optional<FontChoice> ChooseFont(const FontChoice& initial) override {
    fontDialogs.append(initial);
    return Take(fonts, std::optional<FontChoice>());
  }

 private:
  template <typename T>
  static T Take(std::deque<T>& queue, T answer) {
    // One object for both outcomes: GCC's -O2 otherwise warns, wrongly, that
    // a moved-out std::optional<QString> may be uninitialised.
    if (!queue.empty()) {
      answer = std::move(queue.front());
      queue.pop_front();
    }
    return answer;
  }
};
