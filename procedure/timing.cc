// The interpolation timings and the timing match of the point procedures.
#include "procedure/timing.h"

#include "console/console.h"
#include "link/link.h"
#include "platform/dos_file.h"
#include "procedure/fields.h"

intp_timing_rec intp_timing[4];

bool intp_timings_parse(FILE* fp, int fields_per_record, intp_timing_rec out[4]) {
  intp_timing_rec t[4];
  for (int i = 0; i < 4; i++) {
    if (!field_scan_float(fp, &t[i].fh_khz) || !field_scan_float(fp, &t[i].fv_hz)) return false;
    for (int extra = 2; extra < fields_per_record; extra++) {
      // The fields after the timing are never used: the last record may
      // end with the file instead, as all eight timings are read by then.
      if (i == 3 && field_at_end(fp)) break;
      if (!field_scan_hex_dropped(fp)) return false;
    }
  }
  for (int i = 0; i < 4; i++) out[i] = t[i];
  return true;
}

bool intp_timings_read(int fields_per_record) {
  FILE* fp = dos_open_read("vsrintp.dat");
  if (!fp) return false;
  // An incomplete file is treated like a missing one: its missing entries
  // would have no defined value.
  bool ok = intp_timings_parse(fp, fields_per_record, intp_timing);
  std::fclose(fp);
  return ok;
}

bool timing_matches(double measured, double reference) {
  const double hi = 1.1;
  const double lo = 0.9;
  return reference * lo <= measured && measured <= reference * hi;
}

void timing_input_measure(uint16_t fh_command, uint16_t fv_command, int16_t (*pause)(int16_t count),
                          uint16_t* h_count, uint16_t* v_count) {
  term_puts("Please input 'THIS' timing . Then HIT RETURN key !!");
  line_skip();
  readdata(fh_command, 0, h_count);
  pause(10);
  readdata(fv_command, 0, v_count);
  pause(10);
}
