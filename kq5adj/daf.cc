// DAF adjustment: the four DAF registers are set by eye at the reference
// timing (INTP[3]), then the positions are stored as they are and the
// values of each interpolation point and each factory preset are stored as
// the adjusted values plus the offsets of the DAF data files.
#include <cstring>

#include "kq5_map.h"
#include "procedure/fields.h"
#include "kq5adj.h"
#include "kq5adj/data_files.h"
#include "platform/dos_file.h"

namespace {

// Names of up to 39 characters with the terminating zero.
constexpr std::size_t NAME_FIELD = 40;

// The live screen's rows, in display order.
struct daf_row {
  const char* format;
  uint16_t dac_register;
};
const daf_row daf_rows[4] = {
    {"H.DAF GAIN : %x", DAC_H_DAF_GAIN},
    {"H.DAF POSI : %x", DAC_H_DAF_POSI},
    {"V.DAF GAIN : %x", DAC_V_DAF_GAIN},
    {"V.DAF POSI : %x", DAC_V_DAF_POSI},
};

// Value plus offset in 16-bit signed arithmetic, then limited to 0..255.
uint16_t daf_clamp(uint16_t value, int16_t offset) {
  int16_t sum = static_cast<int16_t>(static_cast<int16_t>(value) + offset);
  if (sum < 0) return 0;
  if (sum > 255) return 255;
  return static_cast<uint16_t>(sum);
}

void format_error(const char* tag) { report_wait("%s File format error !!", tag); }

void daf_row_show(int row, int16_t value) {
  scr_locate(1, static_cast<int16_t>(4 + row));
  term_printf(daf_rows[row].format, static_cast<unsigned>(static_cast<uint16_t>(value)));
  writedata(CMD_DAC_WRITE, daf_rows[row].dac_register, static_cast<uint16_t>(value));
}

// Per-point words from vsr_daf.dat: name, H.DAF GAIN offset, V.DAF GAIN
// offset; record k belongs to INTP[k].
void daf_points_store(uint16_t hg, uint16_t vg) {
  FILE* fp = dos_open_read("vsr_daf.dat");
  if (!fp) {
    report_wait("NO <VSR_DAF.dat> file!!");
    return;
  }
  int16_t off[DAF_MAX_POINT_RECORDS][4];
  int count = 0;
  record_read_result r = daf_offsets_parse(fp, 2, DAF_MAX_POINT_RECORDS, off, &count);
  std::fclose(fp);
  if (r == RECORDS_FORMAT_ERROR) {
    format_error("<VSR_DAF.dat>");
    return;
  }
  if (count > DAF_MAX_POINT_RECORDS) return;
  for (int k = 0; k < count; k++) {
    uint16_t word = static_cast<uint16_t>((daf_clamp(hg, off[k][0]) << 8) | daf_clamp(vg, off[k][1]));
    ee_write_word(ee_intp_word(k, EE_INTP_DAF_GAIN), word);
  }
}

// Per-preset words: the operator chooses a set of daf_adj.dat, whose DAF
// preset file holds records of a name and the V.DAF GAIN, V.DAF POSI,
// H.DAF GAIN and H.DAF POSI offsets; record k belongs to factory preset k.
void daf_presets_store(uint16_t hg, uint16_t hp, uint16_t vg, uint16_t vp) {
  scr_clear();
  FILE* fp = dos_open_read("daf_adj.dat");
  if (!fp) {
    report_wait("NO <DAF_ADJ.dat> file!!");
    return;
  }
  static daf_set sets[DAF_MAX_SETS];
  int count = daf_sets_parse(fp, sets);
  std::fclose(fp);
  if (count == 0) {
    // A list without a set is as good as no list.
    report_wait("NO <DAF_ADJ.dat> file!!");
    return;
  }

  term_puts("\n");
  shown_name shown;
  for (int i = 0; i < count; i++) term_printf(" %d : %s\n", i + 1, name_shown(sets[i].name, &shown));
  int chosen = 1;
  if (count > 1) {
    // Asked again until the digit of a listed set is typed.
    for (;;) {
      term_puts("Select adjusting SET ->\x81\x40");
      int c = answer_char();
      if (c >= '1' && c < '1' + count) {
        chosen = c - '0';
        break;
      }
    }
  }

  fp = dos_open_read(sets[chosen - 1].file);
  if (!fp) {
    report_wait("<DAF PRESET> File open error");
    return;
  }
  int16_t off[DAF_MAX_PRESET_RECORDS][4];
  int records = 0;
  record_read_result r = daf_offsets_parse(fp, 4, DAF_MAX_PRESET_RECORDS, off, &records);
  std::fclose(fp);
  if (r == RECORDS_FORMAT_ERROR) {
    format_error("<DAF PRESET>");
    return;
  }
  if (records > DAF_MAX_PRESET_RECORDS) return;
  for (int k = 0; k < records; k++) {
    // The factory preset records end at word 0xFF (13 presets). The words
    // of a 14th to 16th record would lie in the user preset area, and sent
    // with the page-0 command they would land on the interpolation point
    // records instead; either way they would overwrite other data, so such
    // records are not written.
    if (ee_preset_daf_v(k) >= EE_USER_PRESET_FIRST) break;
    const int16_t* o = off[k];  // V gain, V posi, H gain, H posi
    uint16_t h = static_cast<uint16_t>((daf_clamp(hp, o[3]) << 8) | daf_clamp(hg, o[2]));
    uint16_t v = static_cast<uint16_t>((daf_clamp(vp, o[1]) << 8) | daf_clamp(vg, o[0]));
    writedata(CMD_EE_WRITE0, ee_preset_daf_h(k), h);
    writedata(CMD_EE_WRITE0, ee_preset_daf_v(k), v);
  }
}

}  // namespace

