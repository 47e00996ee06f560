// Build-time generator of the embedded assets: compresses every file of the
// web build with brotli into one data file, and writes the C++ table that
// finds them (a perfect hash) together with the SHA-256 hash source of every
// script for the content security policy.
//
//   corvane_embed_assets <web build folder> <output .cpp> <output data file>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <sodium.h>

#include "lib/asset_table.hpp"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  std::string bytes;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
  return buffer.str();
}

std::string compress(const std::string& bytes) {
  std::string output(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = output.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(output.data())))
    throw std::runtime_error("brotli compression failed");
  output.resize(size);
  return output;
}

// "'sha256-<standard base64 of the digest>'", the policy's hash source form.
std::string hash_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(encoded) + "'";
}

// Inline scripts of a page (script elements without a src attribute).
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  static const std::regex element(R"(<script\b([^>]*)>([\s\S]*?)</script\s*>)", std::regex::icase);
  static const std::regex source(R"(\bsrc\s*=)", std::regex::icase);
  for (std::sregex_iterator it(html.begin(), html.end(), element), end; it != end; ++it) {
    if (std::regex_search((*it)[1].str(), source)) continue;
    scripts.push_back((*it)[2].str());
  }
  return scripts;
}

std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The assembly that places the data file in the executable's read-only data,
// between two symbols the table reads it through.
std::string blob_assembly(const fs::path& blob_file) {
  std::string path;
  for (const char c : blob_file.string()) {
    if (c == '"' || c == '\\') path += '\\';
    path += c;
  }
  return ".section .rodata\n.balign 16\n"
         ".hidden corvane_embedded_blob\n.global corvane_embedded_blob\ncorvane_embedded_blob:\n"
         ".incbin \"" +
         path +
         "\"\n"
         ".hidden corvane_embedded_blob_end\n.global corvane_embedded_blob_end\ncorvane_embedded_blob_end:\n"
         ".byte 0\n.previous\n";
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: corvane_embed_assets <web build folder> <output .cpp> <output data file>\n";
    return 2;
  }
  try {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    const fs::path root = fs::canonical(argv[1]);
    const fs::path cpp_out = argv[2];
    const fs::path blob_out = fs::absolute(argv[3]);
    if (!fs::is_regular_file(root / "index.html"))
      throw std::runtime_error(root.string() + " holds no index.html: build the web half first");

    std::vector<File> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      const auto relative = fs::relative(item.path(), root).generic_string();
      files.push_back({"/" + relative, read_file(item.path())});
    }
    std::ranges::sort(files, {}, &File::key);

    std::string blob;
    std::ostringstream entries, scripts, pages;
    std::vector<std::string_view> keys;
    std::size_t script_count = 0;
    for (const auto& file : files) {
      const auto packed = compress(file.bytes);
      if (blob.size() + packed.size() > UINT32_MAX || file.bytes.size() > UINT32_MAX)
        throw std::runtime_error("the web build is too large to embed");
      entries << "    {" << literal(file.key) << ", " << blob.size() << "u, " << packed.size() << "u, "
              << file.bytes.size() << "u},\n";
      blob += packed;
      keys.push_back(file.key);
      if (ends_with(file.key, ".js") || ends_with(file.key, ".mjs")) {
        scripts << "    " << literal(hash_source(file.bytes)) << ",\n";
        ++script_count;
      }
    }

    std::size_t page_index = 0;
    std::ostringstream page_arrays;
    for (const auto& file : files) {
      if (!ends_with(file.key, ".html")) continue;
      const auto inline_list = inline_scripts(file.bytes);
      page_arrays << "constexpr std::array<std::string_view, " << inline_list.size() << "> kPage" << page_index
                  << " = {";
      for (const auto& script : inline_list) page_arrays << literal(hash_source(script)) << ", ";
      page_arrays << "};\n";
      pages << "    {" << literal(file.key) << ", kPage" << page_index << "},\n";
      ++page_index;
    }

    const auto hash = corvane::build_perfect_hash(keys);
    std::ostringstream displacements, slots;
    for (const auto value : hash.displacements) displacements << value << "u, ";
    for (const auto value : hash.slots) slots << value << ", ";

    std::ofstream blob_file(blob_out, std::ios::binary | std::ios::trunc);
    blob_file.write(blob.data(), static_cast<std::streamsize>(blob.size()));
    if (!blob_file) throw std::runtime_error("cannot write " + blob_out.string());

    std::ostringstream cpp;
    cpp << "// Generated by corvane_embed_assets from the web build; do not edit.\n"
        << "#include <array>\n#include <cstdint>\n#include <string_view>\n\n#include \"lib/embedded_assets.hpp\"\n\n"
        << "__asm__(" << literal(blob_assembly(blob_out)) << ");\n"
        << "extern \"C\" const char corvane_embedded_blob[];\nextern \"C\" const char corvane_embedded_blob_end[];\n\n"
        << "namespace corvane {\nnamespace {\n\n"
        << "constexpr std::array<AssetEntry, " << files.size() << "> kEntries = {{\n"
        << entries.str() << "}};\n"
        << "constexpr std::array<std::uint32_t, " << hash.displacements.size() << "> kDisplacements = {"
        << displacements.str() << "};\n"
        << "constexpr std::array<std::int32_t, " << hash.slots.size() << "> kSlots = {" << slots.str() << "};\n"
        << "constexpr std::array<std::string_view, " << script_count << "> kScriptHashes = {\n"
        << scripts.str() << "};\n"
        << page_arrays.str() << "constexpr std::array<PageHashes, " << page_index << "> kPageHashes = {{\n"
        << pages.str() << "}};\n\n"
        << "}  // namespace\n\n"
        << "const EmbeddedAssets& embedded_assets() {\n"
        << "  static const EmbeddedAssets assets{\n"
        << "      AssetTable{kEntries, kDisplacements, kSlots,\n"
        << "                 std::string_view(corvane_embedded_blob,\n"
        << "                                  static_cast<std::size_t>(corvane_embedded_blob_end - "
           "corvane_embedded_blob))},\n"
        << "      kScriptHashes, kPageHashes};\n"
        << "  return assets;\n}\n\n}  // namespace corvane\n";
    std::ofstream cpp_file(cpp_out, std::ios::trunc);
    cpp_file << cpp.str();
    if (!cpp_file) throw std::runtime_error("cannot write " + cpp_out.string());
    std::cout << "embedded " << files.size() << " web assets (" << script_count << " scripts, " << blob.size()
              << " compressed bytes)\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "corvane_embed_assets: " << error.what() << "\n";
    return 1;
  }
}
