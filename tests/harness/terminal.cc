/*
 * Runs a program on a pseudo-terminal and plays both the typist and the screen. start() forks the
 * child; from then on read_some() drains the master side through feed() and take_in() into
 * libvterm and the raw record output_. Screen queries ask the emulator, so they show no more than
 * has been read so far, and the wait functions alternate reading with testing until a deadline.
 * Typed bytes, and the emulator's own answers, go out through send(). pid_ is the program and
 * waited_ the direct child that reap() waits for; the two differ when a job shell stands between.
 */
#include "harness/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace {

// Encodes by the size of the code point, the high bits going in the lead byte and six bits in each
// byte after it. For example 0xE9 gives C3 A9 and 0x2500 gives E2 94 80.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text of one cell; "" for the right half of a double-width character.
std::string cell_chars(const VTermScreenCell& c) {
  // A cell never written counts as a space, so that later text in the row keeps its column.
  if (c.chars[0] == 0) return " ";
  if (c.chars[0] == static_cast<uint32_t>(-1)) return "";
  std::string s;
  // A cell may hold a base character followed by combining ones; the list ends at a zero or at the
  // array's full length.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(s, c.chars[i]);
  return s;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Returns an empty string on failure, which start() refuses and the destructor takes to mean there
// is nothing to remove.
std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/e2e.XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << templ << ": " << std::strerror(errno);
    return {};
  }
  return buf.data();
}

// Matches by prefix: "LC_" has no equals sign and so covers the whole family, while "LANG=" does
// not match LANGUAGE, which therefore has its own entry.
bool env_dropped(const char* entry) {
  static const char* const names[] = {"TERM=", "LANG=", "LC_", "COLUMNS=", "LINES=", "LANGUAGE=", "ADJ_SIM_PAUSES="};
  for (const char* n : names)
    if (std::strncmp(entry, n, std::strlen(n)) == 0) return true;
  return false;
}

// Empty when the flag words and control characters agree; terminal_restored() takes an empty
// result as success. Flags are shown in octal.
std::string termios_diff(const termios& a, const termios& b) {
  std::ostringstream s;
  auto flag = [&](const char* name, tcflag_t x, tcflag_t y) {
    if (x != y) s << "  " << name << ": before 0" << std::oct << x << ", after 0" << y << std::dec << "\n";
  };
  flag("c_iflag", a.c_iflag, b.c_iflag);
  flag("c_oflag", a.c_oflag, b.c_oflag);
  flag("c_cflag", a.c_cflag, b.c_cflag);
  flag("c_lflag", a.c_lflag, b.c_lflag);
  for (int i = 0; i < NCCS; ++i)
    if (a.c_cc[i] != b.c_cc[i])
      s << "  c_cc[" << i << "]: before " << int(a.c_cc[i]) << ", after " << int(b.c_cc[i]) << "\n";
  return s.str();
}

// The job-control shell stand-in, in the child that leads the session
// (only async-signal-safe calls). Starts the program in a process group
// of its own, which it makes the foreground one when `foreground`, and
// writes its process id to `pid_out`. Returns 0 in the program, which
// goes on to exec. The shell itself never returns: it takes the terminal
// back whenever the program stops, gives it to the program and continues
// it on SIGUSR1 (fg), passes a hang-up's SIGHUP on to it, and ends as the
// program ended.
pid_t run_job_shell(bool foreground, int pid_out) {
  // After handing the terminal over, the shell is in a background group, where tcsetpgrp would
  // stop it with SIGTTOU unless that is ignored. The program inherits these ignored signals, so
  // start() sets them back to default before exec.
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(sig, SIG_IGN);
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGCHLD);
  sigaddset(&waited, SIGUSR1);
  sigaddset(&waited, SIGHUP);
  // Blocked before the fork, so a program that ends at once leaves its SIGCHLD pending for
  // sigwaitinfo instead of being missed.
  sigprocmask(SIG_BLOCK, &waited, nullptr);
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    setpgid(0, 0);
    if (foreground) tcsetpgrp(0, getpid());
    close(pid_out);
    return 0;
  }
  // Parent and child both set the group, since either may run first. The process id is sent after
  // this, so the group exists by the time the test learns of it.
  setpgid(job, job);
  ssize_t ignored = write(pid_out, &job, sizeof job);
  (void)ignored;
  // Nothing of the test's but the terminal: its closing the terminal's
  // other side (a hang-up) or a pipe must not be held up here.
  syscall(SYS_close_range, 3U, ~0U, 0U);
  for (;;) {
    siginfo_t info;
    int sig = sigwaitinfo(&waited, &info);
    if (sig == SIGUSR1) {
      // The terminal is handed over before the program continues; the other way round, it could
      // read while still in the background and be stopped again by SIGTTIN.
      tcsetpgrp(0, job);
      kill(-job, SIGCONT);
      continue;
    }
    if (sig == SIGHUP) {
      kill(-job, SIGHUP);
      // A stopped process does not act on the SIGHUP until it is continued.
      kill(-job, SIGCONT);
      continue;
    }
    int st = 0;
    // Several state changes can merge into one pending SIGCHLD, so this collects until waitpid has
    // nothing more to report. WNOHANG keeps the shell free to return to sigwaitinfo.
    while (waitpid(job, &st, WUNTRACED | WNOHANG) == job) {
      if (WIFSTOPPED(st)) {
        tcsetpgrp(0, getpgrp());
        continue;
      }
      // The shell dies of the same signal, so the test's waitpid on the shell yields the status
      // the program itself would have given. That takes the default action and an unblocked
      // signal; the _exit below is reached if the signal does not kill.
      if (WIFSIGNALED(st)) {
        ::signal(WTERMSIG(st), SIG_DFL);
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
        kill(getpid(), WTERMSIG(st));
      }
      _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 126);
    }
  }
}

}  // namespace

