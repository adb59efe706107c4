// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/session.h"
#include "common/status.h"
#include "enhance/render_chain.h"
#include "enhance/render_tools.h"
#include "enhance/wavelet_controls.h"
#include "enhance/wavelet_kernels.h"
#include "enhance/wavelet_layers.h"

namespace kalvinor {

class UiPort;

// One tile origin of "Do all".
struct TileOrigin {
  int x = 0, y = 0;
};
// The overlapping tiles that cover a width × height image with regions of w × h, overlap b.
// A step w − 2b (or h − 2b) of 0 or less gives no tiles.
std::vector<TileOrigin> PlanTiles(int width, int height, int w, int h, int overlap);

// The Wavelets page's processing: six à trous layers of the processing area of the stack,
// their weighted recombination and the mapping into ProcessImage and HiBitImage.
//
// Planes of the session it uses: StackSum (input), StatMean / StatMax / StatM2 (the wavelet input
// planes of channels 0..2, advanced to the residual by the decomposition), WorkPlane (scratch),
// WaveletPlanes[0] (results) and WaveletPlanes[1..6] (layers), ProcessImage, HiBitImage.
// A failed operation reports its reason and changes nothing.
class WaveletStage {
 public:
  WaveletStage();  // both kernels built, Gaussian first, so the default filter is current

  // The stack engine reports each new stack; the layers become stale.
  void NewStack(const StackedImage& stack);
  const StackedImage& Stack() const { return stack_; }

  // Filter window. Both select their filter method in controls and make the layers stale.
  Status SetwaveletbuttonClick(WaveletControls& controls);
  void REsetwaveletbuttonClick(WaveletControls& controls);
  void GaussianClick(WaveletControls& controls);
  void SetFilterlayersClick(WaveletControls& controls);
  // After a scheme was loaded: the kernel of the loaded method from the loaded grid or widths.
  Status RebuildLoadedKernel(WaveletControls& controls);

  // Rebuilds the layers when stale (or when the area moved since), then renders.
  Status ProcessButtonClick(Session& session, const WaveletControls& controls,
                            UiPort* ui = nullptr);
  // The render: recombination with the current weights and the mapping chain.
  Status Layer1sliderChanged(Session& session, const WaveletControls& controls);
  // A layer slider moved: the whole-image flag follows the area; renders with auto-processing.
  Status Layer1sliderChange(Session& session, const WaveletControls& controls,
                            UiPort* ui = nullptr);
  // The area was moved (mouse up on the preview): layers of the new area, then render.
  Status ProcessRegion(Session& session, const WaveletControls& controls, UiPort* ui = nullptr);
  // The whole image by overlapping tiles; stops starting tiles once the port reports cancel.
  Status DoAllClick(Session& session, const WaveletControls& controls, UiPort& ui);
  // Paints layer n (1..6) of channel 1 over the area of the preview: red what the layer
  // removes, green what it adds.
  Status PaintLayerMap(Session& session, int layer) const;

  // Area origin for a click at (x, y) with an area of w × h.
  static TileOrigin AreaOriginForClick(int x, int y, int w, int h);

  bool LayersStale = true;
  bool WholeImageProcessed = false;
  WaveletKernel Kernel;
  GaussianKernels Gaussian;
  RenderTools Tools;
  RenderHistograms Histograms;

 private:
  Status CheckPlanes(const Session& session, const WaveletControls& controls) const;
  PlaneRect AreaRect(const Session& session) const;
  void CopyStackView(Session& session) const;
  void Prepare(Session& session, const WaveletControls& controls, const PlaneRect& rect) const;
  void ComputeLayers(Session& session, const WaveletControls& controls, UiPort* ui,
                     const std::string& status);
  int LayerReach(const WaveletControls& controls) const;

  StackedImage stack_;
  bool haveLayers_ = false;
  ProcessingArea layerArea_;
};

}  // namespace kalvinor
