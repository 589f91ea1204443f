// Shared pieces of the send tests: a test main that runs under the program's
// own application object (so an exception that leaves a click handler is
// shown as the program shows it), the window with one link chosen, and
// recorders for what the window shows.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "Main.h"
#include "support/MainWindowFixture.h"
#include "toolkit/Application.h"

// Like QTEST_MAIN, with Application in place of QApplication.
#define VARNOLT_SEND_TEST_MAIN(TestObject)    \
  int main(int argc, char** argv) {           \
    Application app(argc, argv);              \
    TestObject test;                          \
    QTEST_SET_MAIN_SOURCE_PATH                \
    return QTest::qExec(&test, argc, argv);   \
  }

// The main window in a fresh folder with one link chosen in the Send group.
// start() builds it; a bench that must prepare the folder or a device first
// (a pseudo-terminal on COM1, an emulated printer) calls it once that is done.
struct SendBench {
  void start(int portKind) {
    window = &fixture.Start();
    fixture.dialogs.messages.clear();  // "Open COM port Error" at start, where COM1 leads nowhere
    window->RadioGroupSend->setItemIndex(portKind);
  }
  void send(const QByteArray& bytes) {
    window->TransmitData(static_cast<std::int32_t>(bytes.size()),
                         reinterpret_cast<const std::uint8_t*>(bytes.constData()));
  }
  QString status() const { return window->StatusBar1->PanelText(0); }
  QString progress() const { return window->EditTLength->text(); }

  MainWindowFixture fixture;
  TFormMain* window = nullptr;
};

// Every text the progress edit takes, in order (a text set again unchanged
// is not seen).
class ProgressRecorder {
 public:
  explicit ProgressRecorder(TFormMain& window) {
    connection_ = QObject::connect(window.EditTLength, &QLineEdit::textChanged,
                                   [this](const QString& text) { texts.append(text); });
  }
  ~ProgressRecorder() { QObject::disconnect(connection_); }
  ProgressRecorder(const ProgressRecorder&) = delete;
  ProgressRecorder& operator=(const ProgressRecorder&) = delete;

  QStringList texts;

 private:
  QMetaObject::Connection connection_;
};

// Which of the frame's buttons are enabled: "Cancel Transmit" first, then
// the three send buttons, e.g. "C---" while a transfer runs.
inline QString FrameButtons(const TFormMain& window) {
  QString s;
  s += window.ButtonCancel->isEnabled() ? 'C' : '-';
  s += window.ButtonSendData->isEnabled() ? 'D' : '-';
  s += window.ButtonSendFile->isEnabled() ? 'F' : '-';
  s += window.ButtonSendHexData->isEnabled() ? 'H' : '-';
  return s;
}
inline const QString Idle = QStringLiteral("-DFH");
inline const QString Transferring = QStringLiteral("C---");

// Clicks a button from the event loop, as the user does: the click and
// anything it throws pass through Application::notify.
inline void ClickLater(QPushButton* button, int ms = 0) {
  QTimer::singleShot(ms, button, [button] { button->click(); });
}

// Runs the event loop until `done` holds or timeoutMs has passed.
template <typename Done>
bool WaitUntil(Done done, int timeoutMs = 10000) {
  return QTest::qWaitFor(done, timeoutMs);
}
