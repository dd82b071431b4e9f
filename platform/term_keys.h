// The bytes a Linux terminal sends for keys, turned into the DOS console's
// key bytes.
#pragma once

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the ESC key.
constexpr int KEY_SEQ_TIMEOUT_MS = 50;

// Turns the bytes a Linux terminal sends for keys into the DOS console's
// key bytes: the cursor keys (ESC [ A and ESC O A forms, with or without
// modifiers) become 0 72, 0 80, 0 77, 0 75; other function and editing keys
// become 0 and a code key_get drops (the DOS scan code where there is one);
// DEL (0x7F) becomes 8; a typed NUL becomes 0 0; a lone ESC stays ESC.
struct key_translator {
  // Feeds one byte. Call only when ready() is false.
  void feed(unsigned char b);
  // No further byte came within KEY_SEQ_TIMEOUT_MS: finishes a pending
  // sequence (a lone ESC comes out as ESC).
  void timeout();
  // A sequence is begun but not finished.
  bool pending() const { return state != 0; }
  // Translated bytes waiting to be taken.
  bool ready() const { return out_pos < out_len; }
  unsigned char take() { return out[out_pos++]; }
  unsigned char peek() const { return out[out_pos]; }

  int state = 0;  // 0 none, 1 after ESC, 2 in ESC [, 3 in ESC O, 4 in ESC [ [
  unsigned char intro = 0;
  unsigned char params[16] = {};
  int param_len = 0;
  unsigned char out[8] = {};
  int out_len = 0;
  int out_pos = 0;

 private:
  void emit(unsigned char b);
  void emit_key(unsigned char code);
  void finish(unsigned char final_byte);
};
