#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/workdir.h"

namespace {

// Each test runs in a fresh directory of its own.
class DosFileTest : public ::testing::Test {
 protected:
  temp_workdir wd;
  static void put(const std::string& name, const std::string& text) { write_file(name, text); }
  static std::string get(const std::string& name) { return read_file(name); }
  // A set makes the comparison independent of directory order and exposes stray temporaries or a
  // second file made beside the intended one.
  static std::set<std::string> names(const char* dir = ".") {
    std::set<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n.insert(e.path().filename().string());
    return n;
  }
  // The result of fputs is not looked at here, since dos_commit returns false on any write error.
  static bool save(const char* name, const char* text) {
    dos_out out;
    if (!dos_create(&out, name)) return false;
    std::fputs(text, out.fp);
    return dos_commit(&out);
  }
  // Takes over fp and closes it, so callers first assert that it is not null.
  static std::string read_all(FILE* fp) {
    std::string s;
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::fgetc(fp)) != EOF) s += static_cast<char>(c);
    std::fclose(fp);
    return s;
  }
};

// Each file contains its own name on disk, so the text read tells which file was opened.
// "finaltune" has nine characters and is cut to "finaltun", which matches FINALTUN;
// LONGNAMEFILE.DATA becomes LONGNAME.DAT and matches longname.dat.
TEST_F(DosFileTest, FindsExactNameThenAnyCaseThenShortForm) {
  struct Case {
    const char* on_disk;
    const char* asked;
  } cases[] = {
      {"vsrintp.dat", "vsrintp.dat"},
      {"VSRINTP.DAT", "vsrintp.dat"},
      {"Col_6550.Dat", "col_6550.dat"},
      {"FINALTUN", "finaltune"},
      {"longname.dat", "LONGNAMEFILE.DATA"},
  };
  for (const Case& c : cases) {
    put(c.on_disk, c.on_disk);
    FILE* fp = dos_open_read(c.asked);
    ASSERT_NE(fp, nullptr) << c.asked;
    EXPECT_EQ(read_all(fp), c.on_disk);
    // Left in place, the first case's vsrintp.dat would be the exact match in the second case and
    // hide VSRINTP.DAT.
    unlink(c.on_disk);
  }
}

TEST_F(DosFileTest, PrefersTheExactNameAndRefusesWhatIsNoFile) {
  put("menuptr.usp", "exact");
  put("MENUPTR.USP", "upper");
  FILE* fp = dos_open_read("menuptr.usp");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(read_all(fp), "exact");

  mkdir("finaltune", 0755);
  EXPECT_EQ(dos_open_read("finaltune"), nullptr);
  EXPECT_EQ(dos_open_read("missing.dat"), nullptr);
  EXPECT_EQ(dos_open_read(""), nullptr);
}

TEST_F(DosFileTest, SubdirectoryNamesAreSearchedInTheirDirectory) {
  mkdir("disk", 0755);
  put("disk/IMAGE1.USP", "img");
  FILE* fp = dos_open_read("disk/image1.usp");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(read_all(fp), "img");
}

TEST_F(DosFileTest, ABackslashSeparatesAndDirectoriesAreFoundInAnyCase) {
  mkdir("sub", 0755);
  mkdir("sub/Inner", 0755);
  put("sub/b.usp", "b");
  put("sub/Inner/c.usp", "c");
  for (const char* asked : {"SUB\\B.USP", "sub\\b.usp", "Sub/B.usp", "SUB\\INNER\\C.USP", "./sub/inner/../B.USP"}) {
    FILE* fp = dos_open_read(asked);
    ASSERT_NE(fp, nullptr) << asked;
    EXPECT_EQ(read_all(fp), std::string(std::strstr(asked, "C.USP") ? "c" : "b")) << asked;
  }
  // A save goes to the file a read finds, and a new file into the
  // directory found.
  ASSERT_TRUE(save("SUB\\B.USP", "new b"));
  ASSERT_TRUE(save("SUB\\NEW.USP", "new"));
  EXPECT_EQ(get("sub/b.usp"), "new b");
  EXPECT_EQ(get("sub/NEW.USP"), "new");
  EXPECT_EQ(names("sub"), (std::set<std::string>{"Inner", "b.usp", "NEW.USP"}));
  // A file whose name holds a backslash is still found by it.
  put("odd\\name.usp", "odd");
  FILE* fp = dos_open_read("odd\\name.usp");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(read_all(fp), "odd");
  // Two directories that differ only in case: neither is chosen.
  mkdir("SUB", 0755);
  put("SUB/b.usp", "other");
  dos_lookup found;
  EXPECT_EQ(dos_open_read("Sub\\b.usp", &found), nullptr);
  EXPECT_EQ(found, DOS_AMBIGUOUS);
  EXPECT_EQ(dos_open_read("nodir\\b.usp"), nullptr);
}

