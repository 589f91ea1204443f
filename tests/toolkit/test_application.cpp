// The application object shows an exception that leaves an event handler
// and the event loop goes on.
#include <QKeyEvent>
#include <QTimer>
#include <QTest>

#include "support/ScriptedDialogs.h"
#include "toolkit/Application.h"
#include "toolkit/Exceptions.h"

namespace {

class ThrowingWidget : public QWidget {
 protected:
  void keyPressEvent(QKeyEvent*) override { throw ESocketError("Socket Error # 10061"); }
};

}  // namespace

class TestApplication : public QObject {
  Q_OBJECT

 private slots:
  void timerSlotExceptionIsShownAndLoopGoesOn();
  void queuedCallAndKeyHandlerExceptionsAreShown();
  void unknownExceptionGetsAGenericText();
};

void TestApplication::timerSlotExceptionIsShownAndLoopGoesOn() {
  ScriptedDialogs dialogs;
  QTimer timer;
  timer.setInterval(1);
  int ticks = 0;
  connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 1) throw EConvertError("'abc' is not a valid integer value");
  });
  timer.start();
  QTRY_VERIFY(ticks >= 3);  // the timer keeps ticking after the exception
  timer.stop();
  QCOMPARE(dialogs.messages, QStringList{QStringLiteral("'abc' is not a valid integer value")});
}

void TestApplication::queuedCallAndKeyHandlerExceptionsAreShown() {
  ScriptedDialogs dialogs;
  bool after = false;
  QMetaObject::invokeMethod(qApp, [] { throw Exception("queued"); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(qApp, [&] { after = true; }, Qt::QueuedConnection);
  QTRY_VERIFY(after);
  ThrowingWidget w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QTest::keyClick(&w, Qt::Key_A);
  QCOMPARE(dialogs.messages, (QStringList{QStringLiteral("queued"), QStringLiteral("Socket Error # 10061")}));
}

void TestApplication::unknownExceptionGetsAGenericText() {
  ScriptedDialogs dialogs;
  QMetaObject::invokeMethod(qApp, [] { throw 42; }, Qt::QueuedConnection);
  QTRY_COMPARE(dialogs.messages.size(), 1);
  QVERIFY(!dialogs.messages.first().isEmpty());
}

int main(int argc, char** argv) {
  Application app(argc, argv);
  TestApplication test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
