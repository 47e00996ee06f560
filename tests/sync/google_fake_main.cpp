// The Google fake as a program, for tests that drive the real executable: it
// serves on 127.0.0.1, prints "http://127.0.0.1:<port>" (the value of
// CORVANE_TEST_GOOGLE) as its first line, and serves until its standard input
// reaches its end. Meanwhile each line on its standard input is a command,
// answered by exactly one line:
//
//   hold <endpoint>              holds every request of the endpoint   -> ok
//   release                      lets the held requests go             -> ok
//   wait-held <count>            waits (10 s) until that many are held -> ok | timeout
//   fail <endpoint> <status> [<reason>]
//                                the endpoint's next request answers the status
//                                with Drive's error reason             -> ok
//   files                        the files of the application-data space, as a JSON
//                                array of {id, name, properties, size, text}
//   requests                     every request so far, as a JSON array of
//                                {method, target, endpoint, body}
//
// Endpoints: authorize, token, revoke, list, download, create, upload_bytes,
// update, remove. Anything else answers "error: " and the reason.

#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/google_fake.hpp"

namespace {

using corvane::testing::GoogleEndpoint;
using corvane::testing::GoogleFake;
using corvane::testing::GoogleFault;
using Json = nlohmann::ordered_json;

const std::map<std::string, GoogleEndpoint>& endpoint_names() {
  static const std::map<std::string, GoogleEndpoint> names = {
      {"authorize", GoogleEndpoint::authorize},
      {"token", GoogleEndpoint::token},
      {"revoke", GoogleEndpoint::revoke},
      {"list", GoogleEndpoint::list},
      {"download", GoogleEndpoint::download},
      {"create", GoogleEndpoint::create},
      {"upload_bytes", GoogleEndpoint::upload_bytes},
      {"update", GoogleEndpoint::update},
      {"remove", GoogleEndpoint::remove},
  };
  return names;
}

std::optional<GoogleEndpoint> endpoint_named(const std::string& name) {
  const auto found = endpoint_names().find(name);
  if (found == endpoint_names().end()) return std::nullopt;
  return found->second;
}

std::string name_of(std::optional<GoogleEndpoint> endpoint) {
  if (!endpoint) return "";
  for (const auto& [name, value] : endpoint_names()) {
    if (value == *endpoint) return name;
  }
  return "";
}

// File bytes and request bodies may be anything: invalid UTF-8 is replaced, not refused.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string run_command(GoogleFake& fake, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "hold" || command == "fail") {
    std::string name;
    words >> name;
    const auto endpoint = endpoint_named(name);
    if (!endpoint) return "error: unknown endpoint " + name;
    if (command == "hold") {
      fake.hold(*endpoint);
      return "ok";
    }
    int status = 0;
    std::string reason;
    if (!(words >> status)) return "error: fail needs a status";
    words >> reason;
    fake.fail(*endpoint, GoogleFault::status_only(status, reason));
    return "ok";
  }
  if (command == "release") {
    fake.release();
    return "ok";
  }
  if (command == "wait-held") {
    std::size_t count = 0;
    if (!(words >> count)) return "error: wait-held needs a count";
    return fake.wait_until_held(count) ? "ok" : "timeout";
  }
  if (command == "files") {
    Json files = Json::array();
    for (const auto& file : fake.files()) {
      files.push_back({{"id", file.id},
                       {"name", file.name},
                       {"properties", file.properties},
                       {"size", file.bytes.size()},
                       {"text", file.bytes}});
    }
    return dump(files);
  }
  if (command == "requests") {
    Json requests = Json::array();
    for (const auto& request : fake.requests()) {
      requests.push_back({{"method", request.method},
                          {"target", request.target},
                          {"endpoint", name_of(corvane::testing::endpoint_of(request))},
                          {"body", request.body}});
    }
    return dump(requests);
  }
  return "error: unknown command " + command;
}

}  // namespace

int main() {
  GoogleFake fake;
  std::cout << "http://127.0.0.1:" << fake.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::cout << run_command(fake, line) << std::endl;
  }
  // Requests still held would keep the server from stopping.
  fake.release();
  return 0;
}