TEST_F(DosFileTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
  put("owned.usp", "old");
  chmod("owned.usp", 0640);
  // Root may give a file to anyone; another user keeps the owner only
  // where the file was its own.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("owned.usp", 4321, 4322), 0);
  }
  struct stat before;
  ASSERT_EQ(stat("owned.usp", &before), 0);
  ASSERT_TRUE(save("owned.usp", "new"));
  struct stat after;
  ASSERT_EQ(stat("owned.usp", &after), 0);
  EXPECT_EQ(get("owned.usp"), "new");
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST_F(DosFileTest, OldFileStaysWholeUntilTheNewOneIsCommitted) {
  put("a.usp", "old contents");
  dos_out out;
  ASSERT_TRUE(dos_create(&out, "a.usp"));
  std::fputs("new", out.fp);
  EXPECT_EQ(get("a.usp"), "old contents");
  ASSERT_TRUE(dos_commit(&out));
  EXPECT_EQ(get("a.usp"), "new");
  EXPECT_EQ(get(out.temp_name), "");  // the temporary is gone

  ASSERT_TRUE(dos_create(&out, "a.usp"));
  std::fputs("abandoned", out.fp);
  dos_abandon(&out);
  EXPECT_EQ(get("a.usp"), "new");
  EXPECT_NE(access(out.temp_name, F_OK), 0);
}

TEST_F(DosFileTest, CreateFailsWithoutTouchingAnything) {
  mkdir("adir", 0755);
  dos_out out;
  EXPECT_FALSE(dos_create(&out, "adir"));
  EXPECT_FALSE(dos_create(&out, "nodir/x.usp"));
  EXPECT_FALSE(dos_create(&out, ""));
  if (geteuid() != 0) {  // root writes anywhere
    mkdir("ro", 0555);
    EXPECT_FALSE(dos_create(&out, "ro/x.usp"));
  }
}

// Root passes the kernel's permission checks, so for root the refusal has to come from the mode
// bits themselves.
TEST_F(DosFileTest, AWriteProtectedFileIsNotReplacedEvenByRoot) {
  dos_out out;
  for (mode_t mode : {0444, 0400, 0000}) {
    put("locked.usp", "keep");
    chmod("locked.usp", mode);
    EXPECT_FALSE(dos_create(&out, "locked.usp")) << std::oct << mode;
    EXPECT_EQ(get("locked.usp"), "keep");
    unlink("locked.usp");
  }
  // Any write bit makes it an ordinary file (for root; a user needs his own).
  put("open.usp", "old");
  // 0464 gives the owner no write bit but the group one, which shows that for root a single write
  // bit anywhere is enough.
  chmod("open.usp", geteuid() == 0 ? 0464 : 0644);
  ASSERT_TRUE(dos_create(&out, "open.usp"));
  std::fputs("new", out.fp);
  ASSERT_TRUE(dos_commit(&out));
  EXPECT_EQ(get("open.usp"), "new");
}

TEST_F(DosFileTest, ASaveReplacesTheFileALoadOpensAndRefusesANameOfSeveralFiles) {
  put("img1.usp", "old");
  ASSERT_TRUE(save("IMG1.USP", "new"));
  EXPECT_EQ(names(), (std::set<std::string>{"img1.usp"}));
  EXPECT_EQ(get("img1.usp"), "new");
  ASSERT_TRUE(save("longname.usp", "short form"));  // found as its 8.3 form
  EXPECT_EQ(names(), (std::set<std::string>{"img1.usp", "longname.usp"}));
  // Cut to LONGNAME.USP, which matches longname.usp in another case, so that file is overwritten.
  ASSERT_TRUE(save("LONGNAMEFILE.USP", "again"));
  EXPECT_EQ(get("longname.usp"), "again");

  // Two files differ only in case and neither is the name asked for.
  put("IMG1.USP", "upper");
  // The lower-case file has to go, or it would be the exact match and nothing would be ambiguous.
  unlink("img1.usp");
  put("Img1.usp", "mixed");
  // Starts as DOS_FOUND so that the check below proves the call set it.
  dos_lookup found = DOS_FOUND;
  EXPECT_EQ(dos_open_read("img1.usp", &found), nullptr);
  EXPECT_EQ(found, DOS_AMBIGUOUS);
  dos_out out;
  EXPECT_FALSE(dos_create(&out, "img1.usp"));
  EXPECT_TRUE(out.ambiguous);
  EXPECT_EQ(names(), (std::set<std::string>{"IMG1.USP", "Img1.usp", "longname.usp"}));
  EXPECT_EQ(get("IMG1.USP"), "upper");
  EXPECT_EQ(get("Img1.usp"), "mixed");
  // One of them asked for exactly is the one.
  ASSERT_TRUE(save("Img1.usp", "chosen"));
  EXPECT_EQ(get("Img1.usp"), "chosen");
  EXPECT_EQ(get("IMG1.USP"), "upper");
}

