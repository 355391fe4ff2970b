#include "doorrt/display_file.h"

#include <array>
#include <span>

#include "doorrt/colour_codes.h"
#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/prompts.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "rafiles/config_ra.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

constexpr int kColumns = 80;

// Display files are regular files: a device or a pipe named in a code could never end.
bool Opens(const std::string &path) {
  if (!platform::FileExists(path))
    return false;
  platform::File file;
  return file.Open(path, platform::Access::kReadOnly, platform::Share::kDenyWrite) == 0;
}

// A directory text made to end in a separator; empty stays empty (the current directory).
std::string DirText(std::string_view dir) {
  const std::string trimmed = records::Trim(dir);
  return trimmed.empty() ? trimmed : platform::WithDirSeparator(trimmed);
}

} // namespace

std::size_t PageCounter::Take(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (column_ == kColumns) {
      ++line_;
      column_ = 0;
    } else {
      switch (text[i]) {
      case '\x07':
        break;
      case '\x08':
        if (column_ > 1)
          --column_;
        break;
      case '\n':
        ++line_;
        break;
      case '\x0C':
        line_ = 0;
        column_ = 0;
        break;
      case '\r':
        column_ = 1;
        break;
      default:
        ++column_;
        break;
      }
    }
    if (line_ >= length_) {
      full_ = true;
      return i + 1;
    }
  }
  return text.size();
}

std::string DisplayFiles::FindFile(std::string_view name) {
  const std::string base(name);
  if (base.find_first_of("\\/.") != std::string::npos)
    return Opens(base) ? base : std::string();
  const bool ansi = run_.UserAnsi();
  const bool avatar = run_.UserAvatar();
  const bool rip = run_.ExitInfo()[exit_info_offset::kRipMode] != 0;
  const std::string dirs[] = {
      DirText(run_.LanguageTextDir()), run_.ProgramDir(), std::string(),
      DirText(records::GetText<60>(run_.BbsConfig(), rafiles::config_ra_offset::kTextPath).view())};
  for (std::size_t d = 0; d < std::size(dirs); ++d) {
    std::string found;
    // Each try's result replaces the one before it.
    const auto attempt = [&](const char *extension) {
      const std::string path = dirs[d] + base + extension;
      const bool ok = Opens(path);
      found = ok ? path : std::string();
      return ok;
    };
    bool ok = attempt(".NBU");
    if (d == 0 && rip)
      ok = attempt(".RIP");
    if (!ok) {
      if (avatar)
        ok = attempt(".AVT");
      if (!ok && ansi)
        ok = attempt(".ANS");
    }
    if ((!ansi && !avatar) || !ok)
      ok = attempt(".ASC");
    if (ok)
      return found;
  }
  return Opens(base) ? base : std::string();
}

bool DisplayFiles::CheckHotKey() {
  if (!keyboards_.KeyAvailable() || hot_keys_.empty())
    return false;
  const char c = keyboards_.GetKey();
  const bool remote = keyboards_.LastKeyRemote();
  if (c == '\0') {
    (void)keyboards_.GetKey(); // an extended key is read whole and dropped
    return false;
  }
  if (hot_keys_.find(c) == std::string::npos)
    return false;
  hot_keys_.insert(hot_keys_.begin(), '\0');
  keyboards_.PushKeyBack(c, remote);
  return true;
}

bool DisplayFiles::SuppressOutputByte() {
  if (hot_keys_.empty())
    return false;
  if (HotKeyPressed())
    return true;
  return CheckHotKey();
}

DisplayFiles::PageAnswer DisplayFiles::PagePrompt(bool &paging) {
  // The keys are the first three characters of the prompt's text, after the colour codes a
  // language file may lead it with; those codes stay in front of the text shown.
  std::string prompt = Prompt(run_, prompt::kPagePrompt);
  std::size_t codes = LeadingCodesLength(prompt);
  if (prompt.size() < codes + 3) {
    prompt = DefaultPromptText(prompt::kPagePrompt);
    codes = 0;
  }
  const char yes = records::UpCaseChar(prompt[codes]);
  const char no = records::UpCaseChar(prompt[codes + 1]);
  const char non_stop = records::UpCaseChar(prompt[codes + 2]);
  const std::string text = prompt.size() > codes + 4 ? prompt.substr(codes + 4) : std::string();
  const std::uint8_t previous = output_.CurrentAttribute();
  output_.Write("`A7:" + prompt.substr(0, codes) + text);
  if (HotKeyPressed())
    return PageAnswer::kHotKey;
  for (;;) {
    const char key = keyboards_.GetKey();
    if (key == '\0') {
      (void)keyboards_.GetKey();
      continue;
    }
    const char up = records::UpCaseChar(key);
    if (key == '\r' || up == yes)
      break;
    if (up == no)
      return PageAnswer::kNo;
    if (up == non_stop) {
      paging = false;
      break;
    }
  }
  std::string erase = "`a" + std::to_string(previous) + ":";
  for (std::size_t i = 0; i < text.size(); ++i)
    erase += "\b \b";
  output_.Write(erase);
  return PageAnswer::kGoOn;
}

