/*
 * Gives a test a directory of its own that disappears with the object, plus helpers that read and
 * write whole files as raw bytes.
 */
#include "testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zevano::testing {

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/zevano-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and templ holds the real
  // name afterwards.
  if (!::mkdtemp(templ.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = templ + "/";
}

TempDir::~TempDir() {
  // With ec, a failed removal is reported there instead of thrown, which in a destructor would end
  // the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::MakeDir(std::string_view name) const {
  std::string p = path_ + std::string(name);
  std::filesystem::create_directories(p);
  if (p.back() != '/')
    p.push_back('/');
  return p;
}

void WriteFileBytes(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

void WriteFileBytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  WriteFileBytes(path,
                 std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::string ReadFileBytes(const std::string &path) {
  // A file that cannot be opened yields an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string &path) { return std::filesystem::exists(path); }

} // namespace zevano::testing
