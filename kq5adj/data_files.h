// The readers of kq5adj's hand-made data files. Each reads an open file
// and shows nothing: the procedure opens the file, says what is missing or
// wrong, and acts on what was read. (EEPROM images, with the final tune's
// mask and typical files, are read by image_read_words in image.h.)
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "procedure/fields.h"

// ---- menuptr.usp --------------------------------------------------------------

// Values in "menuptr.usp", one per remembered menu.
constexpr int MENU_POSITIONS = 10;

// Reads up to ten "%d" numbers into values[] in file order; reading stops
// at the first that is not a number. Returns how many were read.
int menu_positions_parse(FILE* fp, int values[MENU_POSITIONS]);

// ---- DAF adjustment: vsr_daf.dat, daf_adj.dat, DAF preset files -------------

// Records of vsr_daf.dat (one per interpolation point) and of a DAF preset
// file (one per factory preset) that can be stored; a file with more is not
// used at all. At most nine adjusting sets can be chosen with one digit.
constexpr int DAF_MAX_POINT_RECORDS = 4;
constexpr int DAF_MAX_PRESET_RECORDS = 16;
constexpr int DAF_MAX_SETS = 9;

// How a data file read ended.
enum record_read_result { RECORDS_OK, RECORDS_FORMAT_ERROR };

// Reads records of one name and `numbers` (at most 4) decimal fields until
// the end of the file; a record that the end cuts short does not count.
// Keeps the first `keep` records' numbers in offsets[] and counts all of
// them in *count (so a count above keep tells of too many records).
// RECORDS_FORMAT_ERROR when a number field is not a decimal number ("%d")
// within 16 bits.
record_read_result daf_offsets_parse(FILE* fp, int numbers, int keep, int16_t offsets[][4], int* count);

// An adjusting set of daf_adj.dat: its name (shown to the operator) and
// the name of its DAF preset file, each of any length a file name has (a
// longer one is left empty: no file of that name is opened).
struct daf_set {
  char name[FIELD_NAME_SIZE];
  char file[FIELD_NAME_SIZE];
};

// Reads the sets of daf_adj.dat, two words each, keeping the first nine;
// a set cut short by the end of the file does not count. Returns how many
// were kept.
int daf_sets_parse(FILE* fp, daf_set sets[DAF_MAX_SETS]);

// ---- final tune: finaltune and the flag file -------------------------------

// File names in finaltune are of any length a file name has (a longer one
// is left empty: no file of that name is opened); flag names are shown
// with up to 99 characters.
constexpr std::size_t TUNE_FILE_FIELD = FIELD_NAME_SIZE;
constexpr std::size_t TUNE_FLAG_NAME_FIELD = 100;
constexpr int TUNE_MAX_FLAGS = 9;

struct tune_files {
  char mask[TUNE_FILE_FIELD];
  char typical[TUNE_FILE_FIELD];
  char flag[TUNE_FILE_FIELD];
};

// finaltune: records of a label and the mask, typical and flag file names;
// the last complete record counts. False when it holds no complete record.
bool tune_files_parse(FILE* fp, tune_files* files);

struct flag_setting {
  char name[TUNE_FLAG_NAME_FIELD];
  uint16_t word_a;  // for EE_FLAG_A
  uint16_t word_b;  // for EE_FLAG_B
};

enum flag_read_result { FLAGS_OK, FLAGS_MISSING, FLAGS_FORMAT_ERROR };

// The flag file: records of a name and the two flag words in hexadecimal.
// Only the first nine are kept, in *count; further ones are ignored. A
// record cut short by the end of the file does not count. FLAGS_OK, or
// FLAGS_FORMAT_ERROR when a flag word is not a hexadecimal number ("%x")
// within 16 bits.
flag_read_result flags_parse(FILE* fp, flag_setting flags[TUNE_MAX_FLAGS], int* count);

// ---- col_6550.dat ------------------------------------------------------------

// The green factor, then the blue factor, each as "%f" reads it. False
// unless both are there; nothing after the blue factor is read.
bool colour_factors_parse(FILE* fp, float* green, float* blue);