record_read_result daf_offsets_parse(FILE* fp, int numbers, int keep, int16_t offsets[][4], int* count) {
  *count = 0;
  for (;;) {
    char name[NAME_FIELD];
    if (field_read(fp, name, sizeof name) == 0) return RECORDS_OK;
    int16_t v[4] = {0, 0, 0, 0};
    for (int i = 0; i < numbers; i++) {
      if (field_at_end(fp)) return RECORDS_OK;  // cut short by the end of the file
      if (!field_scan_dec16(fp, &v[i])) return RECORDS_FORMAT_ERROR;
    }
    if (*count < keep)
      for (int i = 0; i < numbers; i++) offsets[*count][i] = v[i];
    if (*count < 32767) (*count)++;
  }
}

int daf_sets_parse(FILE* fp, daf_set sets[DAF_MAX_SETS]) {
  // Only the first nine sets can be chosen with one digit; any further
  // ones are ignored.
  int count = 0;
  for (;;) {
    daf_set s;
    if (field_read(fp, s.name, sizeof s.name) == 0) break;
    if (field_read_name(fp, s.file, sizeof s.file) == 0) break;
    if (count < DAF_MAX_SETS) sets[count++] = s;
  }
  return count;
}

void daf_live_adjust() {
  int16_t value[4];
  for (int row = 0; row < 4; row++) {
    uint16_t v = 0;
    readdata(CMD_DAC_READ, daf_rows[row].dac_register, &v);
    value[row] = static_cast<int16_t>(v);
  }
  scr_clear();
  term_puts("\nAdjust DAF data. Then hit 'e' key.\n");
  for (int row = 0; row < 4; row++) daf_row_show(row, value[row]);
  int row = 0;
  scr_locate(1, 4);

  for (;;) {
    int16_t key = key_get();
    if (key == 'e' || key == 'E') return;
    if (key == KEY_UP) {
      if (row > 0) {
        row--;
        scr_locate(1, static_cast<int16_t>(4 + row));
        term_putc('\r');
      }
    } else if (key == KEY_DOWN) {
      if (row < 3) row++;
      scr_locate(1, static_cast<int16_t>(4 + row));
      term_putc('\r');
    } else if (key == KEY_LEFT || key == KEY_RIGHT) {
      int v = value[row] + (key == KEY_RIGHT ? 1 : -1);
      if (v < 0) v = 0;
      if (v > 255) v = 255;
      value[row] = static_cast<int16_t>(v);
      daf_row_show(row, value[row]);
    }
  }
}

void daf_adjust() {
  scr_clear();
  if (!intp_timings_read(KQ5_TIMING_FIELDS)) {
    report_wait("make [VSRINTP.DAT] !!!");
    return;
  }
  const intp_timing_rec& ref = intp_timing[3];
  term_printf(" %d fH=(%8.2fkHz)  fV=(%4.1fHz) \n", 4, static_cast<double>(ref.fh_khz),
              static_cast<double>(ref.fv_hz));
  uint16_t ch = 0;
  uint16_t cv = 0;
  timing_input_measure(&ch, &cv);
  float fh = freq_from_h_count(ch);
  float fv = freq_from_v_count(cv);
  if (!timing_matches(fh, ref.fh_khz)) {
    term_puts("<< WARNING !! >>   No HORIZONTAL sync \n");
    line_skip();
    return;
  }
  if (!timing_matches(fv, ref.fv_hz)) {
    term_puts("<< WARNING !! >>   No VERTICAL sync \n");
    line_skip();
    return;
  }

  daf_live_adjust();

  uint16_t vg = 0, vp = 0, hg = 0, hp = 0;
  readdata(CMD_DAC_READ, DAC_V_DAF_GAIN, &vg);
  readdata(CMD_DAC_READ, DAC_V_DAF_POSI, &vp);
  readdata(CMD_DAC_READ, DAC_H_DAF_GAIN, &hg);
  readdata(CMD_DAC_READ, DAC_H_DAF_POSI, &hp);

  daf_points_store(hg, vg);
  ee_write_word(EE_DAF_POSI, static_cast<uint16_t>(((hp & 0xFF) << 8) | (vp & 0xFF)));
  daf_presets_store(hg, hp, vg, vp);
  eeprom_settle();
}