std::uint8_t DisplayFiles::ShowFile(std::string_view name, std::string_view hot_keys,
                                    std::uint8_t paging) {
  if (nesting_ >= kNestingMax)
    return kNotFound; // a file that shows itself ends here
  // A file's codes are its own: one it leaves unfinished does not swallow the text after it.
  std::uint8_t result = kShown;
  codes_.WithOwnState([&] { result = ShowFileBody(name, hot_keys, paging); });
  return result;
}

std::uint8_t DisplayFiles::ShowFileBody(std::string_view name, std::string_view hot_keys,
                                        std::uint8_t paging) {
  const bool nested = running_;
  running_ = true;
  nested_paging_ = paging;
  const auto end_display = [&] {
    if (!nested)
      running_ = false;
  };

  platform::File file;
  const std::string path = FindFile(name);
  if (path.empty() ||
      file.Open(path, platform::Access::kReadOnly, platform::Share::kDenyWrite) != 0) {
    end_display();
    return kNotFound;
  }
  ++nesting_;
  struct Leave {
    int &n;
    ~Leave() { --n; }
  } leave{nesting_};

  const bool hot_given = !nested && !hot_keys.empty();
  if (!nested) {
    hot_keys_ = std::string(hot_keys);
    line_.WaitOutputSent();
  }
  const int screen_length = records::GetWord(run_.ExitInfo(), exit_info_offset::kScreenLength);
  // A screen of fewer than two lines cannot hold a page and its prompt: no paging then.
  bool paged = paging != 0 && screen_length >= 2;
  PageCounter pager(screen_length);
  std::uint8_t result = kShown;

  std::array<std::uint8_t, kBlockBytes> block{};
  bool stop = false;
  while (!stop && !HotKeyPressed()) {
    std::size_t got = 0;
    if (file.Read(block, got) != 0 || got == 0)
      break;
    std::string_view rest(reinterpret_cast<const char *>(block.data()), got);
    if (!paged) {
      output_.Write(rest);
      continue;
    }
    while (!rest.empty()) {
      const std::size_t n = pager.Take(rest);
      output_.Write(rest.substr(0, n));
      rest.remove_prefix(n);
      if (!pager.PageFull())
        continue;
      if (HotKeyPressed()) {
        stop = true;
        break;
      }
      const PageAnswer answer = PagePrompt(paged);
      if (answer != PageAnswer::kGoOn) {
        if (answer == PageAnswer::kNo)
          result = kAnsweredNo;
        stop = true;
        break;
      }
      pager.NextPage();
      if (!paged) {
        output_.Write(rest);
        rest = {};
      }
    }
  }
  (void)file.Close();

  const auto take_hot_key = [&] {
    if (result != kShown || !hot_given || !HotKeyPressed())
      return;
    result = static_cast<std::uint8_t>(keyboards_.GetKey());
    line_.PurgeOutput();
    hot_keys_.clear();
  };
  take_hot_key();
  if (!nested) {
    while (!line_.OutputSent()) {
      if (!hot_keys_.empty() && !HotKeyPressed())
        (void)CheckHotKey();
      if (HotKeyPressed())
        break;
      keyboards_.Idle();
    }
    take_hot_key();
    hot_keys_.clear();
    keyboards_.FlushKeys();
  }
  end_display();
  return result;
}

void DisplayFiles::ShowFromCode(std::string_view name) {
  if (running_)
    (void)ShowFile(name, {}, nested_paging_);
  else
    (void)ShowFile(name, "sS", 1);
}

} // namespace zevano::doorrt
