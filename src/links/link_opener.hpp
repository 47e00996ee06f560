#pragma once

// The system's link opener behind an interface of our own, so the command can
// be tested with a fake and a Windows port can swap the implementation.

#include <expected>
#include <memory>
#include <string>

namespace corvane {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // Hands the address, unchanged and as one argument, to the system's default
  // handler. Answers the handler's error text on failure.
  virtual std::expected<void, std::string> open(const std::string& url) = 0;
};

// The desktop's opener: GIO's default handler for the address's scheme. No
// shell is involved, so nothing in the address is ever interpreted as a command.
std::shared_ptr<LinkOpener> make_system_link_opener();

}  // namespace corvane
