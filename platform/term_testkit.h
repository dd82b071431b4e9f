// Test support for the Linux terminal layer: a child process that starts
// the layer as a program does, with a real pseudo-terminal (or a pipe) as
// its standard input and output.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/term.h"
#include "platform/term_linux.h"

namespace term_testkit {

struct child {
  pid_t pid = -1;
  int in = -1;   // what the operator types
  int out = -1;  // what the program shows
  int slave = -1;
  termios before{};
  std::string shown;

  void type(const std::string& s) { ASSERT_EQ(::write(in, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

  // Reads what the program shows until `needle` has appeared (or 3 s).
  bool wait_for(const std::string& needle, int ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (shown.find(needle) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd pf{out, POLLIN, 0};
      if (poll(&pf, 1, static_cast<int>(left)) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) return false;
      shown.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  // The exit status, or -1 if the child did not end normally within 3 s
  // (killed_by then names the signal it died of, if it did).
  int killed_by = 0;
  int status() {
    for (int i = 0; i < 300; i++) {
      int st;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        wait_for("\x01never", 10);  // what is still in the pipe
        if (WIFSIGNALED(st)) killed_by = WTERMSIG(st);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      if (!wait_for("\x01never", 10)) usleep(10000);  // keep draining the output meanwhile
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }

  bool modes_as_before() {
    termios now;
    if (tcgetattr(slave, &now) != 0) return false;
    return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
           std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0;
  }
};

// Starts `body` in a child whose standard input and output are a new
// pseudo-terminal of 80 x 25, with the given locale.
inline child start_in_pty(void (*body)(), const char* locale = "C") {
  child c;
  int master;
  winsize ws{25, 80, 0, 0};
  if (openpty(&master, &c.slave, nullptr, nullptr, &ws) != 0) return c;
  tcgetattr(c.slave, &c.before);
  c.pid = fork();
  if (c.pid == 0) {
    setsid();
    ioctl(c.slave, TIOCSCTTY, 0);
    dup2(c.slave, 0);
    dup2(c.slave, 1);
    close(master);
    close(c.slave);
    setenv("LC_ALL", locale, 1);
    body();
    _exit(99);
  }
  c.in = c.out = master;
  return c;
}

inline child start_in_pipes(void (*body)()) {
  child c;
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    body();
    _exit(99);
  }
  close(to_child[0]);
  close(from_child[1]);
  c.in = to_child[1];
  c.out = from_child[0];
  return c;
}

// Whether standard input is a terminal in the single-key mode (a pipe is
// not).
inline bool raw_now() {
  termios t{};
  if (tcgetattr(0, &t) != 0) return false;
  return !(t.c_lflag & (ICANON | ECHO)) && (t.c_oflag & OPOST) && (t.c_lflag & ISIG);
}

// Shows every key code as [n] until 'z', then whether the terminal is in
// the single-key mode, then reads once more (the end of input or a
// signal ends the program there).
inline void show_keys() {
  term_linux_start();
  term_puts("ready\n");
  for (;;) {
    int c = term_key();
    term_printf("[%d]", c);
    if (c == 'z' || c == TERM_EOF) break;
  }
  term_printf(raw_now() ? "(raw)\n" : "(not raw)\n");
  term_key();
  term_puts("never");
  term_end(0);
}

}  // namespace term_testkit
