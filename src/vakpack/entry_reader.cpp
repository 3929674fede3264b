#include "vakpack/entry_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/crc32.h"
#include "vakpack/failure.h"

namespace {

constexpr size_t READ_SIZE = 1 << 16;

bool same_time(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The program's CRC-32 fold, on this reader's own register.
void fold_crc(uint32_t& reg, const uint8_t* bytes, size_t count) { reg = crc32_update(reg, bytes, count); }

}  // namespace

EntryReader::EntryReader(const InputEntry& input) : input_(input) {
  fd_ = open(input.native_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fail_with_errno("cannot read " + quoted(input.shown_path), errno);
  if (fstat(fd_, &opened_) != 0) fail_with_errno("cannot read " + quoted(input.shown_path), errno);
  if (!S_ISREG(opened_.st_mode)) throw Failure(quoted(input.shown_path) + " is no longer a file");
  file_size_ = uint64_t(opened_.st_size);
  if (file_size_ > MAX_ENTRY_SIZE)
    throw Failure(quoted(input.shown_path) + " is " + std::to_string(file_size_) + " bytes long; an entry holds at most " +
                  std::to_string(MAX_ENTRY_SIZE) + " bytes");
  raw_.reserve(READ_SIZE);
  as_text_ = input.as_text;
  if (!as_text_) return;
  // A NUL byte says the file is not text.  Found before any byte is handed
  // out, so that the entry is binary from its first piece on.
  std::vector<uint8_t> buffer(READ_SIZE);
  for (uint64_t offset = 0; offset < file_size_;) {
    ssize_t got = pread(fd_, buffer.data(), std::min<uint64_t>(READ_SIZE, file_size_ - offset), off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_with_errno("cannot read " + quoted(input.shown_path), errno);
    if (got == 0) break;  // shrunk: the reading proper reports it
    if (memchr(buffer.data(), 0, size_t(got)) != nullptr) {
      as_text_ = false;
      text_refused_ = true;
      break;
    }
    offset += uint64_t(got);
  }
}

EntryReader::~EntryReader() {
  if (fd_ >= 0) close(fd_);
}

void EntryReader::changed(const std::string& how) const {
  throw Failure(quoted(input_.shown_path) + " changed while it was read (" + how +
                "): the archive would not hold what the file holds; nothing was written");
}

void EntryReader::fill() {
  raw_.resize(std::min<uint64_t>(READ_SIZE, file_size_ - raw_done_));
  for (;;) {
    ssize_t got = ::read(fd_, raw_.data(), raw_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_with_errno("cannot read " + quoted(input_.shown_path), errno);
    if (got == 0)
      changed("it held " + std::to_string(file_size_) + " bytes when opened, and ended after " +
              std::to_string(raw_done_));
    raw_.resize(size_t(got));
    raw_done_ += uint64_t(got);
    return;
  }
}

void EntryReader::finish() {
  finished_ = true;
  uint8_t extra;
  ssize_t got;
  do got = ::read(fd_, &extra, 1);
  while (got < 0 && errno == EINTR);
  if (got < 0) fail_with_errno("cannot read " + quoted(input_.shown_path), errno);
  if (got > 0) changed("it held " + std::to_string(file_size_) + " bytes when opened, and grew");
  struct stat now;
  if (fstat(fd_, &now) != 0) fail_with_errno("cannot read " + quoted(input_.shown_path), errno);
  if (uint64_t(now.st_size) != file_size_ || !same_time(now, opened_)) changed("its size or modification time moved");
  close(fd_);
  fd_ = -1;
}

size_t EntryReader::read(std::vector<uint8_t>& out, size_t count) {
  const size_t start = out.size();
  while (held_.size() < count && raw_done_ < file_size_) {
    fill();
    if (!as_text_) {
      held_.insert(held_.end(), raw_.begin(), raw_.end());
      continue;
    }
    // CR LF becomes LF; a CR at the end of a read waits for the next byte.
    if (memchr(raw_.data(), 0, raw_.size()) != nullptr) changed("a NUL byte appeared in it");
    for (uint8_t byte : raw_) {
      if (carried_cr_ && byte != '\n') held_.push_back('\r');
      carried_cr_ = byte == '\r';
      if (!carried_cr_) held_.push_back(byte);
    }
  }
  // The end is checked as soon as the last byte is read, so that at_end()
  // tells the last piece from the others.
  if (!finished_ && raw_done_ == file_size_) {
    if (carried_cr_) held_.push_back('\r');
    carried_cr_ = false;
    finish();
  }
  size_t take = std::min(count, held_.size());
  out.insert(out.end(), held_.begin(), held_.begin() + long(take));
  held_.erase(held_.begin(), held_.begin() + long(take));
  fold_crc(crc_register_, out.data() + start, take);
  data_size_ += take;
  return take;
}
