// The VSR interpolation timings and the timing checks of the point
// procedures, alike in both programs.
#pragma once
#include <cstdint>
#include <cstdio>

// The four VSR interpolation timings INTP[0] to INTP[3] from "vsrintp.dat".
struct intp_timing_rec {
  float fh_khz;
  float fv_hz;
};
extern intp_timing_rec intp_timing[4];

// Reads four records of "vsrintp.dat" from fp: fH in kHz and fV in Hz, and
// with fields_per_record 3 a hexadecimal field after them that is read and
// dropped (of any size); the last record may lack it when the file ends
// there. True with out[] filled when all four records are there, every
// field a number of its kind; false (out[] untouched) otherwise. Nothing
// after the last number is read.
bool intp_timings_parse(FILE* fp, int fields_per_record, intp_timing_rec out[4]);

// Opens "vsrintp.dat" (found the DOS way) and reads it into intp_timing.
// False, intp_timing left as it was, when it is missing or incomplete.
bool intp_timings_read(int fields_per_record);

// r x 0.9 <= m <= r x 1.1, both ends included, in double precision.
bool timing_matches(double measured, double reference);

// Asks the operator to feed the timing just shown ("Please input 'THIS'
// timing . Then HIT RETURN key !!", then Return) and reads the horizontal
// and vertical period counts with the family's two commands, each followed
// by the program's pause of 10.
void timing_input_measure(uint16_t fh_command, uint16_t fv_command, int16_t (*pause)(int16_t count),
                          uint16_t* h_count, uint16_t* v_count);
