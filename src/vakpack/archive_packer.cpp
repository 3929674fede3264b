/*
 * Packs the input entries into the archive as a two-stage pipeline, driven by Packer::run on one
 * thread. read_next turns each input into slots, one per piece, and hands compressed pieces to the
 * pool as it goes. write_front takes the oldest slot, waits for its compression, joins and garbles
 * its bits and appends them to the output. An entry's first slot writes a placeholder header, and
 * its last slot patches that header with the real method, sizes and CRC. When compression does not
 * shrink the data, the last slot falls back to a second, stored read. The two sides share only the
 * slot queue and the EntryWork each slot points to.
 */
#include "vakpack/archive_packer.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "pack/bit_joiner.h"
#include "vakpack/compression_pool.h"
#include "vakpack/entry_header.h"
#include "vakpack/entry_reader.h"
#include "vakpack/failure.h"

namespace {

// The XOR garbling of an entry's data bytes, continued from piece to piece:
// the password cursor runs over the whole entry.
class Garbler {
 public:
  Garbler(const std::string& password, uint8_t modifier) : password_(password), modifier_(modifier) {}
  // Each byte is XORed with the modifier plus the password byte under the cursor, wrapping at 256.
  // For example, with password "ab" and modifier 1 the keys run 0x62, 0x63, 0x62 and so on. An
  // empty password leaves the bytes unchanged.
  void apply(uint8_t* bytes, size_t count) {
    if (password_.empty()) return;
    for (size_t k = 0; k < count; k++) {
      bytes[k] = uint8_t(bytes[k] ^ uint8_t(modifier_ + uint8_t(password_[cursor_])));
      if (++cursor_ == password_.size()) cursor_ = 0;
    }
  }

 private:
  // Held by reference, so the password must outlive the garbler; here it is the settings' string.
  const std::string& password_;
  uint8_t modifier_;
  size_t cursor_ = 0;
};

// One entry on its way through: what the reader found, then where the
// writer put it.
struct EntryWork {
  const InputEntry* input = nullptr;
  bool compressed = false;  // pieces go through the pool
  // Known once the last piece is read.
  uint32_t crc = 0;
  uint64_t data_size = 0;
  bool as_text = false;
  // Set from the reader; finish_entry prints a warning for it.
  bool text_refused = false;
  // The writer's.
  uint64_t header_offset = 0;
  uint64_t data_offset = 0;
  // The placeholder's bytes, kept so the final header can be checked to have the same length.
  ByteVector header;
};

// A piece of an entry in the order of the archive.  A folder or an empty
// file is one slot without data.
struct Slot {
  std::shared_ptr<EntryWork> entry;
  // The first slot writes the header and the last slot finishes the entry; an entry with a single
  // piece has both flags set.
  bool first = false;
  bool last = false;
  uint64_t file_bytes = 0;               // of the input file, for the progress
  std::shared_ptr<Piece> piece;          // compressed entries
  std::vector<uint8_t> stored;           // stored entries: the bytes
};

class Packer {
 public:
  Packer(OutputFile& output, const std::vector<InputEntry>& inputs, const PackSettings& settings, Progress& progress)
      : output_(output), inputs_(inputs), settings_(settings), progress_(progress) {
    pack::EncoderSettings encoder;
    encoder.method = settings.method == 0 ? 1 : settings.method;
    encoder.best = settings.best;
    // With method 0 no pool exists, and compressed is never set, so every file goes through
    // slot.stored.
    if (settings.method != 0) pool_ = std::make_unique<CompressionPool>(settings.jobs, encoder);
  }

  void run() {
    // Enough pieces ahead that every thread has one while the oldest is
    // waited for, and not many more: memory.
    const size_t ahead = size_t(settings_.jobs) + 2;
    // With 4 jobs, up to 6 slots are held. The queue is refilled before each write, and the loop
    // ends only once reading is exhausted and every slot has been written.
    for (;;) {
      while (slots_.size() < ahead && read_next()) {
      }
      if (slots_.empty()) break;
      write_front();
    }
  }

 private:
  bool read_next();
  void write_front();
  void begin_entry(EntryWork& entry);
  void finish_entry(EntryWork& entry);
  void store_instead(EntryWork& entry);
  void write_data(const uint8_t* bytes, size_t count);

