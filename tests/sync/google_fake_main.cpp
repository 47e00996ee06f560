// The Google fake as a program, for tests that drive the real executable: it
// serves on 127.0.0.1, prints "http://127.0.0.1:<port>" (the value of
// CORVANE_TEST_GOOGLE) as its first line, and serves until its standard input
// reaches its end.

#include <cstdio>
#include <iostream>
#include <string>

#include "support/google_fake.hpp"

int main() {
  corvane::testing::GoogleFake fake;
  std::cout << "http://127.0.0.1:" << fake.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
