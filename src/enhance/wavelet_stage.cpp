// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/wavelet_stage.h"

#include <algorithm>
#include <cmath>

#include "common/ui_port.h"

namespace kalvinor {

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
  return {std::max(x - w / 2, 0), std::max(y - h / 2, 0)};
}

WaveletStage::WaveletStage() {
  const WaveletControls defaults;
  Gaussian = BuildGaussianKernels(defaults.Gausslayer);
  BuildWaveletKernel(defaults.Filter, Kernel);
}

void WaveletStage::NewStack(const StackedImage& stack) {
  stack_ = stack;
  LayersStale = true;
  haveLayers_ = false;
  WholeImageProcessed = false;
}

std::string WaveletStage::SetwaveletbuttonClick(WaveletControls& controls) {
  const std::string error = BuildWaveletKernel(controls.Filter, Kernel);
  if (!error.empty()) return error;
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
  controls.Gausslayer = DeriveGaussWidths(controls.Gauss, controls.Gaussstart, controls.Gaussstep);
  GaussianClick(controls);
}

std::string WaveletStage::RebuildLoadedKernel(WaveletControls& controls) {
  if (controls.Convolvemethod == 1) {
    GaussianClick(controls);
    return {};
  }
  return SetwaveletbuttonClick(controls);
}

std::string WaveletStage::CheckPlanes(const Session& s, const WaveletControls& controls) const {
  const int width = stack_.Width, height = stack_.Height;
  if (width < 1 || height < 1) return "There is no stacked image to process.";
  auto fits = [&](const T2dArrays& plane) {
    return plane.Columns() >= width && plane.Rows() >= height;
  };
  bool planesFit = width <= kMaxFrameSize && height <= kMaxFrameSize &&
                   width <= s.AllocWidth && height <= s.AllocHeight &&
                   s.HiBitImage.Width() >= width && s.HiBitImage.Height() >= height &&
                   fits(s.StatMean) && fits(s.StatMax) && fits(s.StatM2) && fits(s.WorkPlane);
  for (const T2dArrays& plane : s.StackSum) planesFit = planesFit && fits(plane);
  if (controls.Lumichannel && stack_.HasFloatLuminance) planesFit = planesFit && fits(s.FloatSum);
  if (!planesFit) return "The stacked image does not fit the image planes.";
  const int side = std::min(s.WaveletPlanes[0][0].Columns(), s.WaveletPlanes[0][0].Rows());
  if (s.AreaLeft < 0 || s.AreaTop < 0 || s.AreaWidth < 1 || s.AreaHeight < 1 ||
      s.AreaWidth > side || s.AreaHeight > side)
    return "The processing area does not fit the wavelet planes.";
  if (Tools.GammaTable.size() != kGammaTableSize) return "The gamma table is incomplete.";
  return {};
}

PlaneRect WaveletStage::AreaRect(const Session& s) const {
  return RegionRect(s.AreaLeft, s.AreaTop, s.AreaWidth, s.AreaHeight, stack_.Width,
                    stack_.Height);
}

void WaveletStage::CopyStackView(Session& s) const {
  Bitmap24& preview = s.ProcessImage;
  preview.Resize(stack_.Width, stack_.Height);
  preview.Fill(0);
  const int rows = std::min(preview.Height(), s.Stackimage.Height());
  const int bytes = std::min(preview.Width(), s.Stackimage.Width()) * 3;
  for (int y = 0; y < rows; ++y) std::copy_n(s.Stackimage.Row(y), bytes, preview.Row(y));
}

void WaveletStage::Prepare(Session& s, const WaveletControls& controls,
                           const PlaneRect& rect) const {
  WaveletInputMode mode;
  mode.Colour = controls.Colourstack;
  mode.Lrgb = controls.LRGB2;
  mode.Luminance = controls.Lumichannel && stack_.HasFloatLuminance ? &s.FloatSum : nullptr;
  mode.WeightR = s.LrgbWeightR;
  mode.WeightG = s.LrgbWeightG;
  mode.WeightB = s.LrgbWeightB;
  mode.RedShiftX = controls.RedShiftX;
  mode.RedShiftY = controls.RedShiftY;
  mode.BlueShiftX = controls.BlueShiftX;
  mode.BlueShiftY = controls.BlueShiftY;
  PrepareWaveletInput(s.StackSum, mode, {&s.StatMean, &s.StatMax, &s.StatM2}, stack_.Width,
                      stack_.Height, rect);
}

int WaveletStage::LayerReach(const WaveletControls& controls) const {
  const auto spacing = LayerSpacing(controls.Waveletscheme, controls.LevelStep,
                                    controls.Multiplicant);
  int reach = 0;
  for (int n = 0; n < kLayerCount; ++n)
    reach = std::max(reach, (controls.Convolvemethod == 1 ? Gaussian.Radius[n] : 2) * spacing[n]);
  return reach;
}

