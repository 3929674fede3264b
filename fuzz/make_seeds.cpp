// Writes the fuzz targets' seed corpus with the project's own archive writer
// and encoder:  make_seeds <corpus directory>  fills its headers/, decoder/
// and run/ subdirectories (created when missing).  The output is the same on
// every run, so the checked-in corpus can be remade and compared.
//
// headers/ and run/ get the same archives (those targets read an archive
// from the search window's first byte on): every method, garbled entries,
// text entries, directories, extended headers, other hosts, long texts and a
// false signature before the real one.  decoder/ gets entries in that
// target's layout (control byte, original size, password modifier, CRC, data) and
// code-length lists for its table-builder mode.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/stream_format.h"
#include "pack/archive_writer.h"
#include "pack/encoder.h"
#include "pack/huffman_lengths.h"

namespace {

// The password the fuzz targets give with -g.
const std::string PASSWORD = "Fuzz";

std::filesystem::path corpus;

void write_seed(const std::string& target, const std::string& name, const ByteVector& bytes) {
  std::filesystem::path dir = corpus / target;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).c_str());
    exit(1);
  }
}

void write_archive(const std::string& name, const ByteVector& bytes) {
  write_seed("headers", name, bytes);
  write_seed("run", name, bytes);
}

// ---- contents ----------------------------------------------------------------

ByteVector text_bytes(const std::string& text) { return ByteVector(text.begin(), text.end()); }

ByteVector text_content(size_t size) {
  static const char* const words[] = {"the ", "archive ", "holds ", "entries ", "window ", "of ",
                                      "codes ", "block ", "and ", "data ", "\n", "sliding "};
  ByteVector out;
  uint32_t state = 12345;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    const char* w = words[(state >> 16) % 12];
    for (const char* p = w; *p != '\0' && out.size() < size; p++) out.push_back(uint8_t(*p));
  }
  return out;
}

// Random bytes with a repeat of an earlier stretch at `repeats_in_64` of 64
// steps.  Binary data has many; noise as in compressed files few, so that
// nearly every literal code has the same length (which the decoder guesses
// for the literal after the next).
ByteVector binary_content(size_t size, uint32_t seed = 777, uint32_t repeats_in_64 = 12) {
  ByteVector out;
  uint32_t state = seed;
  while (out.size() < size) {
    state = state * 1664525u + 1013904223u;
    if ((state >> 26) < repeats_in_64 && out.size() > 40) {
      // Repeat an earlier stretch, so there are matches to find.
      size_t from = out.size() - 1 - (state >> 8) % 40, length = 3 + (state >> 4) % 20;
      for (size_t i = 0; i < length && out.size() < size; i++) out.push_back(out[from + i]);
    } else {
      out.push_back(uint8_t(state >> 24));
    }
  }
  return out;
}

// Longer than the window, with repeats reaching far back: the decoder
// flushes the window inside a match and copies from 26623 positions back.
ByteVector window_content() {
  ByteVector out = text_content(26000);
  ByteVector tail = binary_content(700);
  out.insert(out.end(), tail.begin(), tail.end());
  out.insert(out.end(), out.begin() + 100, out.begin() + 3500);
  out.insert(out.end(), 300, 'z');
  return out;
}

ByteVector compress(const ByteVector& content, pack::EncoderSettings settings = {}) {
  return pack::compress(content, settings);
}

// ---- entries --------------------------------------------------------------------

const uint32_t STAMP = dos_date_time(2024, 5, 17, 14, 30, 24);

ArchiveEntry stored(const std::string& name, const ByteVector& content, uint8_t type = TYPE_BINARY) {
  ArchiveEntry e = stored_entry(name, content);
  e.header.file_type = type;
  e.header.time_stamp = STAMP;
  return e;
}

ArchiveEntry compressed(const std::string& name, const ByteVector& content, int method,
                        pack::EncoderSettings settings = {}, uint8_t type = TYPE_BINARY) {
  settings.method = method;
  ArchiveEntry e;
  e.header.name = name;
  e.header.method = uint8_t(method);
  e.header.file_type = type;
  e.header.time_stamp = STAMP;
  e.data = compress(content, settings);
  e.header.original_size = uint32_t(content.size());
  e.header.file_crc = crc32_of_bytes(content);
  return e;
}

