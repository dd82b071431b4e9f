// The simulator's state file: what it holds, when it is written, and how
// its bytes are read.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/lock_holder.h"
#include "sim/sim_testkit.h"

namespace {

using state = sim_files;

// Files beside the state file that a save made and left.
int temporaries() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().find(".tmp") != std::string::npos) ++n;
  return n;
}

sim_state_image parsed(const std::string& text, bool* all = nullptr) {
  sim_state_image image;
  const char* why = nullptr;
  bool ok = sim_state_parse(text.data(), text.size(), image, &why);
  if (all) *all = ok;
  EXPECT_EQ(ok, why == nullptr) << (why ? why : "");
  return image;
}

TEST_F(state, the_file_names_its_family_and_process_while_it_runs) {
  sim_start(SIM_P4N, "p4nsim.txt");
  bool all = false;
  sim_state_image image = parsed(read_file("p4nsim.txt"), &all);
  EXPECT_TRUE(all);  // its own file, "now" lines and all, reads back whole
  EXPECT_EQ(image.family, SIM_P4N);
  EXPECT_EQ(image.pid, getpid());
  for (int a = 0x12E; a < 0x196; ++a) EXPECT_EQ(image.ee[a], 0xFF) << a;  // factory-fresh
  EXPECT_NE(read_file("p4nsim.txt").find("\nnow signal 31.469 kHz 59.940 Hz --\n"), std::string::npos);
  sim_stop();
  image = parsed(read_file("p4nsim.txt"));
  EXPECT_EQ(image.family, SIM_P4N);
  EXPECT_EQ(image.pid, 0);
  EXPECT_EQ(temporaries(), 0);
}

// The running simulator holds a lock on its file, through every save that
// replaces it, and names itself as the holder; it lets go when it stops.
TEST_F(state, the_file_is_locked_while_the_simulator_runs) {
  auto locked_by = [](const char* file) -> long {
    int fd = open(file, O_RDONLY);
    if (fd < 0) return -1;
    struct stat st;
    fstat(fd, &st);
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free ? 0 : lock_holder(st);
  };
  sim_start(SIM_KQ5, "kq5sim.txt");
  EXPECT_EQ(locked_by("kq5sim.txt"), getpid());
  for (int i = 0; i < 3; ++i) {
    writedata(0x11, 0x10, static_cast<uint16_t>(i));
    usleep((SIM_SAVE_INTERVAL_MS + 20) * 1000);
  }
  EXPECT_EQ(parsed(read_file("kq5sim.txt")).ee[0x10], 2);
  EXPECT_EQ(locked_by("kq5sim.txt"), getpid());
  sim_stop();
  EXPECT_EQ(locked_by("kq5sim.txt"), 0);
}

// A link placed where a temporary file might go is never followed: each
// save makes a file of its own.
TEST_F(state, a_link_beside_the_file_is_not_written_through) {
  write_file("victim", "keep\n");
  ASSERT_EQ(symlink("victim", "p4nsim.txt.tmp"), 0);
  sim_start(SIM_P4N, "p4nsim.txt");
  writedata(0x11, 0x10, 0x42);
  sim_stop();
  EXPECT_EQ(read_file("victim"), "keep\n");
  EXPECT_EQ(parsed(read_file("p4nsim.txt")).ee[0x10], 0x42);
  EXPECT_EQ(temporaries(), 1);  // the link alone
}

TEST_F(state, registers_and_eeprom_survive_a_restart) {
  for (int family : {SIM_KQ5, SIM_P4N}) {
    const char* path = family == SIM_KQ5 ? "kq5sim.txt" : "p4nsim.txt";
    sim_start(family, path);
    writedata(0x10, 0x07, 0x0042);
    writedata(0x12, 0x1FF, family == SIM_KQ5 ? 0xBEEF : 0x00EF);
    sim_stop();
    sim_start(family, path);
    EXPECT_EQ(sim_mon().dac[0x07], 0x42);
    EXPECT_EQ(sim_mon().ee[0x1FF], family == SIM_KQ5 ? 0xBEEF : 0xEF);
    sim_stop();
  }
}