// libvterm's screen callbacks, forwarded to the terminal object.
struct e2e_callbacks {
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* t = static_cast<e2e_terminal*>(user);
    // The screen's cells do not record whether the cursor is shown, so it is noted here for
    // dump(), wait_line_mode() and terminal_restored().
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible_ = val->boolean;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<e2e_terminal*>(user)->bells_;
    return 1;
  }
  // Called for a line that scrolls off the top; its text is kept here because the screen no longer
  // holds it.
  static int sb_pushline(int cols, const VTermScreenCell* cells, void* user) {
    std::string line;
    for (int i = 0; i < cols; ++i) line += cell_chars(cells[i]);
    static_cast<e2e_terminal*>(user)->scrollback_.push_back(rtrim(line));
    return 1;
  }
  // What the emulator answers (cursor reports, key presses) goes to the
  // program as the terminal's input.
  static void output(const char* s, size_t len, void* user) {
    static_cast<e2e_terminal*>(user)->send(std::string_view(s, len));
  }
};

namespace {
// The entries are matched by position and must keep the order of VTermScreenCallbacks. libvterm
// keeps the pointer, so the table has static storage.
const VTermScreenCallbacks screen_callbacks = {
    nullptr,                        // damage
    nullptr,                        // moverect
    nullptr,                        // movecursor
    &e2e_callbacks::settermprop,    // settermprop
    &e2e_callbacks::bell,           // bell
    nullptr,                        // resize
    &e2e_callbacks::sb_pushline,    // sb_pushline
    nullptr,                        // sb_popline
};
}  // namespace

// The number in status is a signal when signalled is set and an exit status otherwise.
std::string e2e_exit::describe() const {
  if (!ended) return "still running";
  if (signalled) return "killed by signal " + std::to_string(status) + " (" + strsignal(status) + ")";
  return "exit status " + std::to_string(status);
}

