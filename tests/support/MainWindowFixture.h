// The main window in a temporary working folder, with every dialog answered
// by ScriptedDialogs.
//
//   MainWindowFixture fixture;              // cd into a fresh folder
//   fixture.folder.write("Save.dat", ...);  // prepare state files first
//   fixture.LinkComPort(1, ptySlavePath);   // COM1 -> the pty (else COM1 fails)
//   TFormMain& window = fixture.Start();    // constructed, shown, first load done
//
// The folder outlives the window: after a close, window.reset() and a second
// Start() run the program again in the same folder.
//
// Without LinkComPort, COM1 is a dangling link so that the machine's own
// /dev/ttyS0 is never opened by a test.
#pragma once

#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

#include "Main.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

class MainWindowFixture {
 public:
  MainWindowFixture() : previousFolder_(QDir::currentPath()) {
    QDir::setCurrent(folder.qpath());
    QFile::link("/nonexistent/serial-port", folder.file("COM1"));
  }
  ~MainWindowFixture() {
    window.reset();
    QDir::setCurrent(previousFolder_);
  }
  MainWindowFixture(const MainWindowFixture&) = delete;
  MainWindowFixture& operator=(const MainWindowFixture&) = delete;

  // Points COMn (1-based) at a device, replacing the default dangling link.
  void LinkComPort(int number, const QString& device) {
    const QString name = folder.file(QStringLiteral("COM%1").arg(number));
    QFile::remove(name);
    QFile::link(device, name);
  }

  // Constructs and shows the window and waits for its first activation.
  TFormMain& Start() {
    window = std::make_unique<TFormMain>();
    window->show();
    if (!QTest::qWaitFor([this] { return window->FirstActivationDone(); }, 5000))
      qWarning("the main window's first activation did not run");
    return *window;
  }

  // Start() in two halves, for a test that sets controls before the first
  // activation: construct (not shown), then show and wait for the load.
  TFormMain& Construct() {
    window = std::make_unique<TFormMain>();
    return *window;
  }
  TFormMain& ShowAndWaitForActivation() {
    window->show();
    if (!QTest::qWaitFor([this] { return window->FirstActivationDone(); }, 5000))
      qWarning("the main window's first activation did not run");
    return *window;
  }

  // Closes the window the way the user does, answering the question Yes.
  void CloseAnsweringYes() {
    dialogs.yesNo.push_back(true);
    window->close();
  }

  TempFolder folder;
  ScriptedDialogs dialogs;
  std::unique_ptr<TFormMain> window;

 private:
  QString previousFolder_;
};
