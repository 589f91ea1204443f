// The application object: an exception that leaves an event handler (a
// click, a key, a timer, a queued call) is shown to the user as a modal
// message and the event loop goes on.
#pragma once

#include <QApplication>
#include <exception>

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the exception's text through the dialog seam.
  static void ShowException(const std::exception& e);
  static void ShowUnknownException();
};
