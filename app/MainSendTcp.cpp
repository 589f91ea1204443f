// The TCP send path: one connection per transfer to the typed host and port,
// chunks of 256 bytes, replies gathered after each chunk and, while
// "Ethernet" is ticked, for as long as more keep arriving.
#include <algorithm>
#include <memory>

#include <QElapsedTimer>
#include <QThread>

#include "Main.h"
#include "toolkit/CoalescedRepaint.h"
#include "toolkit/Exceptions.h"
#include "toolkit/Latin1.h"
#include "toolkit/ProcessMessages.h"
#include "toolkit/SocketStream.h"
#include "toolkit/StrToInt.h"

namespace {
// Reads replies once into the receive buffer, asking for no more than the room
// left so that bytes which do not fit stay in the connection. Returns false
// when nothing could be read (peer closed, or no room left).
bool ReadReplies(SocketStream& stream, std::array<std::uint8_t, TcpReceiveBufferSize>& buffer, std::int32_t& count) {
  const int room = TcpReceiveBufferSize - count;
  if (room <= 0) return false;
  std::uint8_t block[TcpReadSize];
  const int got = stream.Read(block, std::min(room, TcpReadSize));
  if (got <= 0) return false;
  std::copy(block, block + got, buffer.begin() + count);
  count += got;
  return true;
}
}  // namespace

bool TFormMain::WaitForRoomInTcpBuffer() {
  // The poll empties the buffer while "Ethernet" is ticked; give it a few
  // ticks, and stop waiting when it does not (a send started inside a tick).
  QElapsedTimer waited;
  waited.start();
  while (TcpReceiveCount >= TcpReceiveBufferSize && waited.elapsed() < 200) {
    ProcessMessagesFully();
    QThread::msleep(1);
  }
  return TcpReceiveCount < TcpReceiveBufferSize;
}

void TFormMain::TransmitTcp(std::int32_t count, const std::uint8_t* bytes) {
  const std::string host = EditIPAddress->Text().toStdString();
  ClientSocket1.Host = host;
  ClientSocket1.Address = host;
  // Not guarded: a port text that is no number reaches the exception display.
  // The exception's message is UTF-8, so the text goes in as UTF-8 too; only
  // ASCII characters can be part of a number either way.
  ClientSocket1.Port = StrToInt(FromLatin1(EditPort->Text()).toStdString());
  ClientSocket1.ConnectTimeoutMs = TcpTimeLimits.ConnectTimeoutMs;
  try {
    ClientSocket1.Open();
  } catch (const std::exception&) {
    ShowMessage("Open Socket Error");
    return;
  }
  auto stream = std::make_unique<SocketStream>(ClientSocket1, TcpTimeLimits.StreamTimeoutMs);
  OpenTransferFrame();
  // A socket error in mid-transfer still releases the stream, closes the
  // connection and the frame, so the next send works; then it is shown.
  auto finish = [&] {
    stream.reset();
    ClientSocket1.Close();
    CloseTransferFrame();
    SetProgressText(count, count);
    StatusBar1->SetPanelText(0, "Transmit data finished");
  };
  try {
    std::int32_t remaining = count;
    const std::uint8_t* next = bytes;
    {
      // The progress text is set after every chunk but drawn at most every
      // 50 ms: drawing it (and the group behind it) at each cancel check
      // would take a good part of the chunk's time.
      CoalescedRepaint progressRepaint(EditTLength, 50);
      while (remaining > 0) {
        const int chunk = std::min<std::int32_t>(remaining, TcpChunkSize);
        if (stream->Write(next, chunk) == 0) {
          progressRepaint.DrawNow();
          ShowMessage("Send Data Error");
          break;
        }
        remaining -= chunk;
        next += chunk;
        progressRepaint.BeforeChange();
        SetProgressText(count - remaining, count);
        if (stream->WaitForData(TcpTimeLimits.ReplyWaitMs)) ReadReplies(*stream, TcpReceiveBuffer, TcpReceiveCount);
        if (CancelCheck()) break;
      }
    }
    if (CheckBoxEthernet->isChecked()) {
      // The tail ends after 3 s without replies, and also when the peer has
      // closed or the buffer stays full: then the connection is readable
      // without anything to take.
      while (stream->WaitForData(TcpTimeLimits.TailWaitMs)) {
        if (!ReadReplies(*stream, TcpReceiveBuffer, TcpReceiveCount)) {
          if (stream->PeerClosed() || !WaitForRoomInTcpBuffer()) break;
          continue;
        }
        // A full pass: the poll's tick and the user's input run between reads.
        ProcessMessagesFully();
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}
