/*
 * Makes key pairs and signatures by running the minisign tool through the shell and reading back
 * the files it leaves. make_signing_key() comes first; its key then goes to minisig_text() for
 * each file to sign.
 */
#include "update/test_signing.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sodium.h>

namespace corvane::testing {

namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void run(const std::string& command) {
  // Standard input is empty, so a tool that asks a question gets end of file instead of hanging
  // the test.
  if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("failed: " + command);
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string base64(std::string_view bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
  // The length macro counts a terminating NUL, which the resize below drops again.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

TestSigningKey make_signing_key(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  TestSigningKey key{folder / "update.pub", folder / "update.key", {}};
  run("minisign -G -f -W -p " + quoted(key.public_file) + " -s " + quoted(key.secret_file));
  key.setting = base64(read_all(key.public_file));
  return key;
}

std::string minisig_text(const TestSigningKey& key, const std::filesystem::path& file,
                         const std::string& trusted_comment, bool legacy) {
  // The signature file sits beside the signed one only until its text is read, so the folder ends
  // up as it was.
  const auto signature = std::filesystem::path(file.string() + ".minisig");
  run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(key.secret_file) + " -m " + quoted(file) +
      " -x " + quoted(signature) + " -t '" + trusted_comment + "'");
  std::string text = read_all(signature);
  std::filesystem::remove(signature);
  return text;
}

}  // namespace corvane::testing