// rows_ and cols_ are read from options_, not from the moved-from parameter, so options_ must be
// declared before them in the class.
e2e_terminal::e2e_terminal(e2e_options options)
    : options_(std::move(options)), rows_(options_.rows), cols_(options_.cols) {
  dir_ = make_temp_dir();
  vt_ = vterm_new(rows_, cols_);
  // The emulator must decode bytes the way the program's locale makes it write them, so the choice
  // follows the LANG the program will be given.
  vterm_set_utf8(vt_, options_.lang.find("UTF-8") != std::string::npos ||
                          options_.lang.find("utf8") != std::string::npos);
  vterm_output_set_callback(vt_, &e2e_callbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  // Set before the reset, so the cursor state that the reset announces already reaches
  // settermprop.
  vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
  vterm_screen_reset(screen_, 1);
}

// Kills and collects a program still running before its directory goes, so it cannot write there
// during the removal. SIGKILL also ends a stopped program; with a job shell, reap(0) waits for the
// shell, which ends after the program does.
e2e_terminal::~e2e_terminal() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    reap(0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (pipe_in_ >= 0) close(pipe_in_);
  if (pidfd_ >= 0) close(pidfd_);
  vterm_free(vt_);
  if (!dir_.empty()) {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

// --- Working directory -----------------------------------------------------

std::string e2e_terminal::path(std::string_view name) const { return dir_ + "/" + std::string(name); }

// Binary mode keeps bytes such as "\r\n" as given, and an existing file is replaced whole. Failure
// is recorded as a test failure, not returned.
void e2e_terminal::write_file(std::string_view name, std::string_view bytes) const {
  std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot write " << path(name);
}

bool e2e_terminal::has_file(std::string_view name) const { return std::filesystem::exists(path(name)); }

std::string e2e_terminal::read_file(std::string_view name) const {
  std::ifstream f(path(name), std::ios::binary);
  // A file that cannot be opened and an empty one both give an empty string; has_file() tells them
  // apart.
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// --- Starting --------------------------------------------------------------

::testing::AssertionResult e2e_terminal::start(const std::string& program,
                                               const std::vector<std::string>& args) {
  // pid_ keeps its value after the program ends, so one object runs one program.
  if (pid_ > 0) return ::testing::AssertionFailure() << "already started";
  if (dir_.empty()) return ::testing::AssertionFailure() << "no working directory";

  // Everything the child needs is built before the fork: after it, only
  // async-signal-safe calls until exec.
  std::vector<std::string> arg_store{program};
  arg_store.insert(arg_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into arg_store's strings, so arg_store must not change from here on. The
  // same holds for envp and env_store below.
  for (auto& a : arg_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e)
    if (!env_dropped(*e)) env_store.emplace_back(*e);
  env_store.push_back("TERM=" + options_.term);
  env_store.push_back("LANG=" + options_.lang);
  bool pauses_given = false;
  for (auto& e : options_.env) {
    env_store.push_back(e);
    pauses_given = pauses_given || e.rfind("ADJ_SIM_PAUSES=", 0) == 0;
  }
  // The default is added when the test's own settings do not name the variable; an inherited value
  // was already dropped by env_dropped().
  if (!pauses_given) env_store.push_back("ADJ_SIM_PAUSES=virtual");
  rlimit fsize{};
  // A negative limit means none, while 0 is a real limit. Just the soft limit is lowered, and it
  // is set in the child, so the test's own files are unaffected.
  bool limit_fsize = options_.file_size_limit >= 0;
  if (limit_fsize) {
    getrlimit(RLIMIT_FSIZE, &fsize);
    fsize.rlim_cur = static_cast<rlim_t>(options_.file_size_limit);
  }
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
    return ::testing::AssertionFailure() << "openpty: " << std::strerror(errno);
  // The program must not inherit the master: a copy held open there would keep hangup() from
  // hanging up. The dup2 copies on 0, 1 and 2 do not carry this flag and so survive exec.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // read_some() reads until EAGAIN and send() handles a full terminal by polling; both would block
  // without this.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Taken before the program can touch the terminal; terminal_restored() compares against it.
  tcgetattr(slave_, &before_);

  int in_pipe[2] = {-1, -1};
  if (options_.stdin_pipe && pipe2(in_pipe, O_CLOEXEC) != 0)
    return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);

  const bool job = options_.job != e2e_options::job::none;
  int pid_pipe[2] = {-1, -1};
  if (job && pipe2(pid_pipe, O_CLOEXEC) != 0)
    return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);

  const char* dir = dir_.c_str();
  pid_ = fork();
  if (pid_ < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
  if (pid_ == 0) {
    // A session leader without a controlling terminal is what TIOCSCTTY requires; setsid makes the
    // child one.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(options_.stdin_pipe ? in_pipe[0] : slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    // In job mode this forks again: the shell stays inside the call, and what returns here to go
    // on to exec is the program's process.
    if (job) run_job_shell(options_.job == e2e_options::job::foreground, pid_pipe[1]);
    // Blocked signals and ignored actions survive exec, so those left by the job shell or the test
    // runner are cleared here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
      ::signal(sig, SIG_DFL);
    // A set-up step that fails gives status 126 and a failed exec 127; the test sees them as
    // ordinary exit statuses.
    if (limit_fsize && setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(126);
    if (chdir(dir) != 0) _exit(126);
    // execve does not search PATH, and the directory has already changed, so a relative program
    // path is resolved in the temporary directory.
    execve(argv[0], argv.data(), envp.data());
    static const char msg[] = "e2e: exec failed\n";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(127);
  }
  // The test keeps just the writing end. The child's copy of that end closes on exec, so
  // close_input() really produces an end of input.
  if (options_.stdin_pipe) {
    close(in_pipe[0]);
    pipe_in_ = in_pipe[1];
  }
  // The direct child is the one waitpid accepts. With a job shell the program is a grandchild, so
  // pid_ is replaced below while waited_ stays with the shell.
  waited_ = pid_;
  if (job) {
    // With the test's own copy of the writing end open, a shell that died before writing would
    // leave the read below blocked instead of returning 0.
    close(pid_pipe[1]);
    pid_t program = -1;
    ssize_t n;
    do n = read(pid_pipe[0], &program, sizeof program);
    while (n < 0 && errno == EINTR);
    close(pid_pipe[0]);
    if (n != static_cast<ssize_t>(sizeof program)) return ::testing::AssertionFailure() << "the job shell started no program";
    pid_ = program;
  }
  // The program's end wakes the waits (the job shell ends at once after).
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, waited_, 0));
  return ::testing::AssertionSuccess();
}

bool e2e_terminal::running() {
  // Collects a child that has just ended, so the answer does not rest on an old state.
  reap(WNOHANG);
  return pid_ > 0 && !reaped_;
}

// With WNOHANG this looks once; with 0 it blocks until the child ends. After success it does
// nothing more, since the process id may by then belong to another process. With a job shell the
// status is the shell's, which ends as the program did.
void e2e_terminal::reap(int options) {
  if (pid_ <= 0 || reaped_) return;
  int st = 0;
  pid_t r;
  do r = waitpid(waited_, &st, options);
  while (r < 0 && errno == EINTR);
  if (r == waited_) {
    reaped_ = true;
    wait_status_ = st;
  }
}

// --- Typing ----------------------------------------------------------------

void e2e_terminal::send(std::string_view bytes) {
  // Noted before the bytes go out: wait_idle() then accepts a wait for input only if the count has
  // risen since. With 41 here, a wait seen at 41 may predate this input, whereas one at 42 began
  // after the count was taken.
  if (pid_ > 0 && !reaped_) switches_at_input_ = voluntary_switches();
  int fd = options_.stdin_pipe ? pipe_in_ : master_;
  if (fd < 0) {
    ADD_FAILURE() << "typing after the input was closed";
    return;
  }
  auto deadline = clock::now() + default_timeout;
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    // A write may take just part of the bytes; the rest goes round again.
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "write to the program: " << std::strerror(errno);
      return;
    }
    // The program is not reading: keep reading its output meanwhile so it
    // cannot block on a full terminal.
    if (clock::now() > deadline) {
      ADD_FAILURE() << "the program does not take input\n" << dump();
      return;
    }
    pollfd p[2] = {{fd, POLLOUT, 0}, {master_, POLLIN, 0}};
    // The 50 ms limit brings the loop back to its deadline check even when nothing happens. After
    // a hang-up just the input pipe is polled.
    poll(p, master_ >= 0 ? 2 : 1, 50);
    if (master_ >= 0 && (p[1].revents & POLLIN)) read_some(0);
  }
}

void e2e_terminal::send_vterm_key(int key) {
  // The emulator picks the sequence, so an arrow key follows the cursor-key mode the program has
  // asked for. The bytes come back through the output callback into send().
  vterm_keyboard_key(vt_, static_cast<VTermKey>(key), VTERM_MOD_NONE);
}

void e2e_terminal::key_up() { send_vterm_key(VTERM_KEY_UP); }
void e2e_terminal::key_down() { send_vterm_key(VTERM_KEY_DOWN); }
void e2e_terminal::key_left() { send_vterm_key(VTERM_KEY_LEFT); }
void e2e_terminal::key_right() { send_vterm_key(VTERM_KEY_RIGHT); }
void e2e_terminal::key_ctrl(char letter) {
  // Keeps the low five bits, so 'c' (0x63) and 'C' (0x43) both give 0x03.
  char c = static_cast<char>(letter & 0x1F);
  send(std::string_view(&c, 1));
}

// --- Reading the output ----------------------------------------------------

namespace {
// What wait_idle sends through the terminal behind the program's output:
// an application program command, which no program here writes.
constexpr std::string_view MARK = "\x1b_e2e-mark\x1b\\";
}  // namespace

void e2e_terminal::take_in(std::string_view data) {
  // Marks never reach this point, so output_ grows just by what was really written; wait_quiet()
  // relies on its size to notice new output.
  output_.append(data);
  vterm_input_write(vt_, data.data(), data.size());
}

// The program's output, without the marks.
void e2e_terminal::feed(const char* data, size_t n) {
  // With no mark due and nothing held back, the data needs no search.
  if (marks_seen_ == marks_sent_ && held_.empty()) {
    take_in(std::string_view(data, n));
    return;
  }
  // Bytes held from the last read go in front, so a mark split between two reads is found whole.
  std::string s = held_;
  s.append(data, n);
  held_.clear();
  for (std::size_t at; (at = s.find(MARK)) != std::string::npos;) {
    take_in(std::string_view(s).substr(0, at));
    ++marks_seen_;
    s.erase(0, at + MARK.size());
  }
  // While a mark is due, the longest ending that could be the start of one is held back. If the
  // data is "ab" followed by the mark's first four bytes, "ab" is taken in and keep is 4. The
  // search starts one short of the full length because whole marks are already cut out. With no
  // mark due nothing is held, so a trailing escape is not delayed.
  std::size_t keep = 0;
  if (marks_seen_ < marks_sent_)
    for (std::size_t k = std::min(s.size(), MARK.size() - 1); k > 0 && !keep; --k)
      if (std::string_view(s).substr(s.size() - k) == MARK.substr(0, k)) keep = k;
  take_in(std::string_view(s).substr(0, s.size() - keep));
  held_ = s.substr(s.size() - keep);
}

// Waits up to timeout_ms for output or the program's end, then reads all
// output there is. True when something was read.
bool e2e_terminal::read_some(int timeout_ms) {
  // After hangup() there is no output to read, so the program's end is all that can be waited for.
  if (master_ < 0) {
    if (!reaped_ && pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      poll(&p, 1, timeout_ms);
    }
    reap(WNOHANG);
    return false;
  }
  pollfd p[2] = {{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
  // The pidfd stays readable once the process has ended; polling it after that would turn each
  // wait into a busy loop.
  int nfds = (!reaped_ && pidfd_ >= 0) ? 2 : 1;
  int r = poll(p, static_cast<nfds_t>(nfds), timeout_ms);
  if (r < 0 && errno != EINTR) ADD_FAILURE() << "poll: " << std::strerror(errno);
  bool got = false;
  char buf[65536];
  // Reads whatever poll said. The test's own open slave_ keeps the last output readable after the
  // program has gone.
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: nothing more now
  }
  // The program may have written and ended after the read above, so callers that find reaped_ set
  // read once more before they conclude.
  reap(WNOHANG);
  return got;
}

void e2e_terminal::pump(std::chrono::milliseconds wait) {
  read_some(static_cast<int>(wait.count()));
}

// --- The screen ------------------------------------------------------------

std::string e2e_terminal::cell_text(int row, int col) const {
  // Rows and columns count from 1 here and from 0 in libvterm. A position off the screen gives an
  // empty string.
  VTermScreenCell c{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) return "";
  return cell_chars(c);
}

std::string e2e_terminal::text(int row, int col, int len) const {
  std::string s;
  // len counts columns, not bytes or characters, and is cut off at the right edge.
  for (int c = col; c < col + len && c <= cols_; ++c) s += cell_text(row, c);
  return s;
}

std::string e2e_terminal::row_text(int row) const { return rtrim(text(row, 1, cols_)); }

std::string e2e_terminal::screen_text() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    s += row_text(r);
    if (r < rows_) s += '\n';
  }
  return s;
}

