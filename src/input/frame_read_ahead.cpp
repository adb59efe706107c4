// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/frame_read_ahead.h"

#include <exception>
#include <string>
#include <utility>

#include "common/parallel.h"

namespace kalvinor {

namespace {

// Two frames ahead keep the reading thread busy while a frame is processed; more would only
// hold memory (a 4096 x 4096 colour frame with its 16-bit samples is 150 MB).
constexpr int kFramesAhead = 2;

}  // namespace

FrameReadAhead::FrameReadAhead(FrameReader& reader, const ReadOptions& options,
                               std::vector<int> frames)
    : reader_(reader), options_(options), frames_(std::move(frames)) {
  if (WorkerThreads() <= 1 || frames_.size() < 2) return;
  for (int k = 0; k < kFramesAhead; ++k) free_.push_back(std::make_unique<Slot>());
  thread_ = std::thread([this] { Produce(); });
}

FrameReadAhead::~FrameReadAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FrameReadAhead::ReadOne(FrameBuffers& buffers, Delivered& d) {
  // An exception on the reading thread would end the program; on either thread the loop hears
  // of it as a frame that could not be read.
  try {
    d.status = reader_.Read(d.frame, options_, buffers, d.result);
  } catch (const std::exception& e) {
    d.status = "Failed to read frame " + std::to_string(d.frame) + ": " + e.what();
  }
}

void FrameReadAhead::Produce() {
  for (const int frame : frames_) {
    std::unique_ptr<Slot> slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
      if (stop_) return;
      slot = std::move(free_.front());
      free_.pop_front();
    }
    FrameBuffers buffers{slot->bitmap, slot->hiBit, slot->real};
    slot->delivered = Delivered{frame, {}, {}};
    ReadOne(buffers, slot->delivered);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      filled_.push_back(std::move(slot));
    }
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

std::optional<FrameReadAhead::Delivered> FrameReadAhead::Next(FrameBuffers& into) {
  if (!thread_.joinable()) {
    if (next_ >= frames_.size()) return std::nullopt;
    Delivered d{frames_[next_++], {}, {}};
    ReadOne(into, d);
    return d;
  }
  std::unique_ptr<Slot> slot;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || !filled_.empty(); });
    if (filled_.empty()) return std::nullopt;
    slot = std::move(filled_.front());
    filled_.pop_front();
  }
  std::swap(into.bitmap, slot->bitmap);
  std::swap(into.hiBitFrame, slot->hiBit);
  std::swap(into.floatFrame, slot->real);
  Delivered d = slot->delivered;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(slot));
  }
  changed_.notify_all();
  return d;
}

}  // namespace kalvinor
