#pragma once
// TFDBGrid: the data grid of the forms. Check-box columns show the module's "CHECKED" and
// "UNCHECKED" pictures, centred in their cells; the indicator column shows the marks of the
// current, edited and inserted row.
#include "platform/vcl/DBGrids.h"

class TFDBGrid : public vcl::TwwDBGrid {
  ORM_CLASS_NO_PROPERTIES(TFDBGrid, vcl::TwwDBGrid)
 public:
  explicit TFDBGrid(core::TComponent* owner);

  const vcl::TBitmap& CheckedPicture() const { return checked_; }
  const vcl::TBitmap& UncheckedPicture() const { return unchecked_; }

 protected:
  void DrawCheckBoxCell(vcl::TCanvas& canvas, const vcl::TRect& rect, bool checked) override;
  bool DrawIndicatorCell(vcl::TCanvas& canvas, const vcl::TRect& rect,
                         vcl::TIndicatorMark mark) override;

 private:
  vcl::TBitmap checked_;
  vcl::TBitmap unchecked_;
  vcl::TBitmap current_, editing_, inserting_;
};