// 512 EEPROM writes, as an image load makes them: the file is written a
// few times a second at most, and the last change is in it a moment later
// although no frame follows (the program waits for the operator).
TEST_F(state, a_burst_of_changes_is_saved_a_few_times_a_second) {
  sim_start(SIM_P4N, "p4nsim.txt");
  uint64_t before = sim_state_saves();
  auto start = std::chrono::steady_clock::now();
  for (int a = 0; a < 512; ++a) writedata(a < 256 ? 0x11 : 0x12, static_cast<uint16_t>(a), (a * 5) & 0xFF);
  usleep((SIM_SAVE_INTERVAL_MS + 100) * 1000);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(sim_state_saves() - before, static_cast<uint64_t>(1 + ms / SIM_SAVE_INTERVAL_MS)) << ms << " ms";
  sim_state_image image = parsed(read_file("p4nsim.txt"));
  for (int a = 0; a < 512; ++a) ASSERT_EQ(image.ee[a], (a * 5) & 0xFF) << a;
  EXPECT_EQ(image.pid, getpid());
  // A change a whole interval after the last save is saved at once.
  usleep((SIM_SAVE_INTERVAL_MS + 20) * 1000);
  before = sim_state_saves();
  writedata(0x13, 0x2C4, 0x5A);
  EXPECT_EQ(sim_state_saves(), before + 1);
  EXPECT_EQ(parsed(read_file("p4nsim.txt")).ee[0x2C4], 0x5A);
}

TEST_F(state, a_hand_edited_file_loads_what_it_can) {
  write_file("kq5sim.txt", "# edited\nfamily kq5\nmode 0210\ndac 20 11 22 zz\nee 1fe 1234 5678 9abc\n");
  ::testing::internal::CaptureStderr();
  sim_start(SIM_KQ5, "kq5sim.txt");
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(message, "kq5sim.txt: line 4: not a register value; using the rest\n");
  EXPECT_EQ(sim_mon().mode_word, 0x0210);
  EXPECT_EQ(sim_mon().dac[0x20], 0x11);
  EXPECT_EQ(sim_mon().dac[0x21], 0x22);
  EXPECT_EQ(sim_mon().dac[0x22], 0x80);  // unreadable: fresh value kept
  EXPECT_EQ(sim_mon().ee[0x1FE], 0x1234);
  EXPECT_EQ(sim_mon().ee[0x1FF], 0x5678);  // nothing past the end
}

TEST_F(state, another_familys_file_is_left_alone) {
  write_file("kq5sim.txt", "family p4n\nee 000 01\n");
  ::testing::internal::CaptureStderr();
  sim_start(SIM_KQ5, "kq5sim.txt");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kq5sim.txt holds no kq5 monitor state; not using it\n");
  writedata(0x11, 0x00, 0x7777);
  sim_stop();
  EXPECT_EQ(read_file("kq5sim.txt"), "family p4n\nee 000 01\n");
}

