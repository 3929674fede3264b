// Packs the inputs into the archive's entries, streaming: each file is read,
// compressed and written a piece at a time, so memory stays the same however
// large the files are.
//
// The main thread reads the inputs in order and cuts each file's data into
// pieces of pack::PIECE_SIZE bytes; a pool of threads compresses the pieces, each
// with the 26624 bytes before it as its dictionary; the main thread writes
// the pieces in order, joined at the bit level into the entry's one bit
// string, and then patches the entry's header (written first with zero
// sizes) with the sizes and CRC.  Several small files, or the pieces of one
// large file, are compressed at once.  Pieces are cut at the same places
// whatever the number of threads, so the archive is the same byte for byte.
//
// An entry whose compressed data would not be smaller than its bytes is
// stored instead: its data is read once more and written as it is, and it
// must be what was read the first time (same size and CRC).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vakpack/inputs.h"
#include "vakpack/output_file.h"
#include "vakpack/progress.h"

struct PackSettings {
  int method = 1;        // 0 stored, 1 to 3 compressed
  bool best = false;     // method 1 at its hardest
  std::string password;  // empty: not garbled
  int jobs = 1;          // compressing threads
  FILE* listing = nullptr;  // -v: a line per entry there
};

// Writes the entries of `inputs` at the end of `output`.
void pack_entries(OutputFile& output, const std::vector<InputEntry>& inputs, const PackSettings& settings,
                  Progress& progress);
