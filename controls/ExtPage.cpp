/*
 * Paints the tabs of a page control itself, which owner drawing, switched on in the constructor,
 * makes possible. With an OnDrawTab handler the inherited drawing takes over; otherwise the tab is
 * filled and its page's caption centred on it.
 */
#include "controls/ExtPage.h"

ORM_PROPERTIES(TExtPageControl, vcl::TPageControl) {
  p.EventProperty("OnDrawTab", &TExtPageControl::OnDrawTab);
}

TExtPageControl::TExtPageControl(core::TComponent* owner) : vcl::TPageControl(owner) {
  SetOwnerDraw(true);
}

void TExtPageControl::DrawTab(int tabIndex, const vcl::TRect& rect, bool active) {
  if (OnDrawTab) {
    vcl::TPageControl::DrawTab(tabIndex, rect, active);
    return;
  }
  vcl::TCanvas& canvas = Canvas();
  vcl::TRect area = rect;
  if (active) {
    // The active tab is filled two pixels short on each side: 100 x 20 becomes 96 x 16.
    area = vcl::Rect(area.Left + 2, area.Top + 2, area.Right - 2, area.Bottom - 2);
    canvas.Font().SetColor(vcl::clCaptionText);
    canvas.Font().SetBold(true);
    canvas.Brush().SetColor(vcl::clActiveCaption);
  } else {
    canvas.Font().SetColor(vcl::clInactiveCaptionText);
    // Bold is switched off explicitly, since the canvas font may still be bold from the active
    // tab.
    canvas.Font().SetBold(false);
    canvas.Brush().SetColor(vcl::clInactiveCaption);
  }
  canvas.FillRect(area);
  // Moving the top after the fill lowers only the text, by about one pixel.
  if (!active) area.Top += 2;
  const vcl::TTabSheet* page = PageOfTab(tabIndex);
  if (!page) return;
  const std::string& caption = page->Caption();
  canvas.TextRect(area, area.Left + (area.Width() - canvas.TextWidth(caption)) / 2,
                  area.Top + (area.Height() - canvas.TextHeight(caption)) / 2, caption);
}