// A file that is there but cannot be read (here a link that leads back
// to itself; for an operator usually one without read permission) keeps
// whatever it holds: the run keeps no state rather than replacing it.
TEST_F(state, a_state_file_that_cannot_be_read_is_not_replaced) {
  ASSERT_EQ(symlink("kq5sim.txt", "kq5sim.txt"), 0);
  ::testing::internal::CaptureStderr();
  sim_start(SIM_KQ5, "kq5sim.txt");
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("kq5sim.txt: cannot read (Too many levels of symbolic links)"), std::string::npos)
      << message;
  writedata(0x10, 0x07, 0x0042);
  sim_stop();
  struct stat st;
  ASSERT_EQ(lstat("kq5sim.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(state, whether_a_state_file_can_be_kept) {
  write_file("kept.txt", "family kq5\n");
  write_file("plain", "");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  const struct {
    const char* path;
    int err;  // 0: can be kept
  } cases[] = {
      {"new.txt", 0},     {"kept.txt", 0},         {"sub/new.txt", 0},       {"sub", EISDIR},
      {"no/new.txt", ENOENT}, {"plain/new.txt", ENOTDIR},
  };
  for (const auto& c : cases) {
    int err = -1;
    EXPECT_EQ(sim_state_writable(c.path, &err), c.err == 0) << c.path;
    if (c.err) {
      EXPECT_EQ(err, c.err) << c.path;
    }
  }
  // A file no one may write is kept as it is, by root too.
  ASSERT_EQ(chmod("kept.txt", 0444), 0);
  int err = 0;
  EXPECT_FALSE(sim_state_writable("kept.txt", &err));
  EXPECT_EQ(err, EACCES);
}

// A state file given as a symbolic link: the link stays and the file it
// leads to is written, in its own directory, with its own permissions.
// A write-protected file is used and never written.
TEST_F(state, a_link_is_written_through_and_permissions_are_kept) {
  ASSERT_EQ(mkdir("real", 0755), 0);
  write_file("real/monitor.txt", "family kq5\nee 000 1234\n");
  ASSERT_EQ(chmod("real/monitor.txt", 0600), 0);
  ASSERT_EQ(symlink("real/monitor.txt", "kq5sim.txt"), 0);
  ASSERT_TRUE(sim_start(SIM_KQ5, "kq5sim.txt"));
  EXPECT_EQ(sim_mon().ee[0], 0x1234);
  writedata(0x11, 0x01, 0x5678);
  sim_stop();
  struct stat st;
  ASSERT_EQ(lstat("kq5sim.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat("real/monitor.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  sim_state_image image = parsed(read_file("real/monitor.txt"));
  EXPECT_EQ(image.ee[0], 0x1234);
  EXPECT_EQ(image.ee[1], 0x5678);
  EXPECT_EQ(temporaries(), 0);

  ASSERT_EQ(chmod("real/monitor.txt", 0444), 0);
  const std::string before = read_file("real/monitor.txt");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(sim_start(SIM_KQ5, "kq5sim.txt"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "kq5sim.txt: cannot be replaced (Permission denied); the simulated monitor starts from it and saves "
            "nothing\n");
  EXPECT_EQ(sim_mon().ee[1], 0x5678);
  writedata(0x11, 0x01, 0x9ABC);
  sim_stop();
  EXPECT_EQ(read_file("real/monitor.txt"), before);
  ASSERT_EQ(stat("real/monitor.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// The reader takes any bytes: it never reads past them, keeps what it
// cannot read as it was, and names the first line it did not understand.
TEST(state_parse, any_bytes_at_all) {
  const struct {
    std::string text;
    bool all;
    const char* why;  // the start of the reason
    int family;
    int cell;  // EEPROM cell 1 afterwards (0x77 before)
  } cases[] = {
      {"family p4n\r\nee 000 01 02\r\n", true, "", SIM_P4N, 0x02},
      {"family p4n\nee 000 01 02", true, "", SIM_P4N, 0x02},  // no last line break
      {"", true, "", 0, 0x77},
      {"ee 000 01 02\nfamily p4n\n", false, "line 1: registers or EEPROM before", SIM_P4N, 0x77},
      {"family p4n\nee 000 01 100\n", false, "line 2: not an EEPROM value", SIM_P4N, 0x77},
      {"family kq5\nee 000 1 10000\n", false, "line 2: not an EEPROM value", SIM_KQ5, 0x77},
      {"family kq5\nee 1ff 1 2\n", false, "line 2: not an EEPROM value", SIM_KQ5, 0x77},
      {"family kq5\nee fffffffff 1\n", false, "line 2: not an EEPROM value", SIM_KQ5, 0x77},
      {"family kq5\nmode 10000\n", false, "line 2: not a mode word", SIM_KQ5, 0x77},
      {"family kq5\npid 99999999999999999999\n", false, "line 2: not a count", SIM_KQ5, 0x77},
      {"family z80\nee 000 1 2\n", false, "line 1: no family", 0, 0x77},
      {std::string("family p4n\nee 000 01\0 02\n", 25), false, "line 2: not an EEPROM value", SIM_P4N, 0x77},
      {std::string("\0\0\0\xff\n\n", 6), false, "line 1: not a line", 0, 0x77},
  };
  for (const auto& c : cases) {
    sim_state_image image;
    image.ee[1] = 0x77;
    const char* why = nullptr;
    EXPECT_EQ(sim_state_parse(c.text.data(), c.text.size(), image, &why), c.all) << c.text;
    EXPECT_EQ(std::string(why ? why : "").rfind(c.why, 0), 0u) << c.text << ": " << (why ? why : "");
    EXPECT_EQ(image.family, c.family) << c.text;
    EXPECT_EQ(image.ee[1], c.cell) << c.text;
  }
}

}  // namespace
