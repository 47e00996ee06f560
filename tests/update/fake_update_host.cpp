#include "update/fake_update_host.hpp"

namespace corvane::testing {

const FakeHostCertificates& fake_host_certificates() {
  // Made once and kept for the life of the process; the folder goes with it.
  static const TempDir folder;
  static const FakeHostCertificates made{
      make_test_certificates(folder / "loopback", "IP:127.0.0.1"),
      make_test_certificates(folder / "other", "DNS:other.test"),
  };
  return made;
}

}  // namespace corvane::testing
