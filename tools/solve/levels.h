// tools/solve/levels.h - the level files as the level tools and tests see
// them: levels/NN-name.txt, read, parsed and numbered; the table of all
// levels (docs/levels-table.md) built from their headers.
#pragma once

#include <string>
#include <vector>

#include "physics/level_measures.h"
#include "world/level_text.h"

struct level_file {
  std::string path;
  std::string text;
  int number = 0;  // NN of the file name
  lf_level level;
};

// The level files of a folder (names NN-*.txt), sorted by name.
std::vector<std::string> lv_files(const std::string& dir);
// Reads and parses one file. False with "PATH:message" in error.
bool lv_read(const std::string& path, level_file& out, std::string& error);
// Every level of path's folder whose number is below `number`.
bool lv_read_earlier(const std::string& path, int number, std::vector<lm_earlier>& out,
                     std::string& error);
bool lv_write_text(const std::string& path, const std::string& text);

// The header's "Idea:" paragraph (without "Idea:"), joined into one line.
std::string lv_idea(const std::string& text);

// The header's "Family:" line (the level's mechanism), or "".
std::string lv_family(const std::string& text);

// docs/levels-table.md for these files (those not named NN-*.txt are
// skipped), from their titles, themes, ideas and stats blocks. False with a message when a file is unreadable or lacks its
// stats block.
bool lv_table(const std::vector<std::string>& paths, std::string& out, std::string& error);
