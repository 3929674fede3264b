// Reads one input file as the data of its entry, a piece at a time: for a
// text entry with its CR LF pairs turned into LF, with the CRC-32 and size of
// what the entry stores.
//
// A file that changes while it is read would put into the archive bytes the
// file never held together, or a size and CRC that describe other bytes.  The
// reader takes the size from the open file, reads exactly that many bytes,
// and then checks that the file ends there and that its size and
// modification time are unchanged; otherwise it throws a Failure naming the
// file, and the run ends with nothing written.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "vakpack/inputs.h"

class EntryReader {
 public:
  // Opens the file.  A text entry's file is read through once first: one
  // that holds a NUL byte is not text, and is read byte for byte.
  explicit EntryReader(const InputEntry& input);
  ~EntryReader();
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  // Appends up to `count` bytes of the entry's data to `out`: fewer only at
  // the end, where the checks above run.  Returns the number appended.
  size_t read(std::vector<uint8_t>& out, size_t count);

  bool as_text() const { return as_text_; }
  // Asked for as text, held a NUL byte: read byte for byte.
  bool text_refused() const { return text_refused_; }
  uint64_t file_size() const { return file_size_; }
  // Bytes of the file read so far, and the entry's bytes handed out.
  uint64_t raw_done() const { return raw_done_; }
  uint64_t data_size() const { return data_size_; }
  uint32_t crc() const { return ~crc_register_; }
  bool at_end() const { return finished_ && held_.empty(); }

 private:
  // Reads the next bytes of the file (before its expected end) into raw_.
  void fill();
  void finish();
  [[noreturn]] void changed(const std::string& how) const;

  const InputEntry& input_;
  int fd_ = -1;
  struct stat opened_{};
  uint64_t file_size_ = 0;
  bool as_text_ = false;
  bool text_refused_ = false;
  uint64_t raw_done_ = 0;
  uint64_t data_size_ = 0;
  uint32_t crc_register_ = 0xFFFFFFFF;
  bool finished_ = false;
  bool carried_cr_ = false;        // a text file's CR at the end of a read, waiting for its next byte
  std::vector<uint8_t> raw_;       // one read of the file
  std::vector<uint8_t> held_;      // converted bytes not yet handed out
};
