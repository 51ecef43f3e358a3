/*
 * Publishes a gauge's settings and draws its progress as a filled share of the client area. The
 * setters ignore an unchanged value; otherwise they store it and call Changed, which hands the
 * gauge to the widget set. The three range setters also keep minValue_ <= progress_ <= maxValue_,
 * which the percentage and the painting rely on.
 */
#include "platform/vcl/Gauges.h"

#include <algorithm>

namespace vcl {

ORM_PROPERTIES(TGauge, TGraphicControl) {
  p.Enumeration<TGaugeKind>("Kind",
                            {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"},
                            &TGauge::Kind, &TGauge::SetKind)
      .Type("TGaugeKind");
  p.Integer("MinValue", &TGauge::MinValue, &TGauge::SetMinValue);
  p.Integer("MaxValue", &TGauge::MaxValue, &TGauge::SetMaxValue);
  p.Integer("Progress", &TGauge::Progress, &TGauge::SetProgress);
  p.Integer("ForeColor", &TGauge::ForeColor, &TGauge::SetForeColor).Type("TColor");
  p.Integer("BackColor", &TGauge::BackColor, &TGauge::SetBackColor).Type("TColor");
  p.Boolean("ShowText", &TGauge::ShowText, &TGauge::SetShowText);
}

TGauge::TGauge(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 100, 100); }

void TGauge::Changed() {
  Tell([this](TWidgetSet& ws) { ws.SetProgress(*this); });
}

void TGauge::SetKind(TGaugeKind kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  Changed();
}

// A minimum above the maximum drags the maximum up first, because std::clamp needs low <= high.
// From 0..100 with progress 30, a minimum of 150 gives 150..150 and progress 150.
void TGauge::SetMinValue(int value) {
  if (minValue_ == value) return;
  minValue_ = value;
  if (maxValue_ < value) maxValue_ = value;
  progress_ = std::clamp(progress_, minValue_, maxValue_);
  Changed();
}

void TGauge::SetMaxValue(int value) {
  if (maxValue_ == value) return;
  maxValue_ = value;
  if (minValue_ > value) minValue_ = value;
  progress_ = std::clamp(progress_, minValue_, maxValue_);
  Changed();
}

// Clamping comes before the comparison, so pushing further at either end of the range changes
// nothing and tells the widget set nothing.
void TGauge::SetProgress(int value) {
  value = std::clamp(value, minValue_, maxValue_);
  if (progress_ == value) return;
  progress_ = value;
  Changed();
}

// Rounds down: 2 of 0..3 gives 66. An empty range gives 0 instead of dividing by zero.
int TGauge::PercentDone() const {
  int range = maxValue_ - minValue_;
  if (range <= 0) return 0;
  return static_cast<int>((static_cast<int64_t>(progress_ - minValue_) * 100) / range);
}

void TGauge::SetForeColor(TColor color) {
  if (foreColor_ == color) return;
  foreColor_ = color;
  Changed();
}

void TGauge::SetBackColor(TColor color) {
  if (backColor_ == color) return;
  backColor_ = color;
  Changed();
}

void TGauge::SetShowText(bool value) {
  if (showText_ == value) return;
  showText_ = value;
  Changed();
}

void TGauge::Paint() {
  TCanvas& canvas = Canvas();
  TRect all = ClientRect();
  canvas.Brush().SetColor(backColor_);
  canvas.FillRect(all);
  TRect done = all;
  // The vertical bar grows upwards from the bottom edge: at 30 percent of a height of 50, Top is
  // Bottom - 15.
  if (kind_ == TGaugeKind::gkVerticalBar)
    done.Top = all.Bottom - all.Height() * PercentDone() / 100;
  else
    done.Right = all.Left + all.Width() * PercentDone() / 100;
  canvas.Brush().SetColor(foreColor_);
  canvas.FillRect(done);
  if (showText_) {
    std::string text = std::to_string(PercentDone()) + "%";
    canvas.TextOut((all.Width() - canvas.TextWidth(text)) / 2,
                   (all.Height() - canvas.TextHeight(text)) / 2, text);
  }
}

}  // namespace vcl
