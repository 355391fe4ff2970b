#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/hudson_format.h"
#include "msgbase/hudson_writer.h"
#include "msgbase/jam_format.h"
#include "msgbase/jam_message_base.h"
#include "msgbase/message_writer.h"
#include "msgbase/testing/msgbase_testing.h"
#include "records/version.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::msgbase {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

OutgoingMessage Statement(std::string to, std::size_t length) {
  OutgoingMessage m;
  m.from = ZEVANO_PROGRAM_VERSION;
  m.to = std::move(to);
  m.subject = "Deine Telefonkosten";
  m.text = "\x01PID: " ZEVANO_PROGRAM_VERSION "\r" + std::string(length, 'q') + "\r\n";
  m.origin = {2, 2454, 100, 0};
  m.destination = m.origin;
  return m;
}

// One base format: an empty base, the held writer, the single message writer, its files and
// the length of the index file that grows by one record a message.
struct Format {
  const char *name;
  void (*make_base)(platform::Clock &clock, const std::string &dir);
  std::unique_ptr<MessageWriter> (*writer)(platform::Clock &clock, const std::string &dir,
                                           WrittenHandler on_written, BatchHandler on_batch);
  PostResult (*single)(platform::Clock &clock, const std::string &dir, const OutgoingMessage &m);
  std::vector<std::string> files;
  std::string index_file;
  std::size_t index_record;
  // The order a batch is written in: the file and, for the one written in place, the bytes
  // it rewrites at its start (0: appended to).
  std::vector<std::pair<std::string, std::size_t>> write_steps;
};

const std::vector<Format> &Formats() {
  static const std::vector<Format> formats = {
      {"Hudson",
       [](platform::Clock &, const std::string &dir) {
         WriteFileBytes(dir + "/" + kMsgInfoName, test::Zeros(kMsgInfoSize));
         for (const char *name : {kMsgIdxName, kMsgToIdxName, kMsgTxtName, kMsgHdrName})
           WriteFileBytes(dir + "/" + name, "");
       },
       [](platform::Clock &clock, const std::string &dir, WrittenHandler on_written,
          BatchHandler on_batch) {
         return NewHudsonMessageWriter(dir, 7, std::move(on_written), {}, std::move(on_batch),
                                       clock);
       },
       [](platform::Clock &clock, const std::string &dir, const OutgoingMessage &m) {
         return WriteHudsonMessage(dir, 7, m, clock);
       },
       {kMsgInfoName, kMsgIdxName, kMsgToIdxName, kMsgTxtName, kMsgHdrName},
       kMsgIdxName,
       kMsgIdxSize,
       {{kMsgTxtName, 0},
        {kMsgHdrName, 0},
        {kMsgIdxName, 0},
        {kMsgToIdxName, 0},
        {kMsgInfoName, kMsgInfoSize}}},
      {"JAM",
       [](platform::Clock &clock, const std::string &dir) {
         JamMessageBase jam(clock);
         jam.SetBasePath(dir + "/stmts");
         ASSERT_EQ(jam.CreateBase(), 0);
       },
       [](platform::Clock &clock, const std::string &dir, WrittenHandler on_written,
          BatchHandler on_batch) {
         return NewJamMessageWriter(dir + "/stmts", std::move(on_written), std::move(on_batch),
                                    clock);
       },
       [](platform::Clock &clock, const std::string &dir, const OutgoingMessage &m) {
         return WriteJamMessage(dir + "/stmts", m, {}, clock);
       },
       {std::string("stmts") + kJamHeaderExt, std::string("stmts") + kJamTextExt,
        std::string("stmts") + kJamIndexExt},
       std::string("stmts") + kJamIndexExt,
       kJamIndexRecordSize,
       {{std::string("stmts") + kJamTextExt, 0},
        {std::string("stmts") + kJamHeaderExt, 0},
        {std::string("stmts") + kJamIndexExt, 0},
        {std::string("stmts") + kJamHeaderExt, kJamBaseHeaderSize}}},
  };
  return formats;
}

std::string Files(const Format &f, const std::string &dir) {
  std::string s;
  for (const std::string &name : f.files)
    s += name + "=" + ReadFileBytes(dir + "/" + name) + "\n";
  return s;
}

