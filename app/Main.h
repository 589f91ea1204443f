// TFormMain: the main window. Its layout is Main.ui; its behaviour is spread
// over the Main*.cpp files, one per concern (life cycle, port state, receive
// poll, sending, buffers, saved buffers, receive log, serial link, USB ID,
// transmit files, font and About). Everything here runs on the window thread.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <cstdint>
#include <string>

#include "os/File.h"
#include "ports/SerialPort.h"
#include "ports/SerialSettings.h"
#include "ports/UsbDeviceList.h"
#include "ports/UsbThread.h"
#include "app/TcpLimits.h"
#include "toolkit/ClientSocket.h"
#include "toolkit/Dialogs.h"
#include "ui_Main.h"

class TFormMain;

// The program's one main window, its USB device list and its USB reader.
extern TFormMain* FormMain;
extern CDeviceList UsbDevices;
extern UsbThread* UsbReader;

// The Send group's item index.
enum PortKindIndex { PortParallel = 0, PortRs232 = 1, PortUsb = 2, PortTcp = 3 };

inline constexpr std::uint32_t ReceiveLogLimit = 15728640;
inline constexpr std::int32_t ReceiveShowLimit = 32768;
inline constexpr int TcpReceiveBufferSize = 32768;
inline constexpr int TransmitBufferCount = 12;
inline constexpr int HexRowCount = 3;
inline constexpr const char* ReceiveLogFileName = "Receive.tmp";

class TFormMain : public QMainWindow, public Ui::TFormMain {
  Q_OBJECT

 public:
  explicit TFormMain(QWidget* owner = nullptr);
  ~TFormMain() override;

  // Serial settings file.
  void LoadComSetting(SerialSettings& setting);
  bool SaveComSetting(SerialSettings& setting);

  // Port state.
  void SetComState(bool open);
  // Opens the port with ComSetting; on failure "Open COM port Error", then closed.
  void OpenComPortAndShowState();
  void ShowComSetting(const SerialSettings& setting);
  void ShowModemStatus();
  void RefreshUsbList();
  bool OpenUsbPort();
  void CloseUsbPort();

  // Life cycle.
  void GetWorkFolder();
  void FormClose(QObject* sender);
  void FormCloseQuery(QObject* sender, bool& canClose);
  void FormActivate(QObject* sender);
  void LoadSaveData();

  // Receive poll.
  void Timer1Timer(QObject* sender);
  void ShowReceived(std::uint32_t count, const std::uint8_t* bytes);

  // Sending.
  void TransmitData(std::int32_t count, const std::uint8_t* bytes);
  void TransmitParallel(std::int32_t count, const std::uint8_t* bytes);
  void TransmitRs232(std::int32_t count, const std::uint8_t* bytes);
  void TransmitUsb(std::int32_t count, const std::uint8_t* bytes);
  void TransmitTcp(std::int32_t count, const std::uint8_t* bytes);
  int ParseHexData(std::string text, std::uint8_t* buffer);
  std::uint8_t HexToByte(const char* twoChars);

  // Event handlers, connected in the constructor.
  void ButtonSendDataClick(QObject* sender);
  void ButtonSendFileClick(QObject* sender);
  void ButtonSendHexDataClick(QObject* sender);
  void ButtonCancelClick(QObject* sender);
  void RadioGroupSelectClick(QObject* sender);
  void RadioGroupHexDataClick(QObject* sender);
  void ClearTransmissive1Click(QObject* sender);
  void ButtonClearClick(QObject* sender);
  void ButtonSaveClick(QObject* sender);
  void SaveReceivedFile1Click(QObject* sender);
  void RadioGroupRs232SwitchClick(QObject* sender);
  void ButtonRS232Click(QObject* sender);
  void Rs232Setup1Click(QObject* sender);
  void ButtonGetUSBClick(QObject* sender);
  void Button1Click(QObject* sender);
  void OpenFile1Click(QObject* sender);
  void SaveTransmitedFile1Click(QObject* sender);
  void FontSetup1Click(QObject* sender);
  void About1Click(QObject* sender);
  void Exit1Click(QObject* sender);

  // Fields, in their order; all start zero.
  SerialSettings ComSetting{};
  std::string WorkFolder;
  std::string ReceiveLogPath;
  bool UsbOpen = false;
  bool ComOpen = false;
  ComPortHandle ComHandle = nullptr;
  os::File ReceiveLogHandle;  // not open: the invalid handle
  std::int32_t ReceivedBytes = 0;
  std::int32_t ReceivedLines = 0;
  std::int32_t CurrentBuffer = 0;
  bool CancelTransmit = false;
  bool Busy = false;
  std::array<std::string, TransmitBufferCount> TransmitBuffers;
  std::int32_t CurrentHexRow = 0;
  std::array<std::string, HexRowCount> HexRows;
  std::array<std::uint8_t, TcpReceiveBufferSize> TcpReceiveBuffer{};
  std::int32_t TcpReceiveCount = 0;

  // Components that the layout does not hold.
  QTimer* Timer1 = nullptr;
  FontChoice FontDialog1;
  ClientSocket ClientSocket1;
  // The TCP send path's time limits (the system's values unless a test sets others).
  TcpLimits TcpTimeLimits;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 public:
  // True once the first activation has loaded "Save.dat" and the receive log.
  bool FirstActivationDone() const { return activatedOnce_; }

 private:
  void ConnectHandlers();
  void ApplyLayoutSettings();
  void OpenTransferFrame();
  void CloseTransferFrame();
  void SetProgressText(std::int64_t sent, std::int64_t total);
  void LogAndShow(const std::uint8_t* bytes, std::uint32_t count);
  bool CancelCheck();
  void ReceiveTcpStep();
  void ReceiveUsbStep();
  void ReceiveSerialStep();
  // Marks the port closed and closes it, as the poll does when it can take
  // no more (the log limit, a port whose far side has gone).
  void ClosePortFromPoll();
  void ShowReceiveCounters();
  // Closes the serial port and clears ComHandle: no path can reach a freed port.
  void CloseComHandle();
  void RunSerialSetupCommand(bool showClosedAtOnce);
  void ApplyFontToViews();
  int SelectedUsbIndex() const;
  bool WaitForRoomInTcpBuffer();
  // Appends a display block to a view; a large one in slices with the queued
  // messages run between them. False when "Clear" ran in between, which
  // leaves the rest of the display step to show nothing.
  bool AppendToView(ReceiveView& view, const char* bytes, qsizetype n, bool linesEndAtLfOnly);
  bool AppendInSlices(ReceiveView& view, const char* bytes, qsizetype n, bool replacesOldText);

  QString lastSaveName_;          // the save dialog offers the name chosen last

  // Holds the tick's guard for a scope; at its end the timer starts again
  // unless the window has closed.
  class TickScope {
   public:
    explicit TickScope(TFormMain& window);
    ~TickScope();
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

   private:
    TFormMain& window_;
  };

  bool tickRunning_ = false;     // one tick at a time
  bool closed_ = false;          // the close handler has run
  bool activatedOnce_ = false;   // the first activation has loaded the saved state
};
