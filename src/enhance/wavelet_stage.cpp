// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/wavelet_stage.h"

#include <algorithm>
#include <cmath>

#include "common/ui_port.h"

namespace kalvinor {

// Tiles step by w − 2 × overlap. For width 1000, w 300 and overlap 20, the step is 260 and nx is
// 3, giving origins 0, 260, 520 and 780; the last tile is cut to the image later. An image no
// wider than w gives one column, and a step of 0 or less gives no tiles.
std::vector<TileOrigin> PlanTiles(int width, int height, int w, int h, int overlap) {
  const int px = w - 2 * overlap;
  const int py = h - 2 * overlap;
  std::vector<TileOrigin> tiles;
  if (px <= 0 || py <= 0) return tiles;
  const int nx = width <= w ? 0 : width / px;
  const int ny = height <= h ? 0 : height / py;
  for (int ty = 0; ty <= ny; ++ty)
    for (int tx = 0; tx <= nx; ++tx) tiles.push_back({px * tx, py * ty});
  return tiles;
}

TileOrigin WaveletStage::AreaOriginForClick(int x, int y, int w, int h) {
  // Only the left and top are clamped; an area running past the right or bottom is cut later by
  // RegionRect.
  return {std::max(x - w / 2, 0), std::max(y - h / 2, 0)};
}

// Both kernels are built, so either method works before any click. The result of
// BuildWaveletKernel is not checked here; the default grid has positive cells.
WaveletStage::WaveletStage() {
  const WaveletControls defaults;
  Gaussian = BuildGaussianKernels(defaults.Gausslayer);
  BuildWaveletKernel(defaults.Filter, Kernel);
}

// Resetting haveLayers_ forces the next processing call to compute layers for the new stack.
void WaveletStage::NewStack(const StackedImage& stack) {
  stack_ = stack;
  LayersStale = true;
  haveLayers_ = false;
  WholeImageProcessed = false;
}

Status WaveletStage::SetwaveletbuttonClick(WaveletControls& controls) {
  // A refused grid returns before Convolvemethod or LayersStale change, and BuildWaveletKernel has
  // left Kernel as it was.
  if (Status status = BuildWaveletKernel(controls.Filter, Kernel); !status.ok()) return status;
  controls.Convolvemethod = 0;
  LayersStale = true;
  return {};
}

void WaveletStage::REsetwaveletbuttonClick(WaveletControls& controls) {
  controls.Filter = FilterGrid::Default();
  BuildWaveletKernel(controls.Filter, Kernel);
  LayersStale = true;
}

void WaveletStage::GaussianClick(WaveletControls& controls) {
  controls.Convolvemethod = 1;
  Gaussian = BuildGaussianKernels(controls.Gausslayer);
  LayersStale = true;
}

void WaveletStage::SetFilterlayersClick(WaveletControls& controls) {
  // DeriveGaussWidths may write 0.05 back into Gauss before the kernels are rebuilt.
  controls.Gausslayer = DeriveGaussWidths(controls.Gauss, controls.Gaussstart, controls.Gaussstep);
  GaussianClick(controls);
}

Status WaveletStage::RebuildLoadedKernel(WaveletControls& controls) {
  // A loaded scheme rebuilds the kernel its method names. Only the 5 × 5 path can refuse.
  if (controls.Convolvemethod == 1) {
    GaussianClick(controls);
    return {};
  }
  return SetwaveletbuttonClick(controls);
}

Status WaveletStage::CheckPlanes(const Session& s, const WaveletControls& controls) const {
  const int width = stack_.Width, height = stack_.Height;
  if (width < 1 || height < 1) return "There is no stacked image to process.";
  auto fits = [&](const T2dArrays& plane) {
    return plane.Columns() >= width && plane.Rows() >= height;
  };
  // Every plane the later passes index must cover the whole stack, because the input is prepared
  // over the full image.
  bool planesFit =
      width <= kMaxFrameSize && height <= kMaxFrameSize && width <= s.Geometry.AllocWidth &&
      height <= s.Geometry.AllocHeight && s.Wavelets.HiBitImage.Width() >= width &&
      s.Wavelets.HiBitImage.Height() >= height && fits(s.Wavelets.Input[0]) &&
      fits(s.Wavelets.Input[1]) && fits(s.Wavelets.Input[2]) && fits(s.Wavelets.WorkPlane);
  for (const T2dArrays& plane : s.Stack.StackSum) planesFit = planesFit && fits(plane);
  if (controls.Lumichannel && stack_.HasFloatLuminance)
    planesFit = planesFit && fits(s.Stack.FloatSum);
  if (!planesFit) return "The stacked image does not fit the image planes.";
  // Layer and result planes are area-relative, so the area must fit within the smaller side of
  // WaveletPlanes[0][0], and that plane is taken as the size for all of them.
  const int side =
      std::min(s.Wavelets.WaveletPlanes[0][0].Columns(), s.Wavelets.WaveletPlanes[0][0].Rows());
  if (s.Geometry.AreaLeft < 0 || s.Geometry.AreaTop < 0 || s.Geometry.AreaWidth < 1 ||
      s.Geometry.AreaHeight < 1 || s.Geometry.AreaWidth > side || s.Geometry.AreaHeight > side)
    return "The processing area does not fit the wavelet planes.";
  if (Tools.GammaTable.size() != kGammaTableSize || Tools.ToneTable.size() != kToneTableSize)
    return "The gamma or tone table is incomplete.";
  return {};
}

PlaneRect WaveletStage::AreaRect(const Session& s) const {
  return RegionRect(s.Geometry.AreaLeft, s.Geometry.AreaTop, s.Geometry.AreaWidth,
                    s.Geometry.AreaHeight, stack_.Width, stack_.Height);
}

// The preview is resized and zeroed first, so a Stackimage smaller than the stack leaves the
// uncovered pixels black. Each row copies 3 bytes per pixel.
void WaveletStage::CopyStackView(Session& s) const {
  Bitmap24& preview = s.Wavelets.ProcessImage;
  preview.Resize(stack_.Width, stack_.Height);
  preview.Fill(0);
  const int rows = std::min(preview.Height(), s.Stack.Stackimage.Height());
  const int bytes = std::min(preview.Width(), s.Stack.Stackimage.Width()) * 3;
  for (int y = 0; y < rows; ++y) std::copy_n(s.Stack.Stackimage.Row(y), bytes, preview.Row(y));
}

void WaveletStage::Prepare(Session& s, const WaveletControls& controls,
                           const PlaneRect& rect) const {
  WaveletInputMode mode;
  mode.Colour = controls.Colourstack;
  mode.Lrgb = controls.LRGB2;
  // The float luminance plane is used only when it is chosen and the stack has one; otherwise LRGB
  // mixes the channels.
  mode.Luminance = controls.Lumichannel && stack_.HasFloatLuminance ? &s.Stack.FloatSum : nullptr;
  mode.WeightR = s.Weights.LrgbWeightR;
  mode.WeightG = s.Weights.LrgbWeightG;
  mode.WeightB = s.Weights.LrgbWeightB;
  mode.RedShiftX = controls.RedShiftX;
  mode.RedShiftY = controls.RedShiftY;
  mode.BlueShiftX = controls.BlueShiftX;
  mode.BlueShiftY = controls.BlueShiftY;
  PrepareWaveletInput(s.Stack.StackSum, mode,
                      {&s.Wavelets.Input[0], &s.Wavelets.Input[1], &s.Wavelets.Input[2]},
                      stack_.Width, stack_.Height, rect);
}

// Half-width times spacing is 2 for the 5 × 5 kernel and the layer's radius for the Gaussian.
// Scheme 0 with the 5 × 5 kernel reaches 2 × 32 = 64.
int WaveletStage::LayerReach(const WaveletControls& controls) const {
  const auto spacing =
      LayerSpacing(controls.Waveletscheme, controls.LevelStep, controls.Multiplicant);
  int reach = 0;
  for (int n = 0; n < kLayerCount; ++n)
    reach = std::max(reach, (controls.Convolvemethod == 1 ? Gaussian.Radius[n] : 2) * spacing[n]);
  return reach;
}

// Each layer smooths the input planes in place, so layers must run in order n = 0..5. Layer n is
// stored in WaveletPlanes[n + 1], leaving slot 0 for the recombined result.
void WaveletStage::ComputeLayers(Session& s, const WaveletControls& controls, UiPort* ui,
                                 const std::string& status) {
  const auto spacing =
      LayerSpacing(controls.Waveletscheme, controls.LevelStep, controls.Multiplicant);
  const PlaneRect rect = AreaRect(s);
  T2dArrays* input[3] = {&s.Wavelets.Input[0], &s.Wavelets.Input[1], &s.Wavelets.Input[2]};
  // Without AllChannels, only plane 1 (mono, green or luminance) is decomposed.
  const int first = controls.AllChannels() ? 0 : 1;
  const int last = controls.AllChannels() ? 2 : 1;
  for (int n = 0; n < kLayerCount; ++n) {
    if (ui)
      ui->SetStatus(2, status.empty() ? "Calculating Layer " + std::to_string(n + 1) : status);
    for (int ch = first; ch <= last; ++ch) {
      T2dArrays& layer = s.Wavelets.WaveletPlanes[n + 1][ch];
      if (controls.Convolvemethod == 1)
        ComputeLayerGaussian(*input[ch], s.Wavelets.WorkPlane, layer, stack_.Width, stack_.Height,
                             rect, s.Geometry.AreaLeft, s.Geometry.AreaTop, Gaussian.g[n].data(),
                             Gaussian.Radius[n], spacing[n]);
      else
        ComputeLayerDefault(*input[ch], s.Wavelets.WorkPlane, layer, stack_.Width, stack_.Height,
                            rect, s.Geometry.AreaLeft, s.Geometry.AreaTop, Kernel, spacing[n]);
    }
  }
  LayersStale = false;
  haveLayers_ = true;
  // This records the area the layers are valid for, which Layer1sliderChanged and
  // ProcessButtonClick compare against.
  layerArea_ = {s.Geometry.AreaLeft, s.Geometry.AreaTop, s.Geometry.AreaWidth,
                s.Geometry.AreaHeight};
}

Status WaveletStage::ProcessButtonClick(Session& s, const WaveletControls& controls, UiPort* ui) {
  if (Status status = CheckPlanes(s, controls); !status.ok()) return status;
  CopyStackView(s);
  const ProcessingArea area{s.Geometry.AreaLeft, s.Geometry.AreaTop, s.Geometry.AreaWidth,
                            s.Geometry.AreaHeight};
  const bool moved = area.Left != layerArea_.Left || area.Top != layerArea_.Top ||
                     area.Width != layerArea_.Width || area.Height != layerArea_.Height;
  // Layers are recomputed only when settings changed, none exist yet, or the area moved; a weight
  // change alone just recombines.
  if (LayersStale || !haveLayers_ || moved) {
    Prepare(s, controls,
            RegionRect(0, 0, stack_.Width, stack_.Height, stack_.Width, stack_.Height));
    ComputeLayers(s, controls, ui, {});
  }
  if (ui) ui->SetStatus(2, "Расчет вейвлетов завершен");
  return Layer1sliderChanged(s, controls);
}

Status WaveletStage::ProcessRegion(Session& s, const WaveletControls& controls, UiPort* ui) {
  if (Status status = CheckPlanes(s, controls); !status.ok()) return status;
  CopyStackView(s);
  // Unlike ProcessButtonClick, this always recomputes the layers.
  Prepare(s, controls, RegionRect(0, 0, stack_.Width, stack_.Height, stack_.Width, stack_.Height));
  ComputeLayers(
      s, controls, ui,
      "X1= " + std::to_string(s.Geometry.AreaLeft) + " Y1=" + std::to_string(s.Geometry.AreaTop));
  return Layer1sliderChanged(s, controls);
}

Status WaveletStage::Layer1sliderChanged(Session& s, const WaveletControls& controls) {
  if (Status status = CheckPlanes(s, controls); !status.ok()) return status;
  const ProcessingArea area{s.Geometry.AreaLeft, s.Geometry.AreaTop, s.Geometry.AreaWidth,
                            s.Geometry.AreaHeight};
  // ProcessRegion ends by calling back here. By then ComputeLayers has set layerArea_ to the
  // current area, so this branch is not taken a second time.
  if (!haveLayers_ || area.Left != layerArea_.Left || area.Top != layerArea_.Top ||
      area.Width != layerArea_.Width || area.Height != layerArea_.Height)
    return ProcessRegion(s, controls, nullptr);
  if (s.Wavelets.ProcessImage.Width() != stack_.Width ||
      s.Wavelets.ProcessImage.Height() != stack_.Height)
    CopyStackView(s);
  Tools.Stretch.SeparateLimits();

  const int width = stack_.Width, height = stack_.Height;
  const PlaneRect rect = AreaRect(s);
  std::array<double, kLayerCount> weights{};
  for (int n = 0; n < kLayerCount; ++n) weights[n] = controls.Weight(n);
  const int first = controls.AllChannels() ? 0 : 1;
  const int last = controls.AllChannels() ? 2 : 1;
  std::array<const T2dArrays*, 3> results{};
  const T2dArrays* input[3] = {&s.Wavelets.Input[0], &s.Wavelets.Input[1], &s.Wavelets.Input[2]};
  // Channels that are not processed keep a null entry in results.
  for (int ch = first; ch <= last; ++ch) {
    std::array<const T2dArrays*, kLayerCount> layers{};
    for (int n = 0; n < kLayerCount; ++n)
      if (controls.Layercheckbox[n]) layers[n] = &s.Wavelets.WaveletPlanes[n + 1][ch];
    RecombineLayers(*input[ch], layers, weights, s.Wavelets.WaveletPlanes[0][ch], rect,
                    s.Geometry.AreaLeft, s.Geometry.AreaTop);
    results[ch] = &s.Wavelets.WaveletPlanes[0][ch];
  }

  // Histograms are cleared before drawing, so an empty area leaves them empty.
  Histograms = RenderHistograms{};
  if (rect.Empty()) return {};
  // The area's inner sides keep a margin undrawn: their layers lack the outside neighbours.
  const int margin =
      static_cast<int>(RoundEven(controls.LevelStep + 5 * controls.Multiplicant)) + 3;
  PlaneRect drawn;
  drawn.Left = rect.Left == 0 ? 0 : rect.Left + margin;
  drawn.Top = rect.Top == 0 ? 0 : rect.Top + margin;
  drawn.Right = rect.Right == width - 1 ? rect.Right : rect.Right - margin;
  drawn.Bottom = rect.Bottom == height - 1 ? rect.Bottom : rect.Bottom - margin;

  MappingChain chain(controls, Tools, stack_);
  chain.channels[0].factor = s.Weights.BalanceR;
  chain.channels[1].factor = s.Weights.BalanceG;
  chain.channels[2].factor = s.Weights.BalanceB;
  const RenderMode mode = !controls.Colourstack ? RenderMode::Mono
                          : controls.LRGB2      ? RenderMode::Lrgb
                                                : RenderMode::Colour;
  RenderTarget target{s.Wavelets.ProcessImage, s.Wavelets.HiBitImage, Histograms};
  // Without a tone operator, a null pointer is passed to MapRect.
  const std::optional<ToneOperator> tone = MakeToneOperator(Tools, s, mode == RenderMode::Lrgb);
  MapRect(chain, mode, controls, tone ? &*tone : nullptr, results, s.Stack.StackSum, width, height,
          drawn, s.Geometry.AreaLeft, s.Geometry.AreaTop, target);
  return {};
}

Status WaveletStage::Layer1sliderChange(Session& s, const WaveletControls& controls, UiPort* ui) {
  if (ui) ui->SetStatus(2, "layer setting changed");
  // Moving a slider marks the image as wholly processed only when the area covers the whole stack.
  WholeImageProcessed =
      s.Geometry.AreaWidth >= stack_.Width && s.Geometry.AreaHeight >= stack_.Height;
  return controls.Autoprocessbox ? Layer1sliderChanged(s, controls) : Status();
}

// Each tile moves the area, prepares only the input its layers read, computes its layers and draws
// its inner part. Tiles overlap by 2 × overlap, with overlap being the draw margin + 2. Tile B
// therefore starts drawing 3 pixels before tile A stops, so the undrawn margins are covered.
Status WaveletStage::DoAllClick(Session& s, const WaveletControls& controls, UiPort& ui) {
  if (Status status = CheckPlanes(s, controls); !status.ok()) return status;
  WholeImageProcessed = false;
  CopyStackView(s);
  const int rememberedLeft = s.Geometry.AreaLeft, rememberedTop = s.Geometry.AreaTop;
  const int overlap =
      static_cast<int>(RoundEven(controls.LevelStep + 5 * controls.Multiplicant)) + 5;
  const auto tiles =
      PlanTiles(stack_.Width, stack_.Height, s.Geometry.AreaWidth, s.Geometry.AreaHeight, overlap);
  const int reach = LayerReach(controls);
  ui.SetProgress(0, static_cast<int>(tiles.size()));
  int done = 0;
  Status status;
  for (const TileOrigin& tile : tiles) {
    // The cancel flag is checked before each tile and set when ProcessMessages returns true.
    if (s.Run.CancelRequested) break;
    s.Geometry.AreaLeft = tile.x;
    s.Geometry.AreaTop = tile.y;
    ui.SetProgress(++done, static_cast<int>(tiles.size()));
    // A tile's layers read the prepared input no further than one layer's reach outside it.
    Prepare(s, controls, GrowRect(AreaRect(s), reach, stack_.Width, stack_.Height));
    ui.SetStatus(2, "position X1= " + std::to_string(tile.x) + " Y1=" + std::to_string(tile.y));
    ComputeLayers(s, controls, nullptr, {});
    status = Layer1sliderChanged(s, controls);
    // A failed tile ends the loop, but the area is still restored and recomputed below.
    if (!status.ok()) break;
    if (ui.ProcessMessages()) s.Run.CancelRequested = true;
  }
  // After restoring the area, the layers are recomputed over the whole prepared image, so later
  // slider moves recombine the remembered area without another full pass.
  s.Geometry.AreaLeft = rememberedLeft;
  s.Geometry.AreaTop = rememberedTop;
  Prepare(s, controls, RegionRect(0, 0, stack_.Width, stack_.Height, stack_.Width, stack_.Height));
  ComputeLayers(s, controls, nullptr, {});
  if (status.ok()) status = Layer1sliderChanged(s, controls);
  ui.SetStatus(2, "Do_all processing finished");
  // A cancelled run leaves part of the image unprocessed, and saving must still warn about it.
  WholeImageProcessed =
      status.ok() && done == static_cast<int>(tiles.size()) && !s.Run.CancelRequested;
  return status;
}

// Layer values are mapped linearly from the inner extremes onto 0..255. Positive detail goes to
// byte 1 and negative detail to byte 2 as 255 − v, so the most negative values are brightest
// there, and byte 0 is 0. Only the plane-1 channel is shown.
Status WaveletStage::PaintLayerMap(Session& s, int layer) const {
  if (layer < 1 || layer > kLayerCount) return "There is no such wavelet layer.";
  if (!haveLayers_) return "The wavelet layers have not been computed.";
  if (s.Wavelets.ProcessImage.Width() < stack_.Width ||
      s.Wavelets.ProcessImage.Height() < stack_.Height)
    return "The processed image does not match the stack.";
  const PlaneRect rect = AreaRect(s);
  if (rect.Empty()) return {};
  const T2dArrays& plane = s.Wavelets.WaveletPlanes[layer][1];
  // Extremes away from the area's sides, where the layer is cut; small areas use all of it.
  PlaneRect inner{rect.Left + 10, rect.Top + 10, rect.Right - 10, rect.Bottom - 10};
  if (inner.Empty()) inner = rect;
  float low = plane.Row(inner.Top - s.Geometry.AreaTop)[inner.Left - s.Geometry.AreaLeft],
        high = low;
  for (int y = inner.Top; y <= inner.Bottom; ++y) {
    const float* row = plane.Row(y - s.Geometry.AreaTop) + (inner.Left - s.Geometry.AreaLeft);
    for (int i = 0; i < inner.Width(); ++i) {
      low = std::min(low, row[i]);
      high = std::max(high, row[i]);
    }
  }
  // A flat layer gets a range of 1 to avoid dividing by zero, and every pixel then maps to 0.
  const double range = high - low > 0 ? double(high) - low : 1.0;
  for (int y = rect.Top; y <= rect.Bottom; ++y) {
    const float* row = plane.Row(y - s.Geometry.AreaTop) + (rect.Left - s.Geometry.AreaLeft);
    uint8_t* bgr = s.Wavelets.ProcessImage.Row(y) + rect.Left * 3;
    for (int i = 0; i < rect.Width(); ++i, bgr += 3) {
      const float u = row[i];
      const uint8_t v = ByteOf((u - low) / range * 255.0);
      bgr[0] = 0;
      bgr[1] = u > 0 ? v : 0;
      bgr[2] = u < 0 ? static_cast<uint8_t>(255 - v) : 0;
    }
  }
  return {};
}

}  // namespace kalvinor
