// Opening a serial device for the adapter: the failures a user meets, and
// one program per device. A pseudo-terminal stands in for the device where
// a real tty is needed (it has no modem lines, but locks and exclusive mode
// work on it as on a serial port).
#include "platform/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/messages.h"
#include "platform/port.h"

namespace {

struct serial_port_test : ::testing::Test {
  void SetUp() override { platform_set_program_name("kq5adj"); }
  void TearDown() override { platform_set_program_name(nullptr); }
};

std::string open_failure(const char* device) {
  ::testing::internal::CaptureStderr();
  bool ok = serial_port_open(device);
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok) << device;
  EXPECT_EQ(port_current(), nullptr);
  return message;
}

// A fresh pseudo-terminal; `path` names its terminal side.
struct pty {
  int master = -1;
  int slave = -1;
  char path[64] = {};
  pty() {
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0) master = slave = -1;
  }
  ~pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

// True while some program has the device in exclusive mode.
bool exclusive(const char* path) {
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == EBUSY;
  int on = 0;
  ioctl(fd, TIOCGEXCL, &on);
  close(fd);
  return on != 0;
}

TEST_F(serial_port_test, a_missing_device_is_named_with_the_reason) {
  EXPECT_EQ(open_failure("/nonexistent/ttyS9"), "kq5adj: /nonexistent/ttyS9: cannot open: No such file or directory\n");
}

TEST_F(serial_port_test, a_device_without_modem_lines_is_refused_and_given_back) {
  pty p;
  ASSERT_GE(p.master, 0);
  std::string message = open_failure(p.path);
  EXPECT_EQ(message.rfind(std::string("kq5adj: ") + p.path + ": has no modem lines (", 0), 0u) << message;
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  // Neither the lock nor the exclusive mode outlives the refusal.
  EXPECT_FALSE(exclusive(p.path));
  int fd = serial_claim(p.path);
  EXPECT_GE(fd, 0);
  serial_release(fd);
}

// How the other program holds the device.
enum hold_kind { HOLD_CLAIMED, HOLD_EXCLUSIVE_ONLY, HOLD_LOCK_ONLY, HOLD_OPEN_ONLY };

// A second program holding `path` until told to go on; then it writes
// "still mine" through its own descriptor and ends.
pid_t hold_in_child(const char* path, hold_kind how, int* go_fd) {
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int fd = -1;
    if (how == HOLD_CLAIMED) {
      fd = serial_claim(path);
    } else {
      fd = open(path, O_RDWR | O_NOCTTY);
      if (how == HOLD_EXCLUSIVE_ONLY) ioctl(fd, TIOCEXCL);
      if (how == HOLD_LOCK_ONLY) flock(fd, LOCK_EX);
    }
    char c = fd >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(go[0], &c, 1);
    (void)!write(fd, "still mine", 10);
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char c = 0;
  if (read(ready[0], &c, 1) != 1 || c != 'y') pid = -1;
  close(ready[0]);
  *go_fd = go[1];
  return pid;
}

std::string comm_of(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
  char name[64] = {};
  FILE* fp = std::fopen(path, "r");
  if (fp) {
    if (!std::fgets(name, sizeof name, fp)) name[0] = '\0';
    std::fclose(fp);
  }
  name[std::strcspn(name, "\n")] = '\0';
  return name;
}

TEST_F(serial_port_test, a_device_another_program_holds_is_refused_and_left_to_it) {
  for (hold_kind how : {HOLD_CLAIMED, HOLD_EXCLUSIVE_ONLY, HOLD_LOCK_ONLY}) {
    SCOPED_TRACE(how);
    pty p;  // its terminal side stays open here too, so the holder's words stay readable
    ASSERT_GE(p.master, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(p.master, &before), 0);
    int go = -1;
    pid_t holder = hold_in_child(p.path, how, &go);
    ASSERT_GT(holder, 0);

    std::string expected = std::string("kq5adj: ") + p.path + ": in use by process " + std::to_string(holder) +
                           " (" + comm_of(holder) + ")\n";
    EXPECT_EQ(open_failure(p.path), expected);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(serial_claim(p.path), -1);  // and again: still held
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);

    // The holder's device is as it was: settings, exclusive mode, and its
    // own descriptor still works.
    termios after{};
    ASSERT_EQ(tcgetattr(p.master, &after), 0);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    if (how != HOLD_LOCK_ONLY) {
      EXPECT_TRUE(exclusive(p.path));
    }
    (void)!write(go, "g", 1);
    int status = 0;
    waitpid(holder, &status, 0);
    char buf[32] = {};
    std::size_t got = 0;
    pollfd pf{p.master, POLLIN, 0};
    while (got < 10 && poll(&pf, 1, 5000) > 0) {
      ssize_t n = read(p.master, buf + got, sizeof buf - 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    EXPECT_STREQ(buf, "still mine");
    close(go);
  }
}

// A program that only has the device open, with no lock and no exclusive
// mode, drives its lines all the same: it is found and named before this
// one touches them; with it gone the device is free.
TEST_F(serial_port_test, a_program_that_has_the_device_open_without_a_lock_is_found) {
  pty p;
  ASSERT_GE(p.master, 0);
  int go = -1;
  pid_t holder = hold_in_child(p.path, HOLD_OPEN_ONLY, &go);
  ASSERT_GT(holder, 0);
  int fd = serial_claim(p.path);
  ASSERT_GE(fd, 0);  // nothing stops the claim itself
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(serial_held_elsewhere(p.path, fd));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("kq5adj: ") + p.path + ": in use by process " +
                                                          std::to_string(holder) + " (" + comm_of(holder) + ")\n");
  (void)!write(go, "g", 1);
  close(go);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_FALSE(serial_held_elsewhere(p.path, fd));
  serial_release(fd);
}

TEST_F(serial_port_test, exclusive_mode_left_by_a_program_that_ended_does_not_keep_the_device) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can open a device in exclusive mode";
  pty p;
  ASSERT_GE(p.master, 0);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(p.path, O_RDWR | O_NOCTTY);
    _exit(fd >= 0 && ioctl(fd, TIOCEXCL) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(exclusive(p.path));
  int fd = serial_claim(p.path);
  EXPECT_GE(fd, 0);
  serial_release(fd);
}

TEST_F(serial_port_test, permission_problems_name_the_group_that_owns_the_device) {
  char path[] = "/tmp/ttyXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string group_name;
  if (geteuid() == 0) {
    // Root opens anything: the device belongs to a group other than the
    // usual one, and a user without rights tries it.
    const group* g = nullptr;
    for (const char* name : {"tty", "uucp", "users"})
      if ((g = getgrnam(name))) break;
    if (!g) {
      unlink(path);
      GTEST_SKIP() << "no group to give the device to";
    }
    group_name = g->gr_name;
    ASSERT_EQ(chown(path, 0, g->gr_gid), 0);
    chmod(path, 0660);
  } else {
    // Only the group may use it; the owner (this user) may not.
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    const group* g = getgrgid(st.st_gid);
    group_name = g ? g->gr_name : std::to_string(st.st_gid);
    chmod(path, 0060);
  }
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 2);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(serial_port_open(path) ? 1 : 0);
  }
  close(out[1]);
  std::string message;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  unlink(path);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(message, std::string("kq5adj: ") + path +
                         ": permission denied (to use the serial port, become a member of the " + group_name +
                         " group, then log in again)\n");
}

}  // namespace