ArchiveEntry garbled(ArchiveEntry e, uint8_t modifier) {
  // Sizes and CRC describe the data before garbling.
  if (!e.header.original_size) e.header.original_size = uint32_t(e.data.size());
  if (!e.header.file_crc) e.header.file_crc = crc32_of_bytes(e.data);
  e.data = garble(e.data, modifier, PASSWORD);
  e.header.header_flags |= FLAG_GARBLED;
  e.header.password_modifier = modifier;
  return e;
}

ArchiveEntry directory(const std::string& name) {
  ArchiveEntry e = stored_entry(name, {});
  e.header.file_type = TYPE_DIRECTORY;
  e.header.file_mode = ATTR_DIRECTORY;
  e.header.time_stamp = STAMP;
  return e;
}

ByteVector archive(const HeaderFields& main, const std::vector<ArchiveEntry>& entries) {
  ArchiveWriter w;
  w.add_main_header(main);
  for (const ArchiveEntry& e : entries) w.add_entry(e);
  w.add_end_of_archive();
  return w.bytes();
}

HeaderFields main_header(const std::string& comment = "") {
  return main_header_fields("SEEDS.VAK", comment, STAMP);
}

void archives() {
  ByteVector text = text_content(1500), binary = binary_content(1200);

  write_archive("empty.vak", archive(main_header(), {}));

  // Stored entries of each type, a directory and a file inside it; a comment
  // with control bytes and an escape sequence.
  write_archive("stored.vak",
                archive(main_header("Seed archive\r\n\x1b[1mbold\x1b[0m\x01\x02\n"),
                        {stored("BINARY.DAT", binary_content(300)),
                         stored("NOTES.TXT", text_content(400), TYPE_TEXT), directory("DOCS"),
                         stored("DOCS\\README.TXT", text_content(200), TYPE_TEXT),
                         stored("EMPTY.DAT", {})}));

  for (int method = 1; method <= 3; method++)
    write_archive("method" + std::to_string(method) + ".vak",
                  archive(main_header(), {compressed("TEXT.TXT", text, method, {}, TYPE_TEXT),
                                          compressed("BINARY.BIN", binary, method),
                                          compressed("EMPTY.BIN", {}, method)}));

  write_archive("window.vak", archive(main_header(), {compressed("BIG.DAT", window_content(), 1)}));

  // Garbled with the targets' password: stored and compressed.
  write_archive("garbled.vak",
                archive(main_header(), {garbled(stored("SECRET.TXT", text_content(300), TYPE_TEXT), 0x5A),
                                        garbled(compressed("SECRET.BIN", binary, 1), 0xC3),
                                        stored("PLAIN.TXT", text_content(100), TYPE_TEXT)}));

  // Extended headers on the main header and on entries.
  {
    HeaderFields main = main_header("extended");
    main.extended.push_back({text_bytes("main extension"), {}, {}});
    ArchiveEntry a = stored("EXT.DAT", binary_content(64));
    a.header.extended.push_back({text_bytes("first"), {}, {}});
    a.header.extended.push_back({ByteVector(300, 0xEA), {}, {}});
    ArchiveEntry b = compressed("EXT.TXT", text_content(500), 2, {}, TYPE_TEXT);
    b.header.extended.push_back({ByteVector{0x60, 0xEA, 0, 0}, {}, {}});
    write_archive("extended.vak", archive(main, {a, b}));
  }

  // Permission bits: right, with a damaged CRC, among other headers, and on
  // a read-only entry and a directory.
  {
    ArchiveEntry run = stored("BIN\\RUN.SH", text_bytes("#!/bin/sh\nexit 0\n"));
    run.header.extended.push_back(unix_mode_extended_header(0755));
    ArchiveEntry damaged = stored("BIN\\DAMAGED", binary_content(40));
    damaged.header.extended.push_back(unix_mode_extended_header(0700));
    damaged.header.extended.back().crc = 0;
    ArchiveEntry several = compressed("BIN\\SEVERAL", text_content(300), 1);
    several.header.extended.push_back({text_bytes("UM"), {}, {}});
    several.header.extended.push_back(unix_mode_extended_header(0750));
    ArchiveEntry read_only = stored("BIN\\FIXED", text_bytes("fixed\n"));
    read_only.header.file_mode = ATTR_ARCHIVE | ATTR_READ_ONLY;
    read_only.header.extended.push_back(unix_mode_extended_header(0777));
    ArchiveEntry folder = stored("BIN", {});
    folder.header.file_type = TYPE_DIRECTORY;
    folder.header.extended.push_back(unix_mode_extended_header(0700));
    write_archive("modes.vak", archive(main_header(), {folder, run, damaged, several, read_only}));
  }

  // Another host: slash paths, names and texts with high bits (masked).
  {
    HeaderFields main = main_header("from \xC3\xA9lsewhere");
    main.host_os = HOST_UNIX;
    main.header_flags = FLAG_SLASH_PATHS;
    ArchiveEntry a = stored("dir/sub/caf\xE9.txt", text_bytes("high \xE9\xFF bits\nline\n"), TYPE_TEXT);
    a.header.host_os = HOST_UNIX;
    a.header.header_flags = FLAG_SLASH_PATHS;
    a.header.file_mode = 0644;
    ArchiveEntry b = compressed("dir/prog", binary, 3);
    b.header.host_os = HOST_UNIX;
    b.header.header_flags = FLAG_SLASH_PATHS;
    b.header.file_mode = 0755;
    ArchiveEntry c = stored("HOST9.DAT", binary_content(50));
    c.header.host_os = 9;
    c.header.file_mode = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
    write_archive("other-hosts.vak", archive(main, {a, b, c}));
  }

  // The search: a false signature (bad CRC, then a size over the limit)
  // before the real main header.
  {
    ArchiveWriter w;
    w.add_raw(text_bytes("junk before the archive "));
    HeaderFields fake = main_header();
    fake.header_crc = 0x12345678;
    w.add_main_header(fake);
    w.add_raw(ByteVector{0x60, 0xEA, 0xFF, 0xFF, 0x60});
    w.add_main_header(main_header("found"));
    w.add_entry(stored("A.TXT", text_bytes("found me\n"), TYPE_TEXT));
    w.add_end_of_archive();
    write_archive("search.vak", w.bytes());
  }

  // Long texts near the buffers' limits, and odd header fields.
  {
    HeaderFields main = main_header(std::string(2000, 'c'));
    ArchiveEntry a = stored(std::string(220, 'D') + "\\" + std::string(250, 'f') + ".TXT", text_bytes("long\n"));
    ArchiveEntry b = stored("SHORTFIX.DAT", binary_content(20));
    b.header.extra_fixed = {};
    b.header.first_header_size = 20;  // the name overlaps the numeric fields
    ArchiveEntry c = stored("POS.DAT", binary_content(20));
    c.header.entry_position = 600;
    c.header.terminate_comment = false;
    c.header.comment = "no NUL";
    ArchiveEntry d = stored("SECURED.DAT", binary_content(10));
    main.header_flags = FLAG_SECURED;
    write_archive("limits.vak", archive(main, {a, b, c, d}));
  }

  // Names the extraction refuses.
  write_archive("unsafe.vak",
                archive(main_header(), {stored("..\\UP.TXT", text_bytes("x")), stored("\\ROOT.TXT", text_bytes("x")),
                                        stored("C:DRIVE.TXT", text_bytes("x")),
                                        stored("SUB\\..\\..\\UP2.TXT", text_bytes("x"))}));

  // The encoder's test shapes: many small blocks, single-symbol codes,
  // codes long enough to need the trees, literals only.
  {
    pack::EncoderSettings small_blocks;
    small_blocks.block_symbols = 97;
    pack::EncoderSettings single;
    single.single_symbol_blocks = true;
    pack::EncoderSettings skew;
    skew.skew_codes = true;
    pack::EncoderSettings literals;
    literals.literals_only = true;
    ByteVector runs;
    for (int i = 0; i < 40; i++) runs.insert(runs.end(), size_t(5 + i % 7), uint8_t('a' + i % 3));
    write_archive("blocks.vak", archive(main_header(), {compressed("SMALL.BIN", binary, 1, small_blocks),
                                                        compressed("SINGLE.BIN", runs, 1, single),
                                                        compressed("SKEW.BIN", binary, 1, skew),
                                                        compressed("LITERAL.TXT", text_content(300), 2, literals)}));
  }
}

