/*
 * Wraps Qt's event delivery in a try block, shows a caught exception's text, or a fixed text for
 * other types, and reports the event as not handled.
 */
#include "toolkit/Application.h"

#include "toolkit/Dialogs.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowUnknownException();
  }
  return false;
}

void Application::ShowException(const std::exception& e) { ShowMessage(QString::fromUtf8(e.what())); }

void Application::ShowUnknownException() { ShowMessage(QStringLiteral("An unknown error occurred.")); }
