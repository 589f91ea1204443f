// The toolkit's exception classes. An exception that leaves an event handler
// is shown to the user by the application object and the loop goes on.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A text that is not a number where one is needed.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A failure of the client socket or its stream.
class ESocketError : public Exception {
 public:
  using Exception::Exception;
};
