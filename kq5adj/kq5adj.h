// kq5adj, the alignment program for the KQ5 chassis: program-wide state,
// the procedures behind the menus, and the helpers they share.
#pragma once
#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "link/link.h"

// ---- program-wide state ---------------------------------------------------

// The four VSR interpolation timings from "vsrintp.dat".
struct intp_timing_rec {
  float fh_khz;
  float fv_hz;
};
extern intp_timing_rec intp_timing[4];

// Set by the value adjusters when the value last sent reached 255 or 0.
extern int16_t limit_hi_flag;
extern int16_t limit_lo_flag;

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

// ---- helpers shared by the procedures (kq5adj/common.cc) ------------------------

// Reads the eight numbers of "vsrintp.dat" into intp_timing. False (and
// intp_timing left as it was) when the file is missing or holds fewer than
// eight readable numbers.
bool intp_timings_read();

// fH in kHz and fV in Hz from the monitor's period counts, taken as signed
// 16-bit numbers, formed in double precision and held as floats; 0.0 for a
// count of 0.
float freq_from_h_count(uint16_t count);
float freq_from_v_count(uint16_t count);

// Asks the operator to feed the timing just shown ("Please input 'THIS'
// timing . Then HIT RETURN key !!", then Return) and reads the horizontal
// and vertical period counts the monitor measures, each followed by a
// short pause.
void timing_input_measure(uint16_t* h_count, uint16_t* v_count);

// The opening of an interpolation point's procedure: reads "vsrintp.dat"
// (false, with the "make [VSRINTP.DAT] !!!" message, when it is missing or
// incomplete) and shows the point's nominal timing on a cleared screen.
bool intp_point_open(int16_t point);

// r x 0.9 <= m <= r x 1.1, both ends included, in double precision.
bool timing_matches(double measured, double reference);

// The editing half of a value list (OTHER, PRESET): every key adjusts the
// item under the cursor through `adjust` (which changes its value, sends it
// and repaints it) until a Return, once a key has been handled since the
// list was drawn (`edited`); then the value shows normally again and the
// operator picks the next item. Returns the key menu_navigate returned,
// with that item marked for editing.
int16_t value_list_edit(menu_rec* menu, bool* edited, void (*adjust)(int16_t item, int16_t key));

// Reads one EEPROM word / writes one, choosing the page command by address.
uint16_t ee_read_word(uint16_t address);
void ee_write_word(uint16_t address, uint16_t word);
