// p4nadj, the alignment program for the P4N series: build-time constants,
// program-wide state, the EEPROM access layer and the procedures behind
// its menus.
#pragma once
#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "link/commands_p4n.h"
#include "link/link.h"
#include "p4nadj/p4n_map.h"
#include "procedure/batch.h"
#include "procedure/backup_file.h"
#include "procedure/image_file.h"
#include "procedure/lists.h"
#include "procedure/report.h"
#include "procedure/timing.h"

// ---- build-time constants ---------------------------------------------------

// p4nadj's menu record: 40 items, 70-byte title, 40-byte labels.
using menu_rec = menu_record<40, 70, 40>;

// One unit of link_backoff is this many empty passes.
constexpr long P4N_BACKOFF_UNIT = 1000;

// "vsrintp.dat" holds three fields a record: fH, fV and a hexadecimal one.
constexpr int P4N_TIMING_FIELDS = 3;

// ---- program-wide state ---------------------------------------------------

// Which main menu the run shows, set once before the first drawing.
enum menu_set_kind { MENU_SET_PRODUCTION, MENU_SET_SERVICE };
extern menu_set_kind menu_set;

// Menu records whose cursors are remembered in "menuptr.usp".
extern menu_rec production_menu_rec;  // for the run only
extern menu_rec service_menu_rec;     // line 1
extern menu_rec vsr_menu_rec;         // line 3
extern menu_rec intp_menu_rec;        // line 4
// Lines 2 and 5: values no screen of p4nadj uses, written back as read.
extern int16_t menu_spare_value[2];

// ---- frame (main menus and start-up files) -------------------------------------
void main_menu();
void menu_positions_load();
void menu_positions_save();
void intp_timings_load();
void not_working_screen();
// The five values of "menuptr.usp" (service menu, spare 1, VSR menu, INTP
// menu, spare 2): words read as decimal numbers into values[] in file
// order, each taken as a signed 16-bit value (a larger number as its low
// 16 bits, characters stuck to a number dropped), up to the first word
// that does not start with a number. Returns how many were read.
constexpr int MENU_POSITIONS = 5;
int menu_positions_parse(FILE* fp, int16_t values[MENU_POSITIONS]);

// ---- EEPROM access layer ------------------------------------------------------
// Reads with the page's read command and the offset within the page; the
// answer ANDed with the mask (MASK_BYTE: the byte). 0, with nothing sent,
// for an address outside the EEPROM.
uint16_t eeprom_read_field(uint16_t address, uint16_t mask);
// MASK_BYTE: the value's low byte at the address; MASK_WORD: its high byte
// at the address, then its low byte at the next one.
void eeprom_write_field(uint16_t address, uint16_t mask, uint16_t value);
// One byte, with the page's write command and the full address; nothing is
// sent for an address outside the EEPROM.
void eeprom_write_byte(uint16_t address, uint16_t byte);
// The EEPROM write commands with the read command that answers the same
// byte, for the link's verify after write (--verify).
extern const link_write_check ee_write_checks[];
extern const int ee_write_check_count;
// The reads whose answers change by themselves (the measured counts).
extern const uint16_t measured_reads[];
extern const int measured_read_count;
// The same at 12 x timing + offset, in an interpolation timing's block.
uint16_t intp_read(int16_t timing, uint16_t offset, uint16_t mask);
void intp_write(int16_t timing, uint16_t offset, uint16_t mask, uint16_t value);

// ---- procedures -----------------------------------------------------------------
void vsr_menu();
void intp_adjust(int16_t timing);
bool intp_timing_prompt(int16_t timing);
bool vsr_timing_check(int16_t timing);

void info_service();
void info_display();
// The information screen's figures as "name: value" lines.
void info_snapshot(FILE* out);
void version_error_screen();

void preset_adjust();
void preset_menu_load();
void preset_apply(int16_t item);
void preset_erase();

// The byte table of the image transfers and the EEPROM listing: its
// header line and the rule under it (without a line break).
extern const char BYTE_TABLE_HEADER[];
extern const char BYTE_TABLE_RULE[];
void image_load();
void image_save();
void image_verify();
// The image of the menus' save, load and verify and of the commands.
extern const image_format p4n_image;
// The whole EEPROM of --backup and --restore, --read, --write and
// --dump: all 768 bytes.
extern const backup_format p4n_backup;

void special_adjust_menu();
void colour_adjust(int16_t member);
void colour_apply(int16_t member, int16_t item);
void user_colour_copy();
// The menus of the three colour adjustments; their cursors last for the
// run and are not remembered.
extern menu_rec contrast_menu_rec;      // 1: low light, contrast, brightness
extern menu_rec subcont_9300_menu_rec;  // 2: 9300K sub contrast and ABL
extern menu_rec subcont_6500_menu_rec;  // 3: 6500K sub contrast and ABL

void input_freq_screen();
void eeprom_read_screen();
void eeprom_write_screen();
void eeprom_list_screen();

void special_service_menu();
void time_set();
void dac_change_menu();
void dac_change_apply(int16_t item);
void key_move_screen();
void command_entry_screen();
// The DAC CHANGE list, one item per DAC register; its cursor lasts for the run.
extern menu_rec dac_change_menu_rec;

// An answer to a hexadecimal question of the service screens: a typed line
// of at most 9 characters before the line feed, converted as "%x" does. A
// longer line, or one the input ended in before Return, holds no number;
// a number that does not fit in the conversion's 32 bits is HEX_TOO_LARGE
// and is never cut to fit.
enum hex_answer_kind { HEX_EMPTY, HEX_NONE, HEX_NUMBER, HEX_TOO_LARGE };
// The number as typed (sign and digits, no prefix), for HEX_TYPED_SIZE.
constexpr std::size_t HEX_TYPED_SIZE = 11;
// HEX_EMPTY for Return alone; the value is set only for HEX_NUMBER, and
// `typed`, when given, for HEX_NUMBER and HEX_TOO_LARGE.
hex_answer_kind hex_answer_get(unsigned long* value, char* typed = nullptr);

// ---- helpers shared by the procedures --------------------------------------------

// fH in kHz and fV in Hz from the monitor's period counts: bit 15 cleared,
// 256000.0 / count and 1000000.0 / count in double precision, held as
// floats; 0.0 for a count of 0.
float freq_from_h_count(uint16_t count);
float freq_from_v_count(uint16_t count);
