// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "input/frame_reader.h"

namespace kalvinor {

// Reads a list of frames in order while the caller works on the ones before: decoding on a
// thread of its own, up to two frames ahead, into buffers the caller takes by swapping. With one
// worker thread each frame is read when it is asked for. The reader belongs to this object
// until it is destroyed: nothing else may read from it meanwhile.
class FrameReadAhead {
 public:
  struct Delivered {
    int frame = -1;
    Status status;
    FrameResult result;
  };

  FrameReadAhead(FrameReader& reader, const ReadOptions& options, std::vector<int> frames);
  ~FrameReadAhead();
  FrameReadAhead(const FrameReadAhead&) = delete;
  FrameReadAhead& operator=(const FrameReadAhead&) = delete;

  // The next frame of the list with its samples swapped into `into` (which the reader then
  // reuses); nothing once the list is done.
  std::optional<Delivered> Next(FrameBuffers& into);

 private:
  struct Slot {
    Delivered delivered;
    Bitmap24 bitmap;
    TTIFFBitMap hiBit;
    T2dArrays real;
  };

  void ReadOne(FrameBuffers& buffers, Delivered& delivered);
  void Produce();

  FrameReader& reader_;
  const ReadOptions options_;
  const std::vector<int> frames_;
  size_t next_ = 0;  // the next frame read on the caller's thread (no reading thread)
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Slot>> filled_, free_;
  bool stop_ = false, finished_ = false;
  std::thread thread_;
};

}  // namespace kalvinor
