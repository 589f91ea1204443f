// What the layout file cannot say: the window's fixed frame, fonts, view
// settings, the status bar's panels, and the handlers' connections.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>

#include "Main.h"
#include "toolkit/Colors.h"
#include "toolkit/Fonts.h"
#include "toolkit/GroupBoxStyle.h"

// Gives the main window its fixed look and routes its widgets' signals to the handler methods. The
// constructor calls ApplyLayoutSettings once setupUi has created the widgets, then creates Timer1,
// and only then calls ConnectHandlers, which needs the timer to exist. Handlers are therefore live
// while the rest of the constructor sets the starting state.
inline constexpr int ClientWidth = 792;
inline constexpr int ClientHeight = 604;
inline constexpr qsizetype ViewMaxLength = 10485760;

void TFormMain::ApplyLayoutSettings() {
  // This replaces the whole set of flags. With CustomizeWindowHint only the listed decorations are
  // asked for, so there is no maximize button to go against the fixed size set below.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFont(UiFont("Tahoma", 11));
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(19);
  // The client area below the menu holds the controls and the status bar.
  setFixedSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());

  const QFont viewFont = UiFont("Courier New", 13);
  for (QWidget* view : {static_cast<QWidget*>(RichEditTText), static_cast<QWidget*>(RichEditRNum),
                        static_cast<QWidget*>(RichEditRText)})
    view->setFont(viewFont);
  RichEditTText->SetMaxLength(ViewMaxLength);
  QPalette white = RichEditTText->palette();
  white.setColor(QPalette::Base, clWhite);
  RichEditTText->setPalette(white);
  for (ReceiveView* view : {RichEditRNum, RichEditRText}) {
    // ShowReceived and AppendToView read this limit back through MaxLength() to skip text the view
    // would drop at once.
    view->SetMaxLength(ViewMaxLength);
    view->setWordWrap(true);
  }
  RichEditRNum->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  RadioGroupSelect->setFont(font());
  for (QGroupBox* group : {GroupBox1, GroupBox2, GroupBox3, GroupBoxReceive}) UseClassicGroupBox(group);
  // Same font as viewFont above: FormActivate applies FontDialog1 to the three text views, so a
  // different value here would replace their font at the first activation.
  FontDialog1 = FontChoice{UiFont("Courier New", 13), clWindowText};
}

void TFormMain::ConnectHandlers() {
  // The lambda outlives this call, so it copies the button and the member pointer; the button is
  // passed on as the handler's sender.
  auto onClick = [this](QPushButton* button, void (TFormMain::*handler)(QObject*)) {
    connect(button, &QPushButton::clicked, this, [this, button, handler] { (this->*handler)(button); });
  };
  auto onTrigger = [this](QAction* action, void (TFormMain::*handler)(QObject*)) {
    connect(action, &QAction::triggered, this, [this, action, handler] { (this->*handler)(action); });
  };
  // Click also arrives when code moves the selection, as SetComState does with the RS232 switch,
  // so a group's handler must cope with calls the user did not cause.
  auto onGroup = [this](RadioGroup* group, void (TFormMain::*handler)(QObject*)) {
    connect(group, &RadioGroup::Click, this, [this, group, handler] { (this->*handler)(group); });
  };
  onClick(ButtonSendData, &TFormMain::ButtonSendDataClick);
  onClick(ButtonSendFile, &TFormMain::ButtonSendFileClick);
  onClick(ButtonSendHexData, &TFormMain::ButtonSendHexDataClick);
  onClick(ButtonCancel, &TFormMain::ButtonCancelClick);
  onClick(ButtonClear, &TFormMain::ButtonClearClick);
  onClick(ButtonSave, &TFormMain::ButtonSaveClick);
  onClick(ButtonRS232, &TFormMain::ButtonRS232Click);
  onClick(ButtonGetUSB, &TFormMain::ButtonGetUSBClick);
  onClick(Button1, &TFormMain::Button1Click);
  onGroup(RadioGroupSelect, &TFormMain::RadioGroupSelectClick);
  onGroup(RadioGroupHexData, &TFormMain::RadioGroupHexDataClick);
  onGroup(RadioGroupRs232Switch, &TFormMain::RadioGroupRs232SwitchClick);
  onTrigger(OpenFile1, &TFormMain::OpenFile1Click);
  onTrigger(SaveTransmitedFile1, &TFormMain::SaveTransmitedFile1Click);
  onTrigger(SaveReceivedFile1, &TFormMain::SaveReceivedFile1Click);
  onTrigger(Exit1, &TFormMain::Exit1Click);
  onTrigger(Rs232Setup1, &TFormMain::Rs232Setup1Click);
  onTrigger(FontSetup1, &TFormMain::FontSetup1Click);
  onTrigger(ClearTransmissive1, &TFormMain::ClearTransmissive1Click);
  onTrigger(About1, &TFormMain::About1Click);
  // The interval and the start are left to the constructor; connecting alone starts no polling.
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
}
