// kq5adj, the alignment program for the KQ5 chassis: program-wide state,
// the procedures behind the menus, and the helpers they share.
#pragma once
#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "link/commands_kq5.h"
#include "link/link.h"
#include "procedure/lists.h"
#include "procedure/report.h"
#include "procedure/timing.h"

// ---- build-time constants ---------------------------------------------------

// kq5adj's menu record: 38 items, 80-byte title, 38-byte labels.
using menu_rec = menu_record<38, 80, 38>;

// One unit of link_backoff is this many empty passes.
constexpr long KQ5_BACKOFF_UNIT = 100;

// "vsrintp.dat" holds two fields a record: fH and fV.
constexpr int KQ5_TIMING_FIELDS = 2;

// ---- program-wide state ---------------------------------------------------

// Menu records whose cursors are remembered in "menuptr.usp".
extern menu_rec main_menu_rec;   // line 1
extern menu_rec other_menu_rec;  // line 2
extern menu_rec vsr_menu_rec;    // line 3, shared by VSR and H.OSC free-run
extern menu_rec intp_menu_rec;   // line 5
// Lines 4 and 6 to 10 belong to menus no screen of kq5adj shows; their
// values are carried through unchanged.
extern int16_t menu_carried_cursor[6];

// ---- frame (main menu and start-up files) ----------------------------------
void main_menu();
void menu_positions_load();
void menu_positions_save();
void intp_timings_load();

// ---- procedures ---------------------------------------------------------------
void info_service();
void info_display();
// The information screen's figures as "name: value" lines.
void info_snapshot(FILE* out);
void version_error_screen();
void other_menu();
void other_read_all();
void other_apply(int16_t item);
void vsr_menu();
void vsr_point_adjust(int16_t point);
void hosc_freerun_menu();
void hosc_freerun_adjust(int16_t point);
void preset_adjust();
void preset_menu_load();
void preset_apply(int16_t item);
void preset_erase();
void image_load();
void image_save();
void image_verify();
void special_adjust_menu();
void video_level_adjust();
void daf_adjust();
void daf_live_adjust();
void colour_6550_calc();
int eeprom_byte_get(uint16_t address, int16_t selector, uint16_t* result);
int eeprom_byte_put(uint16_t address, int16_t selector, uint16_t value);
void vosc_menu();
void vosc_adjust(int16_t point);
void vosc_interpolate();
void final_tune();

// Busy-waits count x 1500 calibrated empty passes; returns count.
int16_t delay_loop(int16_t count);

// ---- helpers shared by the procedures (kq5adj/common.cc) ------------------------

// fH in kHz and fV in Hz from the monitor's period counts, taken as signed
// 16-bit numbers, formed in double precision and held as floats; 0.0 for a
// count of 0.
float freq_from_h_count(uint16_t count);
float freq_from_v_count(uint16_t count);

// The timing prompt with kq5adj's count commands and delay_loop(10) after
// each read.
void timing_input_measure(uint16_t* h_count, uint16_t* v_count);

// The opening of an interpolation point's procedure: reads "vsrintp.dat"
// (false, with the "make [VSRINTP.DAT] !!!" message, when it is missing or
// incomplete) and shows the point's nominal timing on a cleared screen.
bool intp_point_open(int16_t point);

// Reads one EEPROM word / writes one, choosing the page command by address.
uint16_t ee_read_word(uint16_t address);
void ee_write_word(uint16_t address, uint16_t word);
// The EEPROM write commands with the read command that answers the same
// word, for the link's verify after write (--verify).
extern const link_write_check ee_write_checks[];
extern const int ee_write_check_count;
// The reads whose answers change by themselves (the measured counts).
extern const uint16_t measured_reads[];
extern const int measured_read_count;
