// p4nadj's own commands: one EEPROM byte read or written by hand, and the
// whole EEPROM listed, as the service screens do, from the command line.
#include <cstdio>
#include <cstring>

#include "p4nadj.h"

namespace {

// Supplies the table of commands that read, write and list the EEPROM from the command line. A row
// with an argument pairs a check, which parses the text and words the complaint, with a run, which
// parses the same text again and talks to the monitor. The run functions do not look at the parse
// result, so an argument must have passed its check before it is run.
constexpr unsigned long LAST_ADDRESS = EE_SIZE - 1;
constexpr unsigned long LAST_VALUE = 0xFF;

bool address_parse(const char* text, unsigned long* address, char* why, std::size_t size) {
  if (batch_parse_hex(text, LAST_ADDRESS, address)) return true;
  std::snprintf(why, size, "the address must be hexadecimal, 0 to %lx", LAST_ADDRESS);
  return false;
}

// "ADDR=VALUE", both hexadecimal.
bool assignment_parse(const char* text, unsigned long* address, unsigned long* value, char* why,
                      std::size_t size) {
  // The split is at the first '='. For "2c4=34" it is 3 characters in, so left becomes "2c4" and
  // eq + 1 points at "34", giving address 0x2C4 and value 0x34.
  const char* eq = std::strchr(text, '=');
  char left[32];
  // At most 31 characters may stand before the '=', which leaves room in left for the terminating
  // zero.
  if (!eq || static_cast<std::size_t>(eq - text) >= sizeof left) {
    std::snprintf(why, size, "give ADDR=VALUE, both hexadecimal");
    return false;
  }
  std::memcpy(left, text, static_cast<std::size_t>(eq - text));
  left[eq - text] = '\0';
  if (!address_parse(left, address, why, size)) return false;
  if (batch_parse_hex(eq + 1, LAST_VALUE, value)) return true;
  std::snprintf(why, size, "the value must be hexadecimal, 0 to %lx", LAST_VALUE);
  return false;
}

bool read_check(const char* arg, char* why, std::size_t size) {
  unsigned long address;
  return address_parse(arg, &address, why, size);
}

batch_result read_run(const char* arg) {
  unsigned long address = 0;
  batch_parse_hex(arg, LAST_ADDRESS, &address);
  uint16_t byte = eeprom_read_field(static_cast<uint16_t>(address), MASK_BYTE);
  std::printf("%02x\n", static_cast<unsigned>(byte));
  std::fflush(stdout);
  return BATCH_DONE;
}

bool write_check(const char* arg, char* why, std::size_t size) {
  unsigned long address, value;
  return assignment_parse(arg, &address, &value, why, size);
}

batch_result write_run(const char* arg) {
  unsigned long address = 0, value = 0;
  char why[80];
  assignment_parse(arg, &address, &value, why, sizeof why);
  eeprom_write_field(static_cast<uint16_t>(address), MASK_BYTE, static_cast<uint16_t>(value));
  // With --verify no other cell may have changed, as after the service
  // screen's write.
  eeprom_settle();
  return BATCH_DONE;
}

// All three pages, in the rows of the listing.
batch_result dump_run(const char*) {
  // Only the copy's count is raised from the image file's 512 bytes to 768; p4n_image itself must
  // stay as it is, since saving, loading and verifying files use it.
  image_format whole = p4n_image;
  whole.count = EE_SIZE;
  uint16_t bytes[EE_SIZE];
  batch_progress_begin("dump", EE_SIZE);
  image_eeprom_read(whole, bytes, batch_image_step);
  batch_progress_end();
  image_table_print(stdout, whole, bytes, EE_SIZE);
  std::fflush(stdout);
  return BATCH_DONE;
}

}  // namespace

const batch_command p4n_commands[] = {
    {"read", "ADDR", "print the EEPROM byte at ADDR (hexadecimal, 0-2ff)", true, -1, read_check, read_run},
    {"write", "ADDR=VALUE", "write the byte VALUE (hexadecimal, 0-ff) at ADDR", true, -1, write_check,
     write_run},
    {"dump", nullptr, "print the whole EEPROM (768 bytes) as the listing does", false, -1, nullptr, dump_run},
};
const int p4n_command_count = sizeof p4n_commands / sizeof p4n_commands[0];
