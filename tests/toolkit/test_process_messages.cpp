// The cheap message pump delivers posted events at once and timers and
// input within a bounded number of calls.
#include <QTimer>
#include <QTest>
#include <thread>

#include "toolkit/ProcessMessages.h"

namespace {

class EventSink : public QObject {
 public:
  int received = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      ++received;
      return true;
    }
    return QObject::event(e);
  }
};

// Calls ProcessMessages, a tenth of a millisecond apart, until done() holds;
// returns the number of calls it took, or -1.
template <typename Done>
int CallsUntil(Done done, int limit) {
  for (int calls = 1; calls <= limit; ++calls) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    ProcessMessages();
    if (done()) return calls;
  }
  return -1;
}

}  // namespace

class TestProcessMessages : public QObject {
  Q_OBJECT

 private slots:
  void deliversPostedEventsAtOnce();
  void runsDueTimersSoon();
  void fullPassRunsTimers();
};

void TestProcessMessages::deliversPostedEventsAtOnce() {
  EventSink sink;
  QCoreApplication::postEvent(&sink, new QEvent(QEvent::User));
  ProcessMessages();
  QCOMPARE(sink.received, 1);
  bool queued = false;
  QMetaObject::invokeMethod(&sink, [&] { queued = true; }, Qt::QueuedConnection);
  ProcessMessages();
  QVERIFY(queued);
}

void TestProcessMessages::runsDueTimersSoon() {
  bool fired = false;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  connect(&timer, &QTimer::timeout, [&] { fired = true; });
  timer.start(2);
  // Due after 2 ms, and a full pass comes at least every millisecond and
  // sixteen calls: well within 100 calls of 0.1 ms.
  const int calls = CallsUntil([&] { return fired; }, 100);
  QVERIFY2(calls > 0, "the timer did not run");
}

void TestProcessMessages::fullPassRunsTimers() {
  bool fired = false;
  QTimer::singleShot(1, Qt::PreciseTimer, [&] { fired = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  ProcessMessagesFully();
  QVERIFY(fired);
}

QTEST_MAIN(TestProcessMessages)
#include "test_process_messages.moc"