bool e2e_terminal::contains(std::string_view needle) const { return find_row(needle) != 0; }

// Searches row by row, so text that wraps onto the next row is not found. Rows are not trimmed, so
// a needle may end in spaces. 0 means none, as rows start at 1.
int e2e_terminal::find_row(std::string_view needle) const {
  for (int r = 1; r <= rows_; ++r)
    if (text(r, 1, cols_).find(needle) != std::string::npos) return r;
  return 0;
}

e2e_cell e2e_terminal::cell(int row, int col) const {
  e2e_cell out;
  VTermScreenCell c{};
  // A position off the screen gives a default cell.
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) return out;
  out.text = cell_chars(c);
  out.bold = c.attrs.bold;
  out.underline = c.attrs.underline != 0;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

int e2e_terminal::cursor_row() const {
  VTermPos p;
  vterm_state_get_cursorpos(state_, &p);
  return p.row + 1;
}

int e2e_terminal::cursor_col() const {
  VTermPos p;
  vterm_state_get_cursorpos(state_, &p);
  return p.col + 1;
}

// Looks at the attributes the next character would get, which no cell on the screen can show.
// libvterm gives underline as a number for its style, the others as booleans.
bool e2e_terminal::pen_plain() const {
  VTermValue v;
  for (VTermAttr a : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
    if (vterm_state_get_penattr(state_, a, &v) && v.boolean) return false;
  }
  if (vterm_state_get_penattr(state_, VTERM_ATTR_UNDERLINE, &v) && v.number != 0) return false;
  return true;
}

