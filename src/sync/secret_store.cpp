/*
 * Joins service and key with slashes: "sync" and "k" give "Corvane/sync/k".
 */
#include "sync/secret_store.hpp"

namespace corvane::sync {

std::string secret_target(std::string_view service, std::string_view key) {
  return "Corvane/" + std::string(service) + "/" + std::string(key);
}

}  // namespace corvane::sync
