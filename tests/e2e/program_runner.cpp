#include "program_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zevano::e2e {
namespace {

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string TempOutputPath() {
  static std::atomic<int> counter{0};
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/zevano-e2e-out-" +
         std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

RunningProgram::RunningProgram(const std::string& exe, const RunOptions& options)
    : output_path_(TempOutputPath()) {
  std::vector<std::string> argv;
  if (!options.fake_time.empty()) {
    argv.push_back(FindInPath("faketime"));
    argv.push_back(options.fake_time);
  }
  argv.push_back(exe);
  argv.insert(argv.end(), options.args.begin(), options.args.end());

  std::vector<std::string> envv;
  const char* path = std::getenv("PATH");
  envv.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  // A sanitizer build must accept libfaketime preloaded in front of it.
  envv.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  if (const char* tz = std::getenv("TZ")) envv.push_back(std::string("TZ=") + tz);
  for (const auto& [k, v] : options.env) envv.push_back(k + "=" + v);

  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<char*> cenv;
  for (auto& e : envv) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  const int out = ::open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    ::close_range(3, ~0U, 0);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(out);
}

RunningProgram::~RunningProgram() {
  if (!waited_) (void)Wait();
}

RunResult RunningProgram::Wait() {
  RunResult result;
  if (waited_ || pid_ <= 0) return result;
  waited_ = true;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(output_path_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  result.output = ss.str();
  ::unlink(output_path_.c_str());
  return result;
}

RunResult RunProgram(const std::string& exe, const RunOptions& options) {
  RunningProgram program(exe, options);
  return program.Wait();
}

std::string ZevutilPath() { return ZEVANO_ZEVUTIL_PATH; }
std::string ZevfixPath() { return ZEVANO_ZEVFIX_PATH; }

bool HaveFaketime() { return !FindInPath("faketime").empty(); }

}  // namespace zevano::e2e
