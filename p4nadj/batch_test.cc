// The cell commands of p4nadj against the simulated monitor.
#include <gtest/gtest.h>

#include <cstring>

#include "p4nadj/procs_testkit.h"

namespace {

using batch_test = procs_test;

const batch_command& command(const char* name) {
  batch_set_program({&p4n_image, info_snapshot, &p4n_backup});
  for (int i = 0; i < batch_shared_command_count; i++)
    if (std::strcmp(batch_shared_commands[i].name, name) == 0) return batch_shared_commands[i];
  ADD_FAILURE() << "no command " << name;
  return batch_shared_commands[0];
}

// With --verify a byte written from the command line leaves no other cell
// changed, as the service screen's write does: a cell spoilt by a write
// whose address was damaged on the way is found and written back.
TEST_F(batch_test, verified_write_mends_a_cell_it_spoilt) {
  for (int a = 0; a < EE_SIZE; a++) sim_mon().ee[a] = static_cast<uint16_t>(a & 0xFF);
  link_verify_all(ee_write_checks, ee_write_check_count, measured_reads, measured_read_count);
  eeprom_shadow_ready();
  sim_mon().ee[0x0C4] = 0x34;  // where 2c4 lands with its page bits flipped
  EXPECT_EQ(command("write").run("2c4=34"), BATCH_DONE);
  link_verify_all(nullptr, 0, nullptr, 0);

  EXPECT_EQ(sim_mon().ee[0x2C4], 0x34);
  for (int a = 0; a < EE_SIZE; a++)
    if (a != 0x2C4) {
      EXPECT_EQ(sim_mon().ee[a], a & 0xFF) << std::hex << "cell " << a;
    }
}

}  // namespace