// ---- decoder target --------------------------------------------------------------

enum : uint8_t {
  ENTRY = 3,
  GARBLED = 0x04,
  STORED = 0x08,
  CUT = 0x10,
  TEXT = 0x20,
};

void decoder_entry(const std::string& name, uint8_t control, const ByteVector& content, const ByteVector& data,
                   uint8_t modifier = 0) {
  uint32_t crc = crc32_of_bytes(content);
  ByteVector seed = {uint8_t(ENTRY | control), uint8_t(content.size()), uint8_t(content.size() >> 8),
                     uint8_t(content.size() >> 16), modifier, uint8_t(crc), uint8_t(crc >> 8),
                     uint8_t(crc >> 16), uint8_t(crc >> 24)};
  ByteVector body = (control & GARBLED) ? garble(data, modifier, PASSWORD) : data;
  seed.insert(seed.end(), body.begin(), body.end());
  write_seed("decoder", name, seed);
}

void decoder_table(const std::string& name, int kind, const uint8_t* lengths, int count) {
  ByteVector seed = {uint8_t(kind)};
  seed.insert(seed.end(), lengths, lengths + count);
  write_seed("decoder", name, seed);
}

void decoder_seeds() {
  ByteVector text = text_content(1500), binary = binary_content(1200), window = window_content();
  decoder_entry("text-m1", TEXT, text, compress(text));
  decoder_entry("binary-m2", 0x40, binary, compress(binary, {.method = 2}));
  decoder_entry("binary-m3", 0x80, binary, compress(binary, {.method = 3}));
  decoder_entry("window-m1", 0, window, compress(window));
  decoder_entry("garbled-m1", GARBLED, binary, compress(binary), 0xA5);
  decoder_entry("stored", STORED, text, text);
  decoder_entry("stored-garbled", STORED | GARBLED, text, text, 0x11);
  ByteVector packed = compress(text);
  decoder_entry("cut-m1", CUT, text, ByteVector(packed.begin(), packed.begin() + 200));
  decoder_entry("empty-m1", 0, {}, compress({}));
  pack::EncoderSettings small_blocks;
  small_blocks.block_symbols = 50;
  decoder_entry("blocks-m1", 0, binary, compress(binary, small_blocks));
  pack::EncoderSettings single;
  single.single_symbol_blocks = true;
  ByteVector runs(600, 'q');
  runs.insert(runs.end(), 300, 'r');
  decoder_entry("single-m1", 0, runs, compress(runs, single));
  pack::EncoderSettings skew;
  skew.skew_codes = true;
  decoder_entry("skew-m1", 0, binary, compress(binary, skew));
  ByteVector noise = binary_content(6000, 4242, 1);
  decoder_entry("noise-m1", 0, noise, compress(noise));

  // Complete codes from steeply falling frequencies (long codes, trees) and
  // from flat ones.
  const int counts[] = {PRETREE_SYMBOLS, POSITION_SYMBOLS, CHAR_SYMBOLS};
  for (int kind = 0; kind < 3; kind++) {
    uint64_t steep[CHAR_SYMBOLS], flat[CHAR_SYMBOLS];
    for (int s = 0; s < counts[kind]; s++) {
      steep[s] = uint64_t(1) << (40 - (s * 40) / counts[kind]);
      flat[s] = 10 + s % 3;
    }
    uint8_t lengths[CHAR_SYMBOLS];
    pack::limited_code_lengths(steep, counts[kind], MAX_CODE_LENGTH, lengths);
    decoder_table("table" + std::to_string(kind) + "-steep", kind, lengths, counts[kind]);
    pack::limited_code_lengths(flat, counts[kind], MAX_CODE_LENGTH, lengths);
    decoder_table("table" + std::to_string(kind) + "-flat", kind, lengths, counts[kind]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_seeds <corpus directory>\n");
    return 2;
  }
  corpus = argv[1];
  archives();
  decoder_seeds();
  return 0;
}
