#pragma once

// Why a sign-in, a token exchange, a refresh or a revocation failed.

#include <cstdint>
#include <string>
#include <utility>

#include "sync/net.hpp"

namespace corvane::sync {

struct SignInError {
  enum class Kind : std::uint8_t {
    cancelled,   // the user pressed cancel
    timed_out,   // no redirect arrived in time
    denied,      // Google did not grant access; `detail` is its error
    unexpected,  // an answer the sign-in cannot use; `detail` says what
    expired,     // Google no longer accepts the refresh token
    transport,   // the transport refused the address or the network failed
    http,        // another non-2xx answer: `status` and Google's `error` text in `detail`
  };
  Kind kind = Kind::unexpected;
  std::string detail;
  std::uint16_t status = 0;
  TransportError transport_error;

  static SignInError cancelled() { return {Kind::cancelled, {}, 0, {}}; }
  static SignInError timed_out() { return {Kind::timed_out, {}, 0, {}}; }
  static SignInError denied(std::string what) { return {Kind::denied, std::move(what), 0, {}}; }
  static SignInError unexpected(std::string what) { return {Kind::unexpected, std::move(what), 0, {}}; }
  static SignInError expired() { return {Kind::expired, {}, 0, {}}; }
  static SignInError transport(TransportError error) { return {Kind::transport, {}, 0, std::move(error)}; }
  static SignInError http(std::uint16_t code, std::string message) {
    return {Kind::http, std::move(message), code, {}};
  }

  /// The display text, e.g. "Google did not grant access (access_denied)".
  std::string text() const {
    switch (kind) {
      case Kind::cancelled:
        return "Sign-in was cancelled";
      case Kind::timed_out:
        return "Sign-in timed out";
      case Kind::denied:
        return "Google did not grant access (" + detail + ")";
      case Kind::unexpected:
        return "Unexpected sign-in response: " + detail;
      case Kind::expired:
        return "The Google sign-in has expired; sign in again";
      case Kind::transport:
        return transport_error.text();
      case Kind::http:
        return "Google answered " + std::to_string(status) + ": " + detail;
    }
    return detail;
  }

  bool operator==(const SignInError&) const = default;
};

}  // namespace corvane::sync