std::string e2e_terminal::dump() const {
  std::ostringstream s;
  s << "screen " << cols_ << "x" << rows_ << ", cursor at row " << cursor_row() << " col " << cursor_col()
    << (cursor_visible_ ? " (shown)" : " (hidden)") << ", pen " << (pen_plain() ? "plain" : "not plain");
  if (pid_ > 0) {
    if (reaped_) {
      e2e_exit e;
      e.ended = true;
      e.signalled = WIFSIGNALED(wait_status_);
      e.status = e.signalled ? WTERMSIG(wait_status_) : WEXITSTATUS(wait_status_);
      s << ", program ended: " << e.describe();
    } else {
      s << ", program running";
    }
  }
  s << "\n(attribute marks under a row: r reverse, u underline, x both, b blink, * other)\n";
  s << "    +" << std::string(static_cast<size_t>(cols_), '-') << "+\n";
  for (int r = 1; r <= rows_; ++r) {
    char num[16];
    std::snprintf(num, sizeof num, "%3d |", r);
    s << num << text(r, 1, cols_) << "|\n";
    std::string marks;
    bool any = false;
    for (int c = 1; c <= cols_; ++c) {
      e2e_cell k = cell(r, c);
      char m = ' ';
      // Each letter stands for exactly that combination; others, such as bold with reverse, fall
      // through to '*'.
      if (k.reverse && k.underline && !k.blink && !k.bold) m = 'x';
      else if (k.reverse && !k.underline && !k.blink && !k.bold) m = 'r';
      else if (k.underline && !k.reverse && !k.blink && !k.bold) m = 'u';
      else if (k.blink && !k.reverse && !k.underline && !k.bold) m = 'b';
      else if (!k.plain()) m = '*';
      if (m != ' ') any = true;
      marks += m;
    }
    if (any) s << "    |" << marks << "|\n";
  }
  s << "    +" << std::string(static_cast<size_t>(cols_), '-') << "+\n";
  return s.str();
}

// Joins neighbouring matching cells of a row into one span; a span never runs on into the next
// row. If columns 5 to 8 and 12 match, the result is column 5 with length 4 and column 12 with
// length 1.
std::vector<e2e_span> e2e_terminal::spans(const std::function<bool(const e2e_cell&)>& pred) const {
  std::vector<e2e_span> out;
  for (int r = 1; r <= rows_; ++r) {
    e2e_span* open = nullptr;
    for (int c = 1; c <= cols_; ++c) {
      e2e_cell k = cell(r, c);
      if (!pred(k)) {
        open = nullptr;
        continue;
      }
      if (!open) {
        out.push_back({r, c, 0, ""});
        // The pointer into the vector stays valid because the vector grows only when no span is
        // open.
        open = &out.back();
      }
      ++open->len;
      open->text += k.text;
    }
  }
  return out;
}

std::vector<e2e_span> e2e_terminal::reverse_spans() const {
  return spans([](const e2e_cell& c) { return c.reverse; });
}

std::vector<e2e_span> e2e_terminal::underline_spans() const {
  return spans([](const e2e_cell& c) { return c.underline; });
}

::testing::AssertionResult e2e_terminal::fail_with_dump(const std::string& message) const {
  return ::testing::AssertionFailure() << message << "\n" << dump();
}