void WaveletStage::ComputeLayers(Session& s, const WaveletControls& controls, UiPort* ui,
                                 const std::string& status) {
  const auto spacing = LayerSpacing(controls.Waveletscheme, controls.LevelStep,
                                    controls.Multiplicant);
  const PlaneRect rect = AreaRect(s);
  T2dArrays* input[3] = {&s.StatMean, &s.StatMax, &s.StatM2};
  const int first = controls.AllChannels() ? 0 : 1;
  const int last = controls.AllChannels() ? 2 : 1;
  for (int n = 0; n < kLayerCount; ++n) {
    if (ui) ui->SetStatus(2, status.empty() ? "Calculating Layer " + std::to_string(n + 1) : status);
    for (int ch = first; ch <= last; ++ch) {
      T2dArrays& layer = s.WaveletPlanes[n + 1][ch];
      if (controls.Convolvemethod == 1)
        ComputeLayerGaussian(*input[ch], s.WorkPlane, layer, stack_.Width, stack_.Height, rect,
                             s.AreaLeft, s.AreaTop, Gaussian.g[n].data(), Gaussian.Radius[n],
                             spacing[n]);
      else
        ComputeLayerDefault(*input[ch], s.WorkPlane, layer, stack_.Width, stack_.Height, rect,
                            s.AreaLeft, s.AreaTop, Kernel, spacing[n]);
    }
  }
  LayersStale = false;
  haveLayers_ = true;
  layerArea_ = {s.AreaLeft, s.AreaTop, s.AreaWidth, s.AreaHeight};
}

std::string WaveletStage::ProcessButtonClick(Session& s, const WaveletControls& controls,
                                             UiPort* ui) {
  if (std::string error = CheckPlanes(s, controls); !error.empty()) return error;
  CopyStackView(s);
  const ProcessingArea area{s.AreaLeft, s.AreaTop, s.AreaWidth, s.AreaHeight};
  const bool moved = area.Left != layerArea_.Left || area.Top != layerArea_.Top ||
                     area.Width != layerArea_.Width || area.Height != layerArea_.Height;
  if (LayersStale || !haveLayers_ || moved) {
    Prepare(s, controls, RegionRect(0, 0, stack_.Width, stack_.Height, stack_.Width, stack_.Height));
    ComputeLayers(s, controls, ui, {});
  }
  if (ui) ui->SetStatus(2, "Расчет вейвлетов завершен");
  return Layer1sliderChanged(s, controls);
}

std::string WaveletStage::ProcessRegion(Session& s, const WaveletControls& controls, UiPort* ui) {
  if (std::string error = CheckPlanes(s, controls); !error.empty()) return error;
  CopyStackView(s);
  Prepare(s, controls, RegionRect(0, 0, stack_.Width, stack_.Height, stack_.Width, stack_.Height));
  ComputeLayers(s, controls, ui,
                "X1= " + std::to_string(s.AreaLeft) + " Y1=" + std::to_string(s.AreaTop));
  return Layer1sliderChanged(s, controls);
}

std::string WaveletStage::Layer1sliderChanged(Session& s, const WaveletControls& controls) {
  if (std::string error = CheckPlanes(s, controls); !error.empty()) return error;
  const ProcessingArea area{s.AreaLeft, s.AreaTop, s.AreaWidth, s.AreaHeight};
  if (!haveLayers_ || area.Left != layerArea_.Left || area.Top != layerArea_.Top ||
      area.Width != layerArea_.Width || area.Height != layerArea_.Height)
    return ProcessRegion(s, controls, nullptr);
  if (s.ProcessImage.Width() != stack_.Width || s.ProcessImage.Height() != stack_.Height)
    CopyStackView(s);
  if (Tools.StretchHigh == Tools.StretchLow) Tools.StretchHigh = Tools.StretchLow + 1;

  const int width = stack_.Width, height = stack_.Height;
  const PlaneRect rect = AreaRect(s);
  std::array<double, kLayerCount> weights{};
  for (int n = 0; n < kLayerCount; ++n) weights[n] = controls.Weight(n);
  const int first = controls.AllChannels() ? 0 : 1;
  const int last = controls.AllChannels() ? 2 : 1;
  std::array<const T2dArrays*, 3> results{};
  const T2dArrays* input[3] = {&s.StatMean, &s.StatMax, &s.StatM2};
  for (int ch = first; ch <= last; ++ch) {
    std::array<const T2dArrays*, kLayerCount> layers{};
    for (int n = 0; n < kLayerCount; ++n)
      if (controls.Layercheckbox[n]) layers[n] = &s.WaveletPlanes[n + 1][ch];
    RecombineLayers(*input[ch], layers, weights, s.WaveletPlanes[0][ch], rect, s.AreaLeft,
                    s.AreaTop);
    results[ch] = &s.WaveletPlanes[0][ch];
  }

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
  chain.channels[0].factor = s.BalanceR;
  chain.channels[1].factor = s.BalanceG;
  chain.channels[2].factor = s.BalanceB;
  const RenderMode mode = !controls.Colourstack ? RenderMode::Mono
                          : controls.LRGB2      ? RenderMode::Lrgb
                                                : RenderMode::Colour;
  RenderTarget target{s.ProcessImage, s.HiBitImage, Histograms};
  MapRect(chain, mode, controls, Tools.Tone, results, s.StackSum, width, height, drawn,
          s.AreaLeft, s.AreaTop, target);
  return {};
}

