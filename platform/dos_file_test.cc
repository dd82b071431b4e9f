#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
  static std::string read_all(FILE* fp) {
    std::string s;
    int c;
    while ((c = std::fgetc(fp)) != EOF) s += static_cast<char>(c);
    std::fclose(fp);
    return s;
  }
};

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
  chmod("open.usp", geteuid() == 0 ? 0464 : 0644);
  ASSERT_TRUE(dos_create(&out, "open.usp"));
  std::fputs("new", out.fp);
  ASSERT_TRUE(dos_commit(&out));
  EXPECT_EQ(get("open.usp"), "new");
}

}  // namespace
