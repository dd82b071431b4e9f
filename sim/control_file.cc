#include "sim/control_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool control_read(const char* path, control_table& table) {
  table = control_table();
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\r\n")] = 0;
    if (line[0] == '#' || line[0] == 0) continue;
    char key[24];
    long seq = 0;
    int used = 0;
    if (std::sscanf(line, "%23s %ld %n", key, &seq, &used) < 2) continue;
    if (std::strcmp(key, "seq") == 0) {
      table.seq = seq;
      continue;
    }
    if (table.count == CONTROL_MAX) continue;
    control_entry& e = table.entries[table.count++];
    std::snprintf(e.key, sizeof e.key, "%s", key);
    std::snprintf(e.value, sizeof e.value, "%s", line + used);
    e.seq = seq;
    if (seq > table.seq) table.seq = seq;
  }
  std::fclose(f);
  return true;
}

bool control_write(const char* path, const control_table& table) {
  char temp[4096];
  std::snprintf(temp, sizeof temp, "%s.tmp", path);
  FILE* f = std::fopen(temp, "w");
  if (!f) return false;
  std::fprintf(f, "# simulated monitor control, written by monsim\nseq %ld\n", table.seq);
  for (int i = 0; i < table.count; ++i) {
    const control_entry& e = table.entries[i];
    std::fprintf(f, "%s %ld %s\n", e.key, e.seq, e.value);
  }
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  ok = std::fclose(f) == 0 && ok;
  ok = ok && std::rename(temp, path) == 0;
  if (!ok) std::remove(temp);
  return ok;
}

void control_set(control_table& table, const char* key, const char* value) {
  control_entry* e = nullptr;
  for (int i = 0; i < table.count; ++i) {
    if (std::strcmp(table.entries[i].key, key) == 0) e = &table.entries[i];
  }
  if (!e) {
    if (table.count == CONTROL_MAX) return;
    e = &table.entries[table.count++];
    std::snprintf(e->key, sizeof e->key, "%s", key);
  }
  std::snprintf(e->value, sizeof e->value, "%s", value);
  e->seq = ++table.seq;
}

const control_entry* control_find(const control_table& table, const char* key) {
  for (int i = 0; i < table.count; ++i) {
    if (std::strcmp(table.entries[i].key, key) == 0) return &table.entries[i];
  }
  return nullptr;
}