::testing::AssertionResult e2e_terminal::span_is(int row, int col, int len,
                                                 const std::function<bool(const e2e_cell&)>& pred,
                                                 const char* what) const {
  // Stops at the first column that fails and names it. For column 41 and length 25 the message
  // speaks of columns 41-65.
  for (int c = col; c < col + len; ++c)
    if (!pred(cell(row, c))) {
      std::ostringstream m;
      m << "row " << row << " columns " << col << "-" << col + len - 1 << " are not all " << what
        << " (column " << c << " is not)";
      return fail_with_dump(m.str());
    }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult e2e_terminal::is_reverse(int row, int col, int len) const {
  // Stricter than reverse_spans(): an underlined or blinking cell fails here even if it is
  // reversed. Bold is not looked at.
  return span_is(row, col, len, [](const e2e_cell& c) { return c.reverse && !c.underline && !c.blink; },
                 "reverse video");
}

::testing::AssertionResult e2e_terminal::is_underline(int row, int col, int len) const {
  return span_is(row, col, len, [](const e2e_cell& c) { return c.underline && !c.reverse && !c.blink; },
                 "underlined");
}

::testing::AssertionResult e2e_terminal::is_plain(int row, int col, int len) const {
  return span_is(row, col, len, [](const e2e_cell& c) { return c.plain(); }, "without attributes");
}

// --- Waiting ---------------------------------------------------------------

::testing::AssertionResult e2e_terminal::wait_for(const std::function<bool()>& pred, std::string_view what,
                                                  std::chrono::milliseconds timeout) {
  auto start = clock::now();
  auto deadline = start + timeout;
  for (;;) {
    // Reading comes before the test, so output already waiting counts even with a timeout of zero.
    read_some(0);
    if (pred()) return ::testing::AssertionSuccess();
    if (reaped_ || master_ < 0) {
      // Nothing more can come; one last look at what is left.
      read_some(0);
      if (pred()) return ::testing::AssertionSuccess();
      return fail_with_dump("the program ended before the screen showed: " + std::string(what));
    }
    // Rounded up, so a remaining fraction of a millisecond still gives a wait of 1 ms and not an
    // early time-out.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) {
      std::ostringstream m;
      m << "timed out after " << timeout.count() << " ms waiting for: " << what;
      return fail_with_dump(m.str());
    }
    // Output wakes the wait at once; what it waits for may also be a file
    // or the program's state, looked at again soon.
    read_some(static_cast<int>(std::min<long>(left.count(), 20)));
  }
}

::testing::AssertionResult e2e_terminal::wait_text(std::string_view needle, std::chrono::milliseconds timeout) {
  return wait_for([&] { return contains(needle); }, std::string("\"").append(needle) + "\" on the screen", timeout);
}

::testing::AssertionResult e2e_terminal::wait_text_at(int row, int col, std::string_view want,
                                                      std::chrono::milliseconds timeout) {
  std::ostringstream what;
  what << "\"" << want << "\" at row " << row << " column " << col;
  // Compare by bytes: the span may hold multi-byte characters.
  return wait_for(
      [&] {
        std::string got;
        // Adds cells until there are at least as many bytes as wanted. A three-byte line character
        // followed by "A" makes four bytes from two columns.
        for (int c = col; c <= cols_ && got.size() < want.size(); ++c) got += cell_text(row, c);
        return got == want;
      },
      what.str(), timeout);
}

::testing::AssertionResult e2e_terminal::wait_reverse(int row, int col, int len,
                                                      std::chrono::milliseconds timeout) {
  std::ostringstream what;
  what << "row " << row << " columns " << col << "-" << col + len - 1 << " in reverse video";
  return wait_for([&] { return static_cast<bool>(is_reverse(row, col, len)); }, what.str(), timeout);
}