  OutputFile& output_;
  const std::vector<InputEntry>& inputs_;
  const PackSettings& settings_;
  Progress& progress_;
  std::unique_ptr<CompressionPool> pool_;
  std::deque<Slot> slots_;

  // The reading side.
  size_t next_input_ = 0;
  std::shared_ptr<EntryWork> reading_;
  std::unique_ptr<EntryReader> reader_;
  std::vector<uint8_t> dictionary_;  // the entry's last MAX_DICTIONARY bytes read
  bool first_piece_ = false;

  // The writing side.
  uint64_t done_ = 0;
  std::unique_ptr<Garbler> garbler_;
  pack::BitJoiner joiner_;
  std::vector<uint8_t> scratch_;
};

bool Packer::read_next() {
  if (!reading_) {
    // The only false return: no entry is in progress and every input has been taken.
    if (next_input_ == inputs_.size()) return false;
    const InputEntry& input = inputs_[next_input_++];
    auto entry = std::make_shared<EntryWork>();
    entry->input = &input;
    if (input.is_directory) {
      Slot slot;
      slot.entry = entry;
      slot.first = slot.last = true;
      slots_.push_back(std::move(slot));
      return true;
    }
    // reading_ stays set until the last piece, so the calls that follow keep cutting the same
    // file.
    reader_ = std::make_unique<EntryReader>(input);
    entry->compressed = settings_.method != 0;
    reading_ = entry;
    dictionary_.clear();
    first_piece_ = true;
  }
  Slot slot;
  slot.entry = reading_;
  slot.first = first_piece_;
  first_piece_ = false;
  const uint64_t raw_before = reader_->raw_done();
  if (reading_->compressed) {
    slot.piece = std::make_shared<Piece>();
    std::vector<uint8_t>& buffer = slot.piece->buffer;
    buffer.reserve(dictionary_.size() + pack::PIECE_SIZE);
    // The buffer starts with the dictionary bytes, and piece->dictionary marks where the piece's
    // own data begins. The next dictionary is the tail of the whole buffer, so a short piece still
    // passes older bytes on.
    buffer = dictionary_;
    slot.piece->dictionary = uint32_t(dictionary_.size());
    reader_->read(buffer, pack::PIECE_SIZE);
    size_t keep = std::min<size_t>(buffer.size(), pack::MAX_DICTIONARY);
    dictionary_.assign(buffer.end() - long(keep), buffer.end());
  } else {
    reader_->read(slot.stored, pack::PIECE_SIZE);
  }
  // Progress counts the input-file bytes consumed, which the reader tracks apart from the data
  // size.
  slot.file_bytes = reader_->raw_done() - raw_before;
  slot.last = reader_->at_end();
  // The results are copied into EntryWork before the reader is dropped; the writer uses them only
  // on reaching this last slot.
  if (slot.last) {
    reading_->crc = reader_->crc();
    reading_->data_size = reader_->data_size();
    reading_->as_text = reader_->as_text();
    reading_->text_refused = reader_->text_refused();
    reader_.reset();
    reading_.reset();
  }
  // Submitted only after the slot is complete; a piece exists only when pool_ does.
  if (slot.piece) pool_->submit(slot.piece);
  slots_.push_back(std::move(slot));
  return true;
}

void Packer::begin_entry(EntryWork& entry) {
  // A header with zero sizes and CRC holds the place; the real one has the
  // same length.
  entry.header = header_bytes(entry_fields(*entry.input));
  // Recorded so finish_entry can patch the header and measure the data after it.
  entry.header_offset = output_.size();
  output_.write(entry.header.data(), entry.header.size());
  entry.data_offset = output_.size();
  const std::string& password = settings_.password;
  // A fresh garbler and joiner for each entry, so neither the cursor nor leftover bits carry over
  // from the previous entry.
  garbler_ = std::make_unique<Garbler>(password, modifier_for(entry.input->stored_name));
  joiner_ = pack::BitJoiner();
}

void Packer::write_data(const uint8_t* bytes, size_t count) {
  // Copied because the input is const and garbling works in place.
  scratch_.assign(bytes, bytes + count);
  garbler_->apply(scratch_.data(), scratch_.size());
  output_.write(scratch_.data(), scratch_.size());
}

void Packer::write_front() {
  Slot slot = std::move(slots_.front());
  slots_.pop_front();
  EntryWork& entry = *slot.entry;
  if (slot.first) begin_entry(entry);
  if (slot.piece) {
    // Blocks until this piece is compressed; pieces are written strictly in queue order, whatever
    // order they finish in.
    pool_->wait(*slot.piece);
    std::vector<uint8_t> joined;
    // The joiner may hold back trailing bits until the next piece or until finish.
    joiner_.append(slot.piece->bits, joined);
    slot.piece.reset();
    write_data(joined.data(), joined.size());
  } else if (!slot.stored.empty()) {
    write_data(slot.stored.data(), slot.stored.size());
  }
  done_ += slot.file_bytes;
  progress_.update(done_, entry.input->stored_name);
  if (slot.last) finish_entry(entry);
}

void Packer::store_instead(EntryWork& entry) {
  // Discards the compressed bytes. A new garbler restarts the cursor at 0, as for a fresh entry.
  output_.truncate(entry.data_offset);
  garbler_ = std::make_unique<Garbler>(settings_.password, modifier_for(entry.input->stored_name));
  EntryReader again(*entry.input);
  std::vector<uint8_t> bytes;
  while (!again.at_end()) {
    bytes.clear();
    again.read(bytes, pack::PIECE_SIZE);
    write_data(bytes.data(), bytes.size());
  }
  // Checked after writing; any difference in text mode, size or CRC throws.
  if (again.as_text() != entry.as_text || again.data_size() != entry.data_size || again.crc() != entry.crc)
    throw Failure(quoted(entry.input->shown_path) +
                  " changed while it was read (it was read twice, and differed): nothing was written");
}

void Packer::finish_entry(EntryWork& entry) {
  HeaderFields fields = entry_fields(*entry.input);
  const InputEntry& input = *entry.input;
  uint8_t method = 0;
  // Folders keep the placeholder's fields and are never marked garbled.
  if (!input.is_directory) {
    if (entry.compressed) {
      std::vector<uint8_t> tail;
      joiner_.finish(tail);
      write_data(tail.data(), tail.size());
      // Empty data counts as stored even when it went through compression.
      method = entry.data_size == 0 ? 0 : uint8_t(settings_.method);
      // Data that does not shrink is stored instead.
      if (method != 0 && output_.size() - entry.data_offset >= entry.data_size) {
        // For example, 1000 bytes that compress to 1000 or more are stored.
        store_instead(entry);
        method = 0;
      }
    }
    fields.method = method;
    fields.file_type = entry.as_text ? TYPE_TEXT : TYPE_BINARY;
    fields.original_size = uint32_t(entry.data_size);
    fields.file_crc = entry.crc;
    fields.compressed_size = uint32_t(output_.size() - entry.data_offset);
    if (!settings_.password.empty()) {
      fields.header_flags |= FLAG_GARBLED;
      fields.password_modifier = modifier_for(input.stored_name);
    }
  }
  ByteVector header = header_bytes(fields);
  // The new header overwrites the placeholder in place, so its length must match.
  if (header.size() != entry.header.size()) throw Failure("internal error: an entry header changed its length");
  output_.patch(entry.header_offset, header.data(), header.size());

  if (entry.text_refused) {
    // The progress display is finished before each message is printed.
    progress_.finish();
    fprintf(stderr, "vakpack: warning: %s holds a NUL byte, so it is not text: stored byte for byte\n",
            quoted(input.shown_path).c_str());
  }
  if (settings_.listing != nullptr) {
    progress_.finish();
    const char* type = input.is_directory ? "folder" : entry.as_text ? "text" : "binary";
    fprintf(settings_.listing, "%-6s %d %10llu %10llu  %s\n", type, method, (unsigned long long)entry.data_size,
            (unsigned long long)(output_.size() - entry.data_offset), input.stored_name.c_str());
    // Flushed and checked for each entry, so a failed write is reported with its errno at once.
    if (fflush(settings_.listing) != 0 || ferror(settings_.listing))
      fail_with_errno(settings_.listing == stdout ? "cannot write standard output" : "cannot write standard error",
                      errno);
  }
}

}  // namespace

void pack_entries(OutputFile& output, const std::vector<InputEntry>& inputs, const PackSettings& settings,
                  Progress& progress) {
  Packer(output, inputs, settings, progress).run();
}
