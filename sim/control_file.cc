/*
 * Turns the control file's text into a table of settings and back. A change reads the table, gives
 * one key a new value and count, and writes the whole table out again. The simulator reads the
 * same table and applies the entries whose count is above the last one it applied. The table's own
 * count is therefore kept at or above that of each entry.
 */
#include "sim/control_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/temp_file.h"
#include "sim/sim_internal.h"
#include "sim/text_scan.h"

bool control_parse(const char* data, std::size_t n, control_table& table, const char** why) {
  table = control_table();
  text_lines lines{text_span{data, data + n}};
  text_span key, rest, seq_word;
  while (next_setting(lines, key, rest)) {
    long long seq = 0;
    const char* problem = nullptr;
    if (!next_word(rest, seq_word) || !word_integer(seq_word, 0, CONTROL_SEQ_MAX, &seq)) {
      problem = "no change count from 0 to 999999999999";
    } else if (word_is(key, "seq")) {
      // The highest count wins, wherever the line stands: "signal 3 32 50 --" followed by "seq 2"
      // leaves the table at 3.
      if (seq > table.seq) table.seq = seq;
      continue;
    } else if (seq == 0) {
      problem = "a setting with the change count 0";
    } else if (span_len(key) >= sizeof table.entries[0].key) {
      problem = "no such setting";
    } else if (table.count == CONTROL_MAX) {
      problem = "more settings than the file holds";
    } else {
      // Filled in place, but counted only once both copies fit; after a failure the next setting
      // overwrites the slot.
      control_entry& e = table.entries[table.count];
      if (!span_copy(key, e.key, sizeof e.key) || !span_copy(span_trim(rest), e.value, sizeof e.value)) {
        problem = "a value longer than 79 characters";
      } else {
        e.seq = seq;
        ++table.count;
        if (seq > table.seq) table.seq = seq;
        continue;
      }
    }
    line_problem(lines, problem);
  }
  if (why) *why = lines.why;
  return lines.all;
}

bool control_read(const char* path, control_table& table) {
  table = control_table();
  std::string text;
  if (!sim_read_small_file(path, text)) return false;
  // The result is dropped on purpose: a line that cannot be read does not cost the caller the
  // others.
  control_parse(text.data(), text.size(), table, nullptr);
  return true;
}

bool control_write(const char* path, const control_table& table) {
  // Through a fresh temporary file, so that two monsim commands at once
  // never share one, and a link placed beside the file is never followed.
  char temp[4096];
  int fd = temp_file_beside(path, temp, sizeof temp, new_file_mode());
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "w");
  if (!f) {
    // Closing and removing may change errno, so the cause is kept for the caller.
    int err = errno;
    ::close(fd);
    std::remove(temp);
    errno = err;
    return false;
  }
  std::fprintf(f, "# simulated monitor control, written by monsim\nseq %lld\n", table.seq);
  for (int i = 0; i < table.count; ++i) {
    const control_entry& e = table.entries[i];
    std::fprintf(f, "%s %lld %s\n", e.key, e.seq, e.value);
  }
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  int err = errno;
  // fclose stands first so that the stream is closed even when the flush failed.
  ok = std::fclose(f) == 0 && ok;
  // The rename replaces the file in one step, so a reader finds the old settings or the new ones,
  // never half a file.
  if (ok && std::rename(temp, path) != 0) ok = false;
  if (!ok) {
    err = errno ? errno : err;
    std::remove(temp);
    errno = err;
  }
  return ok;
}

bool control_set(control_table& table, const char* key, const char* value) {
  if (table.seq >= CONTROL_SEQ_MAX) return false;
  control_entry* e = nullptr;
  for (int i = 0; i < table.count; ++i) {
    if (std::strcmp(table.entries[i].key, key) == 0) e = &table.entries[i];
  }
  if (!e) {
    if (table.count == CONTROL_MAX) return false;
    e = &table.entries[table.count++];
    std::snprintf(e->key, sizeof e->key, "%s", key);
  }
  std::snprintf(e->value, sizeof e->value, "%s", value);
  // Even an unchanged value gets a new count, so giving "silent 2" again at count 7 makes it 8 and
  // it acts once more.
  e->seq = ++table.seq;
  return true;
}

const control_entry* control_find(const control_table& table, const char* key) {
  for (int i = 0; i < table.count; ++i) {
    if (std::strcmp(table.entries[i].key, key) == 0) return &table.entries[i];
  }
  return nullptr;
}

bool control_on_off(const char* text, bool* on) {
  // The match is exact, and other text leaves *on as it was.
  if (std::strcmp(text, "on") == 0) {
    *on = true;
  } else if (std::strcmp(text, "off") == 0) {
    *on = false;
  } else {
    return false;
  }
  return true;
}
