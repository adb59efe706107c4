// SPDX-License-Identifier: GPL-3.0-or-later
// The contract between Kalvinor and a frame-quality plug-in. Plug-in authors compile against
// this header alone (C or C++), build a shared library named "quality.so" and place it in
// $XDG_DATA_HOME/kalvinor/plugins/ (default ~/.local/share/kalvinor/plugins/). Kalvinor loads
// it from that folder only, once per align run, when the "DLL" quality method is chosen.
//
// Example:  cc -shared -fPIC -O2 -o quality.so my_estimator.c
#ifndef KALVINOR_QUALITY_PLUGIN_ABI_H
#define KALVINOR_QUALITY_PLUGIN_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

#define KALVINOR_QUALITY_PLUGIN_FILE "quality.so"
#define KALVINOR_QUALITY_PLUGIN_SYMBOL "Estimator"

#if defined(__GNUC__)
#define KALVINOR_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define KALVINOR_PLUGIN_EXPORT
#endif

// Grades one registered window: the square of the alignment-box size (32..512 pixels) centred
// on the feature in this frame. `pixels` holds `height` rows of `width` pixels, three bytes per
// pixel in blue, green, red order, top row first; row y starts at pixels + y * stride. Parts
// of the window outside the frame are black. The pixels are valid only during the call.
//
// Returns the frame's grade: larger means better; the scale is the plug-in's own. A NaN is
// taken as 0. Called on one thread, once per frame.
typedef double (*KalvinorQualityEstimator)(const unsigned char* pixels, int width, int height,
                                           int stride);

KALVINOR_PLUGIN_EXPORT double Estimator(const unsigned char* pixels, int width, int height,
                                        int stride);

#ifdef __cplusplus
}
#endif

#endif  // KALVINOR_QUALITY_PLUGIN_ABI_H