std::string WaveletStage::Layer1sliderChange(Session& s, const WaveletControls& controls,
                                             UiPort* ui) {
  if (ui) ui->SetStatus(2, "layer setting changed");
  WholeImageProcessed = s.AreaWidth >= stack_.Width && s.AreaHeight >= stack_.Height;
  return controls.Autoprocessbox ? Layer1sliderChanged(s, controls) : std::string();
}

std::string WaveletStage::DoAllClick(Session& s, const WaveletControls& controls, UiPort& ui) {
  if (std::string error = CheckPlanes(s, controls); !error.empty()) return error;
  WholeImageProcessed = false;
  CopyStackView(s);
  const int rememberedLeft = s.AreaLeft, rememberedTop = s.AreaTop;
  const int overlap =
      static_cast<int>(RoundEven(controls.LevelStep + 5 * controls.Multiplicant)) + 5;
  const auto tiles = PlanTiles(stack_.Width, stack_.Height, s.AreaWidth, s.AreaHeight, overlap);
  const int reach = LayerReach(controls);
  ui.SetProgress(0, static_cast<int>(tiles.size()));
  int done = 0;
  for (const TileOrigin& tile : tiles) {
    if (s.CancelRequested) break;
    s.AreaLeft = tile.x;
    s.AreaTop = tile.y;
    ui.SetProgress(++done, static_cast<int>(tiles.size()));
    // A tile's layers read the prepared input no further than one layer's reach outside it.
    Prepare(s, controls, GrowRect(AreaRect(s), reach, stack_.Width, stack_.Height));
    ui.SetStatus(2, "position X1= " + std::to_string(tile.x) + " Y1=" + std::to_string(tile.y));
    ComputeLayers(s, controls, nullptr, {});
    Layer1sliderChanged(s, controls);
    if (ui.ProcessMessages()) s.CancelRequested = true;
  }
  s.AreaLeft = rememberedLeft;
  s.AreaTop = rememberedTop;
  Prepare(s, controls, RegionRect(0, 0, stack_.Width, stack_.Height, stack_.Width, stack_.Height));
  ComputeLayers(s, controls, nullptr, {});
  Layer1sliderChanged(s, controls);
  ui.SetStatus(2, "Do_all processing finished");
  // A cancelled run leaves part of the image unprocessed, and saving must still warn about it.
  WholeImageProcessed = done == static_cast<int>(tiles.size()) && !s.CancelRequested;
  return {};
}

std::string WaveletStage::PaintLayerMap(Session& s, int layer) const {
  if (layer < 1 || layer > kLayerCount) return "There is no such wavelet layer.";
  if (!haveLayers_) return "The wavelet layers have not been computed.";
  if (s.ProcessImage.Width() < stack_.Width || s.ProcessImage.Height() < stack_.Height)
    return "The processed image does not match the stack.";
  const PlaneRect rect = AreaRect(s);
  if (rect.Empty()) return {};
  const T2dArrays& plane = s.WaveletPlanes[layer][1];
  // Extremes away from the area's sides, where the layer is cut; small areas use all of it.
  PlaneRect inner{rect.Left + 10, rect.Top + 10, rect.Right - 10, rect.Bottom - 10};
  if (inner.Empty()) inner = rect;
  float low = plane.Row(inner.Top - s.AreaTop)[inner.Left - s.AreaLeft], high = low;
  for (int y = inner.Top; y <= inner.Bottom; ++y) {
    const float* row = plane.Row(y - s.AreaTop) + (inner.Left - s.AreaLeft);
    for (int i = 0; i < inner.Width(); ++i) {
      low = std::min(low, row[i]);
      high = std::max(high, row[i]);
    }
  }
  const double range = high - low > 0 ? double(high) - low : 1.0;
  for (int y = rect.Top; y <= rect.Bottom; ++y) {
    const float* row = plane.Row(y - s.AreaTop) + (rect.Left - s.AreaLeft);
    uint8_t* bgr = s.ProcessImage.Row(y) + rect.Left * 3;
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