std::string Outcome(const PostResult &r) {
  return r.ok() ? "ok " + std::to_string(r.message_number) : "error " + std::to_string(r.error);
}

// Held messages, written in batches and shares of a batch, are the bytes single messages
// give; each is reported in order, once it is on disk.
TEST(MessageWriterTest, HeldMessagesAreReportedOnDiskAndWriteWhatSingleMessagesWrite) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  for (const Format &f : Formats()) {
    SCOPED_TRACE(f.name);
    testing::TempDir held_dir, single_dir;
    f.make_base(clock, held_dir.path());
    f.make_base(clock, single_dir.path());
    // More than a batch, with texts that fill the share Hudson holds at most many times.
    std::vector<OutgoingMessage> messages;
    for (int i = 0; i < 1100; ++i)
      messages.push_back(Statement("User " + std::to_string(i), i % 7 == 0 ? 3900 : 40 + i % 300));
    std::vector<std::string> reported;
    bool all_on_disk = true;
    const auto writer = f.writer(clock, held_dir.path(),
                                 [&](const PostResult &r) {
                                   reported.push_back(Outcome(r));
                                   const std::uintmax_t index =
                                       std::filesystem::file_size(held_dir / f.index_file.c_str());
                                   all_on_disk =
                                       all_on_disk && index >= reported.size() * f.index_record;
                                   return true;
                                 },
                                 {});
    std::vector<std::string> expected;
    for (const OutgoingMessage &m : messages) {
      ASSERT_TRUE(writer->Post(m).ok());
      expected.push_back(Outcome(f.single(clock, single_dir.path(), m)));
    }
    EXPECT_LT(reported.size(), messages.size()); // the last ones are still held
    EXPECT_TRUE(writer->Close().ok());
    EXPECT_EQ(reported, expected);
    EXPECT_TRUE(all_on_disk);
    EXPECT_EQ(Files(f, held_dir.path()), Files(f, single_dir.path()));
  }
}

// When the common write of the held messages fails (a file may not grow past a limit), it is
// taken back and each message gets what a single write of it gets: the one that does not fit
// fails and is undone alone, those before and after it are written. A handler that says stop
// leaves the rest unwritten.
TEST(MessageWriterTest, FailedCommonWriteGivesEachMessageItsOwnResult) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  for (const Format &f : Formats()) {
    for (const bool stop_at_failure : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (stop_at_failure ? ", stop" : ""));
      testing::TempDir held_dir, single_dir;
      f.make_base(clock, held_dir.path());
      f.make_base(clock, single_dir.path());
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1600, 1600};
        setrlimit(RLIMIT_FSIZE, &lim);
        const std::vector<OutgoingMessage> messages = {
            Statement("Erster", 1), Statement("Zweiter", 2), Statement("Zu lang", 1580),
            Statement("Vierter", 3)};
        std::vector<std::string> reported, expected;
        const auto writer = f.writer(clock, held_dir.path(),
                                     [&](const PostResult &r) {
                                       reported.push_back(Outcome(r));
                                       return r.ok() || !stop_at_failure;
                                     },
                                     {});
        bool good = true;
        for (const OutgoingMessage &m : messages)
          good = good && writer->Post(m).ok();
        good = good && writer->Close().ok();
        for (const OutgoingMessage &m : messages) {
          const PostResult single = f.single(clock, single_dir.path(), m);
          expected.push_back(Outcome(single));
          if (!single.ok() && stop_at_failure)
            break;
        }
        const std::vector<std::string> wanted = {"ok 1", "ok 2", "error 101", "ok 3"};
        good = good && reported == expected &&
               expected == std::vector<std::string>(wanted.begin(),
                                                    wanted.begin() + (stop_at_failure ? 3 : 4));
        _exit(good ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(Files(f, held_dir.path()), Files(f, single_dir.path()));
    }
  }
}