::testing::AssertionResult e2e_terminal::wait_quiet(std::chrono::milliseconds quiet,
                                                    std::chrono::milliseconds timeout) {
  auto now = clock::now();
  auto deadline = now + timeout;
  auto last_change = now;
  size_t seen = output_.size();
  for (;;) {
    now = clock::now();
    // Tested before the deadline, so a program that has been quiet long enough passes even when
    // the time is up. Silence is counted from the call at the earliest.
    if (now - last_change >= quiet) return ::testing::AssertionSuccess();
    if (now > deadline) return fail_with_dump("the program never stopped writing");
    if (reaped_) {
      // Nothing more can come than what is buffered already.
      read_some(0);
      // After the end, one read that adds nothing settles it without waiting out the quiet time.
      if (output_.size() == seen) return ::testing::AssertionSuccess();
      seen = output_.size();
      continue;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(
        std::min(last_change + quiet, deadline) - now);
    read_some(static_cast<int>(std::max<long>(left.count(), 1)));
    if (output_.size() != seen) {
      seen = output_.size();
      last_change = clock::now();
    }
  }
}

::testing::AssertionResult e2e_terminal::wait_key_mode(std::chrono::milliseconds timeout) {
  // Input from a pipe has no terminal modes to wait for, so this succeeds at once.
  if (options_.stdin_pipe) return ::testing::AssertionSuccess();
  return wait_for([&] { return (modes().c_lflag & (ICANON | ECHO)) == 0; },
                  "the terminal set for single keys (no ICANON, no ECHO)", timeout);
}

::testing::AssertionResult e2e_terminal::wait_line_mode(std::chrono::milliseconds timeout) {
  if (options_.stdin_pipe) return ::testing::AssertionSuccess();
  // Despite the name, ICANON must be off here. The cheap tests come first, and /proc is read once
  // they hold.
  return wait_for([&] { return (modes().c_lflag & (ICANON | ECHO)) == 0 && cursor_visible_ && waiting_for_input(); },
                  "a typed answer read (single keys, no echo, the text cursor shown, waiting for input)", timeout);
}

// Reads the system call the program is in from /proc. Where that cannot be told the answer is
// true, which leaves wait_line_mode() to its other conditions.
bool e2e_terminal::waiting_for_input() const {
  if (pid_ <= 0 || reaped_) return false;
  std::ifstream f("/proc/" + std::to_string(pid_) + "/syscall");
  std::string first;
  if (!(f >> first)) return true;      // not to be told here
  if (first == "running") return false;  // on a processor, in no system call
  char* end = nullptr;
  long number = std::strtol(first.c_str(), &end, 10);
  if (end == first.c_str() || *end) return true;
  return number == SYS_ppoll || number == SYS_poll;
}

// Gives 1 for a poll without time limit, 0 for anything else and -1 when it cannot be told. A poll
// with a time limit does not count, as the program would go on by itself.
int e2e_terminal::blocked_for_input() const {
  if (pid_ <= 0 || reaped_) return 0;
  std::ifstream f("/proc/" + std::to_string(pid_) + "/syscall");
  std::string number, fds, nfds, timeout;
  if (!(f >> number)) return -1;
  if (number == "running") return 0;
  // The arguments follow the call number in hexadecimal; the third is ppoll's pointer to a time
  // limit or poll's limit in milliseconds.
  if (!(f >> fds >> nfds >> timeout)) return -1;
  long n = std::strtol(number.c_str(), nullptr, 10);
  unsigned long long t = std::strtoull(timeout.c_str(), nullptr, 16);
  // ppoll with no time-out given, or poll with a time-out of -1.
  if (n == SYS_ppoll) return t == 0;
  // The limit is an int, so 0xffffffff must be cut to 32 bits to read as -1.
  if (n == SYS_poll) return static_cast<int>(t) == -1;
  return 0;
}

// The kernel raises this count when the process gives up the processor to wait. The match is at
// the start of the line, so the nonvoluntary count is not taken for it, and 24 is the length of
// the name with its colon. -1 means not readable.
long e2e_terminal::voluntary_switches() const {
  std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::strtol(line.c_str() + 24, nullptr, 10);
  return -1;
}

// Writes a mark to the terminal as the program would, and reads the
// program's output until the mark comes: all it wrote before is in.
::testing::AssertionResult e2e_terminal::read_to_mark(std::chrono::milliseconds timeout) {
  // After a hang-up no mark can come back, so there is nothing to wait for.
  if (master_ < 0 || slave_ < 0) return ::testing::AssertionSuccess();
  ++marks_sent_;
  if (write(slave_, MARK.data(), MARK.size()) != static_cast<ssize_t>(MARK.size())) {
    // Taken back because a mark counted but never sent would make feed() go on holding bytes back.
    --marks_sent_;
    return fail_with_dump("write to the terminal: " + std::string(std::strerror(errno)));
  }
  auto deadline = clock::now() + timeout;
  while (marks_seen_ < marks_sent_) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) return fail_with_dump("the terminal never passed the mark back");
    read_some(static_cast<int>(std::min<long>(left.count(), 200)));
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult e2e_terminal::wait_idle(std::chrono::milliseconds timeout) {
  // Succeeds when the program is blocked for input in a wait begun after the last send(), and all
  // it wrote before is on the screen.
  auto deadline = clock::now() + timeout;
  int poll_ms = 0;
  for (;;) {
    read_some(0);
    if (reaped_ || pid_ <= 0) return fail_with_dump("the program ended instead of waiting for input");
    // The same count on both sides of the look at the system call: the
    // wait seen is the one the program is in.
    long before = voluntary_switches();
    int blocked = blocked_for_input();
    long after = voluntary_switches();
    // Without the /proc details, 150 ms of silence has to serve as the sign of being idle.
    if (blocked < 0 || before < 0) return wait_quiet(150ms, timeout);
    // Equal counts mean the program did not sleep anew between the looks; the count above
    // switches_at_input_ rules out a wait from before the last input.
    if (blocked == 1 && before == after && before > switches_at_input_) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
      // The blocked program may have left output unread in the terminal; the mark is queued behind
      // it. At least 1 ms is allowed even if the deadline has just passed.
      if (auto r = read_to_mark(std::max(left, std::chrono::milliseconds(1))); !r) return r;
      return ::testing::AssertionSuccess();
    }
    if (clock::now() > deadline) {
      std::ostringstream m;
      m << "timed out after " << timeout.count() << " ms waiting for the program to wait for input";
      return fail_with_dump(m.str());
    }
    // Output wakes the look at once; a program busy without writing is
    // looked at again soon, then less often.
    read_some(poll_ms);
    // The waits grow as 0, 1, 3, 7 and then stay at 10 ms.
    poll_ms = std::min(poll_ms * 2 + 1, 10);
  }
}

