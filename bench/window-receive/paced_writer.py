#!/usr/bin/env python3
"""The device side of compare-terminals: writes a seeded stream to a serial
device (one end of a socat pty pair) at a fixed byte rate, one slice every
100 ms on a fixed schedule, and keeps a copy of every byte it wrote.

  paced_writer.py DEVICE --rate BYTES_PER_SECOND --seconds N
                  --content text|random --copy FILE [--watch PID]

The stream is made before the clock starts. Bytes the terminal sends back
(a terminal emulator may answer escape sequences found in random data) are
read and counted so they never block the pair. At the end one line of
key=value figures goes to stdout: bytes, seconds, behind (slices not all
written by the time the next one was due: the terminal did not keep pace),
late_ms (how far the longest slice ended past its due time) and replies; with --watch, also cpu_s, the CPU time (user + system, all
threads) that process PID used from the first slice to the end of the last
slice's period, read from /proc/PID/stat.
"""

import argparse
import os
import random
import select
import sys
import termios
import time
import tty

SLICE_SECONDS = 0.1


def make_stream(size, content):
    generator = random.Random(2027)
    if content == "random":
        return generator.randbytes(size)
    # Printable lines of words, 20 to 79 characters, each ended by CR LF, as
    # a device reporting in text would send.
    words = [
        "".join(generator.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(generator.randint(2, 9)))
        for _ in range(512)
    ]
    lines = []
    total = 0
    while total < size:
        length = generator.randint(20, 79)
        line = ""
        while len(line) < length:
            line += generator.choice(words) + " "
        line = line[:length].rstrip() + "\r\n"
        lines.append(line)
        total += len(line)
    return "".join(lines).encode("ascii")[:size]


def read_replies_until(fd, deadline):
    """Reads and drops what the terminal sends until the deadline (at least once)."""
    count = 0
    while True:
        readable, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if readable:
            try:
                count += len(os.read(fd, 65536))
            except BlockingIOError:
                pass
        if time.monotonic() >= deadline:
            return count


def cpu_seconds(pid):
    """User plus system time of a process, from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # After the command name: state is field 3, utime 14 and stime 15.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("device")
    parser.add_argument("--rate", type=int, default=92160)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--content", choices=["text", "random"], default="text")
    parser.add_argument("--copy", required=True)
    parser.add_argument("--watch", type=int)
    args = parser.parse_args()

    slice_size = max(1, round(args.rate * SLICE_SECONDS))
    slices = max(1, round(args.seconds / SLICE_SECONDS))
    stream = make_stream(slice_size * slices, args.content)
    with open(args.copy, "wb") as copy:
        copy.write(stream)

    fd = os.open(args.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(fd)
    termios.tcflush(fd, termios.TCIFLUSH)

    sent = 0
    behind = 0
    replies = 0
    late = 0.0
    cpu_start = cpu_seconds(args.watch) if args.watch else 0.0
    start = time.monotonic()
    for index in range(slices):
        due = start + index * SLICE_SECONDS
        replies += read_replies_until(fd, due)
        end = sent + slice_size
        while sent < end:
            try:
                sent += os.write(fd, stream[sent:end])
            except BlockingIOError:
                # The pty is full: wait for the terminal to take some.
                readable, _, _ = select.select([fd], [fd], [], 0.005)
                if fd in readable:
                    replies += read_replies_until(fd, 0)
        finished = time.monotonic()
        behind += finished > due + SLICE_SECONDS
        late = max(late, finished - due)
    # The stream lasts to the end of the last slice's period.
    replies += read_replies_until(fd, start + slices * SLICE_SECONDS)
    seconds = time.monotonic() - start
    cpu = cpu_seconds(args.watch) - cpu_start if args.watch else 0.0
    os.close(fd)
    print(
        f"bytes={sent} seconds={seconds:.2f} behind={behind} late_ms={late * 1000:.1f} replies={replies}"
        + (f" cpu_s={cpu:.2f}" if args.watch else "")
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
