/*
 * Declares a gauge control that holds a range, a progress value within it and the look of the bar.
 * Changes go through setters that tell the widget set, so members should not be written directly.
 */
#pragma once
// A progress gauge.
#include "platform/vcl/Controls.h"

namespace vcl {

// The property names of Kind in Gauges.cpp are listed in this same order; change both together.
enum class TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

class TGauge : public TGraphicControl {
  ORM_CLASS(TGauge)
 public:
  explicit TGauge(TComponent* owner);

  TGaugeKind Kind() const { return kind_; }
  void SetKind(TGaugeKind kind);
  int MinValue() const { return minValue_; }
  void SetMinValue(int value);
  int MaxValue() const { return maxValue_; }
  void SetMaxValue(int value);
  // Kept between MinValue and MaxValue.
  int Progress() const { return progress_; }
  void SetProgress(int value);
  // A negative value steps back; SetProgress clamps the sum to the range.
  void AddProgress(int value) { SetProgress(progress_ + value); }
  // Progress as a whole percentage of the range.
  int PercentDone() const;
  TColor ForeColor() const { return foreColor_; }
  void SetForeColor(TColor color);
  TColor BackColor() const { return backColor_; }
  void SetBackColor(TColor color);
  bool ShowText() const { return showText_; }
  void SetShowText(bool value);

 protected:
  void Paint() override;

 private:
  void Changed();
  TGaugeKind kind_ = TGaugeKind::gkHorizontalBar;
  int minValue_ = 0;
  int maxValue_ = 100;
  int progress_ = 0;
  TColor foreColor_ = clBlack;
  TColor backColor_ = clWhite;
  bool showText_ = true;
};

}  // namespace vcl