TEST_F(DosFileTest, ASaveWritesThroughASymbolicLinkAndKeepsIt) {
  mkdir("disk", 0755);
  put("disk/target.usp", "old");
  ASSERT_EQ(symlink("disk/target.usp", "link.usp"), 0);
  // Resolved from the current directory instead, this target would put a stray target.usp beside
  // link.usp.
  ASSERT_EQ(symlink("target.usp", "disk/near.usp"), 0);  // relative to its own directory
  ASSERT_EQ(symlink("disk/new.usp", "dangling.usp"), 0);
  ASSERT_TRUE(save("link.usp", "new"));
  // Found as near.usp in another case and followed to disk/target.usp, the file the save before
  // wrote, so "newer" is what remains there.
  ASSERT_TRUE(save("disk/NEAR.USP", "newer"));
  ASSERT_TRUE(save("dangling.usp", "made"));
  for (const char* link : {"link.usp", "disk/near.usp", "dangling.usp"}) {
    struct stat st;
    // lstat describes the link itself; stat would follow it and could not tell whether it was
    // replaced by a file.
    ASSERT_EQ(lstat(link, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(get("disk/target.usp"), "newer");
  EXPECT_EQ(get("disk/new.usp"), "made");
  EXPECT_EQ(names("disk"), (std::set<std::string>{"target.usp", "near.usp", "new.usp"}));
}

TEST_F(DosFileTest, WithoutRoomForATemporaryFileTheFileItselfIsWritten) {
  // A name so long that no longer temporary name beside it is possible.
  const std::string name(250, 'n');
  put(name, "older contents, longer than the new");
  dos_out out;
  ASSERT_TRUE(dos_create(&out, name.c_str()));
  std::fputs("abandoned", out.fp);
  dos_abandon(&out);
  EXPECT_EQ(get(name), "older contents, longer than the new");
  ASSERT_TRUE(save(name.c_str(), "new"));
  EXPECT_EQ(get(name), "new");
  EXPECT_EQ(names().size(), 1u);
  // Only a file that is there and may be written.
  chmod(name.c_str(), 0444);
  EXPECT_FALSE(save(name.c_str(), "refused"));
  EXPECT_FALSE(save(std::string(250, 'm').c_str(), "no file to write"));
  EXPECT_EQ(names().size(), 1u);
  // A write in place that fails (here at a file-size limit) leaves an
  // empty file, never the start of the new contents over the old ones.
  chmod(name.c_str(), 0644);
  put(name, std::string(4096, 'o'));
  {
    file_size_limit limit(2048);
    EXPECT_FALSE(save(name.c_str(), std::string(3000, 'n').c_str()));
  }
  EXPECT_EQ(get(name), "");
  if (geteuid() != 0) {  // root creates files anywhere
    mkdir("ro", 0755);
    put("ro/img.usp", "old");
    chmod("ro", 0555);
    ASSERT_TRUE(save("ro/img.usp", "in place"));
    EXPECT_EQ(get("ro/img.usp"), "in place");
    chmod("ro", 0755);
  }
}

// Runs f in a child and tells whether it finished within a few seconds
// (a read that waits on a FIFO never does).
bool finishes(void (*f)()) {
  // A blocked open in the test's own process would hang the whole run; a child can be killed.
  pid_t pid = fork();
  if (pid == 0) {
    f();
    _exit(0);
  }
  // 500 polls 10 ms apart give the child about five seconds. WNOHANG returns 0 while it still
  // runs, and an exit status other than 0 gives false just as a hang does.
  for (int i = 0; i < 500; i++) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // Reaps the killed child so that no zombie stays behind.
  waitpid(pid, nullptr, 0);
  return false;
}

// One FIFO has the exact name and the other matches only in another case, so both steps of the
// search meet one. Exit status 1 stands for a FIFO opened for reading, 2 for one accepted by
// dos_create.
TEST_F(DosFileTest, AFifoUnderADataFileNameCountsAsMissing) {
  ASSERT_EQ(mkfifo("menuptr.usp", 0644), 0);
  ASSERT_EQ(mkfifo("VSRINTP.DAT", 0644), 0);
  EXPECT_TRUE(finishes([] {
    if (dos_open_read("menuptr.usp") || dos_open_read("vsrintp.dat")) _exit(1);
    dos_out out;
    if (dos_create(&out, "menuptr.usp")) _exit(2);
  }));
  // A regular file in another case is found instead.
  put("MENUPTR.USP", "file");
  FILE* fp = dos_open_read("menuptr.usp");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(read_all(fp), "file");
}

}  // namespace
