// The RS232 switch opens and closes the port with the settings in memory;
// the two setup commands edit the settings and reopen the port with them.
#include "Main.h"
#include "Rs232Setup.h"

void TFormMain::RadioGroupRs232SwitchClick(QObject*) {
  if (Busy) return;
  switch (RadioGroupRs232Switch->itemIndex()) {
    case 0:
      if (ComOpen) return;
      OpenComPortAndShowState();
      break;
    case 1:
      if (!ComOpen) return;
      CloseComHandle();
      SetComState(false);
      break;
    default:
      break;
  }
}

void TFormMain::RunSerialSetupCommand(bool showClosedAtOnce) {
  LoadComSetting(ComSetting);
  RunSerialSetupWindow(ComSetting);
  SaveComSetting(ComSetting);
  Timer1->stop();
  if (ComOpen) {
    CloseComHandle();
    // The button shows the port closed at once; the menu item only once the
    // reopen has its result. Nothing uses the port in between.
    if (showClosedAtOnce) SetComState(false);
  }
  OpenComPortAndShowState();
  ShowComSetting(ComSetting);
  // Inside a tick's display step the running tick restarts the timer itself.
  if (!tickRunning_ && !closed_) Timer1->start();
}

void TFormMain::ButtonRS232Click(QObject*) { RunSerialSetupCommand(/*showClosedAtOnce=*/true); }

void TFormMain::Rs232Setup1Click(QObject*) { RunSerialSetupCommand(/*showClosedAtOnce=*/false); }
