// Threads that compress pieces of entries while the main thread reads the
// inputs and writes the archive.  Pieces are taken in the order they were
// submitted; the caller waits for each in that order, so the archive is the
// same whatever the number of threads.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/encoder.h"

struct Piece {
  // In: the dictionary (the entry's bytes just before the piece), then the
  // piece.
  std::vector<uint8_t> buffer;
  uint32_t dictionary = 0;
  // Out, once done: the piece's blocks.
  pack::BitString bits;

 private:
  friend class CompressionPool;
  bool done_ = false;
  std::exception_ptr error_;
};

class CompressionPool {
 public:
  // `threads` at least 1.
  CompressionPool(int threads, const pack::EncoderSettings& settings);
  // Stops the threads once their current piece is done; pieces not begun
  // are dropped.
  ~CompressionPool();
  CompressionPool(const CompressionPool&) = delete;
  CompressionPool& operator=(const CompressionPool&) = delete;

  void submit(std::shared_ptr<Piece> piece);
  // Waits until `piece` is compressed; rethrows what its compression threw.
  // Its buffer is released.
  void wait(Piece& piece);

 private:
  void work();

  pack::EncoderSettings settings_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable piece_done_;
  std::deque<std::shared_ptr<Piece>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
