// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrate/calibration_files.h"
#include "fuzz_file.h"

// A ".fitk" master dark and flat (the other master types are the still decoders').
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = kalvinor::fuzz::InputFile(data, size, "master.fitk");
  kalvinor::ColourPlanes planes;
  for (auto role : {kalvinor::CalibrationRole::Dark, kalvinor::CalibrationRole::Flat})
    (void)kalvinor::LoadCalibrationFile(path, kalvinor::CalibrationFileType::Fitk, role, planes);
  return 0;
}
