/*
 * Worker threads share one mutex-guarded queue of pieces. submit appends a piece and wakes one
 * worker. A worker takes the front piece, compresses it outside the lock, then stores the bits or
 * the exception and the done flag under the lock. wait blocks on that flag, frees the piece's
 * input and rethrows any error.
 */
#include "vakpack/compression_pool.h"

CompressionPool::CompressionPool(int threads, const pack::EncoderSettings& settings) : settings_(settings) {
  settings_.progress = nullptr;  // called from the workers otherwise
  for (int k = 0; k < threads; k++) threads_.emplace_back(&CompressionPool::work, this);
}

CompressionPool::~CompressionPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so a worker between its predicate check and its wait cannot miss the
    // wake-up below. Clearing the queue is what drops the pieces not begun.
    stopping_ = true;
    queue_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void CompressionPool::submit(std::shared_ptr<Piece> piece) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(piece));
  }
  work_ready_.notify_one();
}

void CompressionPool::wait(Piece& piece) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    piece_done_.wait(lock, [&] { return piece.done_; });
  }
  // Swapping with an empty vector frees the capacity, which clear() would keep.
  std::vector<uint8_t>().swap(piece.buffer);
  if (piece.error_) std::rethrow_exception(piece.error_);
}

void CompressionPool::work() {
  for (;;) {
    std::shared_ptr<Piece> piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      piece = std::move(queue_.front());
      queue_.pop_front();
    }
    pack::BitString bits;
    std::exception_ptr error;
    try {
      // Runs outside the lock, so other workers can take pieces and the main thread can submit
      // meanwhile. Only this worker touches the piece until done_ is set.
      bits = pack::compress_piece(piece->buffer, piece->dictionary, settings_);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      piece->bits = std::move(bits);
      piece->error_ = error;
      piece->done_ = true;
    }
    piece_done_.notify_all();
  }
}
