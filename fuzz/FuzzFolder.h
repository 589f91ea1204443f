// A working folder for the loader half of a fuzz target: each input is
// written as the state file there, so the loader reads it through the file
// layer as the program does. Kept for the process's life, in memory where
// /dev/shm allows.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    char shm[] = "/dev/shm/varnolt-fuzz.XXXXXX";
    char tmp[] = "/tmp/varnolt-fuzz.XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (made == nullptr) made = ::mkdtemp(tmp);
    if (made == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return std::string(made);
  }();
  static const bool removedAtExit = [] {
    std::atexit([] {
      for (const char* name : {"Save.dat", "Varnolt.dat"}) ::unlink((FuzzFolder() + "/" + name).c_str());
      ::rmdir(FuzzFolder().c_str());
    });
    return true;
  }();
  (void)removedAtExit;
  return folder;
}

// Replaces `name` in the fuzz folder with exactly these bytes.
inline void WriteFuzzFile(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::string path = FuzzFolder() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += static_cast<std::size_t>(put);
  }
  ::close(fd);
}