// A batch cut short anywhere in its writes (the program killed) is taken back out of the base
// by Recover, which then finds none of its messages; once its counts are written it is whole
// and Recover finds each of its messages, and no other.
TEST(MessageWriterTest, RecoverTakesBackABatchCutShortAndFindsAWrittenOne) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  const std::vector<std::string> names = {"Anna", "Bert", "Cleo", "Dora"};
  MessageProbe probe;
  probe.recipients = names;
  probe.from = Statement("", 0).from;
  probe.subject = Statement("", 0).subject;
  probe.text_start = "\x01PID: " ZEVANO_PROGRAM_VERSION "\r";
  probe.days = {testing::At(2024, 3, 15, 0, 0, 0)};
  for (const Format &f : Formats()) {
    SCOPED_TRACE(f.name);
    testing::TempDir dir;
    f.make_base(clock, dir.path());
    // A message of an earlier batch stays whatever happens to the next.
    ASSERT_TRUE(f.single(clock, dir.path(), Statement("Frueher", 10)).ok());
    std::map<std::string, std::string> before, after;
    for (const std::string &name : f.files)
      before[name] = ReadFileBytes(dir.path() + "/" + name);
    std::vector<std::vector<std::uint8_t>> batches;
    std::vector<std::string> announced;
    {
      const auto writer = f.writer(
          clock, dir.path(), [](const PostResult &) { return true; },
          [&](const BatchIntent &batch) {
            batches.push_back(batch.state);
            announced.insert(announced.end(), batch.recipients.begin(), batch.recipients.end());
            return PostResult{};
          });
      for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(writer->Post(Statement(names[i], 300 * i)).ok());
      ASSERT_TRUE(writer->Close().ok());
    }
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(announced, names);
    for (const std::string &name : f.files)
      after[name] = ReadFileBytes(dir.path() + "/" + name);

    // The files as a kill leaves them `done` bytes into write step `step`.
    auto killed_at = [&](std::size_t step, std::size_t done) {
      std::map<std::string, std::string> files = before;
      for (std::size_t k = 0; k <= step; ++k) {
        const auto &[name, in_place] = f.write_steps[k];
        const std::string &full = after.at(name);
        std::string &file = files[name];
        if (in_place > 0) {
          const std::size_t n = k < step ? in_place : done;
          file.replace(0, n, full.substr(0, n));
        } else {
          const std::size_t from = before.at(name).size();
          const std::size_t n = k < step ? full.size() - from : done;
          file = file.substr(0, from) + full.substr(from, n);
        }
      }
      return files;
    };
    for (std::size_t step = 0; step < f.write_steps.size(); ++step) {
      const auto &[name, in_place] = f.write_steps[step];
      const std::size_t length =
          in_place > 0 ? in_place : after.at(name).size() - before.at(name).size();
      // A record rewritten in place is written whole or not at all (one write within a page).
      std::vector<std::size_t> cuts = {0, length};
      if (in_place == 0)
        cuts = {0, 1, length / 2, length - 1, length};
      for (const std::size_t done : cuts) {
        SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(done) + " bytes");
        const bool whole = step + 1 == f.write_steps.size() && done == length;
        for (const auto &[file, bytes] : killed_at(step, done))
          WriteFileBytes(dir.path() + "/" + file, bytes);
        std::vector<std::string> found;
        const auto writer = f.writer(clock, dir.path(), {}, {});
        ASSERT_TRUE(writer->Recover(batches, probe, found).ok());
        EXPECT_EQ(found, whole ? names : std::vector<std::string>{});
        for (const std::string &file : f.files)
          EXPECT_EQ(ReadFileBytes(dir.path() + "/" + file), (whole ? after : before).at(file))
              << file;
      }
    }

    // Written to by another program since the batch: left as it is, and only the batch's own
    // statements are found.
    for (const auto &[file, bytes] : after)
      WriteFileBytes(dir.path() + "/" + file, bytes);
    OutgoingMessage other = Statement("Anna", 5);
    other.from = "Sysop";
    ASSERT_TRUE(f.single(clock, dir.path(), other).ok());
    std::map<std::string, std::string> foreign;
    for (const std::string &file : f.files)
      foreign[file] = ReadFileBytes(dir.path() + "/" + file);
    std::vector<std::string> found;
    ASSERT_TRUE(f.writer(clock, dir.path(), {}, {})->Recover(batches, probe, found).ok());
    EXPECT_EQ(found, names);
    for (const std::string &file : f.files)
      EXPECT_EQ(ReadFileBytes(dir.path() + "/" + file), foreign.at(file)) << file;
  }
}

} // namespace
} // namespace zevano::msgbase