// --- Ending ----------------------------------------------------------------

void e2e_terminal::signal(int sig) {
  // Goes to the program alone, not to its group or the job shell, and not once its process id is
  // free for reuse.
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

// A pipe is closed, and a second call does nothing. On a terminal the current end-of-file
// character is typed, which means end of input just in canonical mode; in single-key mode the
// program reads it as an ordinary byte.
void e2e_terminal::close_input() {
  if (options_.stdin_pipe) {
    if (pipe_in_ >= 0) close(pipe_in_);
    pipe_in_ = -1;
    return;
  }
  termios t = modes();
  char eof = static_cast<char>(t.c_cc[VEOF]);
  send(std::string_view(&eof, 1));
}

void e2e_terminal::hangup() {
  // Output still in the terminal is lost once the master closes, so it is read first.
  read_some(0);
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// Does not fail the test on a time-out: the result then has ended false, and describe() says
// "still running".
e2e_exit e2e_terminal::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = clock::now() + timeout;
  while (!reaped_ && pid_ > 0) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) break;
    read_some(static_cast<int>(std::min<long>(left.count(), 200)));
  }
  read_some(0);  // what was written last
  e2e_exit e;
  if (!reaped_) return e;
  e.ended = true;
  e.signalled = WIFSIGNALED(wait_status_);
  e.status = e.signalled ? WTERMSIG(wait_status_) : WEXITSTATUS(wait_status_);
  return e;
}

::testing::AssertionResult e2e_terminal::wait_exit_status(int status, std::chrono::milliseconds timeout) {
  e2e_exit e = wait_exit(timeout);
  if (e.ended && !e.signalled && e.status == status) return ::testing::AssertionSuccess();
  return fail_with_dump("expected exit status " + std::to_string(status) + ", got: " + e.describe());
}

::testing::AssertionResult e2e_terminal::wait_exit_signal(int sig, std::chrono::milliseconds timeout) {
  e2e_exit e = wait_exit(timeout);
  if (e.ended && e.signalled && e.status == sig) return ::testing::AssertionSuccess();
  return fail_with_dump("expected death by signal " + std::to_string(sig) + ", got: " + e.describe());
}

// Writes to the terminal's program side, as if the program had. The bytes reach the emulator with
// the next read.
void e2e_terminal::scribble(std::string_view bytes) {
  if (slave_ < 0) return;
  ssize_t n = write(slave_, bytes.data(), bytes.size());
  if (n != static_cast<ssize_t>(bytes.size())) ADD_FAILURE() << "write to the terminal: " << std::strerror(errno);
}

void e2e_terminal::resize(int rows, int cols) {
  // Output already written was meant for the old size, so it is taken in first. The emulator is
  // resized before the ioctl, since that sends SIGWINCH and the program may redraw at once.
  read_some(0);
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (master_ >= 0 && ioctl(master_, TIOCSWINSZ, &ws) != 0) ADD_FAILURE() << "TIOCSWINSZ: " << std::strerror(errno);
}

bool e2e_terminal::stopped() const {
  if (pid_ <= 0 || reaped_) return false;
  std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The program's name stands in parentheses and may itself contain a ')', so the last one is
  // sought; the state letter comes two places after it.
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'T' || stat[close + 2] == 't');
}

bool e2e_terminal::job_in_background() const {
  if (pid_ <= 0 || reaped_ || master_ < 0) return false;
  pid_t foreground = -1;
  // The program leads its own process group, so its process id is also its group's number.
  return ioctl(master_, TIOCGPGRP, &foreground) == 0 && foreground != pid_;
}

void e2e_terminal::job_fg() {
  // The two ids differ just when there is a job shell; it answers SIGUSR1 by handing over the
  // terminal and continuing the program.
  if (waited_ != pid_ && !reaped_) kill(waited_, SIGUSR1);
}

termios e2e_terminal::modes() const {
  // All zero when the terminal has not been opened.
  termios t{};
  if (slave_ >= 0) tcgetattr(slave_, &t);
  return t;
}

::testing::AssertionResult e2e_terminal::terminal_restored() const {
  // A running program may still restore the terminal, so the check is refused until its end has
  // been seen. The cursor and pen reflect output already read; wait_exit() reads the last of it.
  if (pid_ > 0 && !reaped_) return fail_with_dump("the program is still running");
  std::string problems;
  // After a hang-up the modes are not compared, while the cursor and attributes still are.
  if (master_ >= 0) {
    termios now{};
    if (tcgetattr(slave_, &now) != 0)
      problems += "cannot read the terminal modes: " + std::string(std::strerror(errno)) + "\n";
    else if (std::string d = termios_diff(before_, now); !d.empty())
      problems += "terminal modes differ from those before the start:\n" + d;
  }
  if (!cursor_visible_) problems += "the cursor is hidden\n";
  if (!pen_plain()) problems += "display attributes are still on\n";
  if (!problems.empty()) return fail_with_dump("terminal not restored:\n" + problems);
  return ::testing::AssertionSuccess();
}
