#pragma once
// TFCheckListBox: a list box whose items carry a check mark, drawn with a symbol font in one
// of four styles (a ticked or empty box, or an up or down arrow for sort lists). A left
// click on an item's box or the space key on the current item toggles it.
#include <memory>
#include <unordered_map>

#include "platform/vcl/StdCtrls.h"

// The check flag an item carries.
class TCheck : public core::TObject {
 public:
  bool Checked = false;
};

// Sender and the index of the item whose flag changed.
using TCheckEvent = core::Event<core::TObject*, int>;

class TFCheckListBox : public vcl::TCustomListBox {
  ORM_CLASS(TFCheckListBox)
 public:
  explicit TFCheckListBox(core::TComponent* owner);
  ~TFCheckListBox() override;

  // Side of the check box in pixels, at most the item height.
  int BoxSize() const { return boxSize_; }
  void SetBoxSize(int value);
  vcl::TColor BarColor() const { return barColor_; }
  void SetBarColor(vcl::TColor value);
  // 0 or less: no marks; 1 to 4: the mark pairs of the drawing table.
  int CheckStyle() const { return checkStyle_; }
  void SetCheckStyle(int value);

  bool Checked(int index) const;
  // Stores the flag, redraws the item and fires OnCheck.
  void SetChecked(int index, bool value);
  void ToggleItem(int index) { SetChecked(index, !Checked(index)); }

  TCheckEvent OnCheck;

  void KeyDown(uint16_t& key, vcl::TShiftState shift) override;

 protected:
  void DrawItem(int index, const vcl::TRect& rect, vcl::TOwnerDrawState state) override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;

 private:
  // The item's flag, made (unchecked) when the item has none of this list's.
  TCheck& CheckOf(int index);
  TCheck* FindCheck(int index) const;
  // Frees the flags whose items are gone.
  void DropOrphanChecks();
  vcl::TRect BoxRect(const vcl::TRect& itemRect) const;
  void DrawFocusFrame(int index);

  int boxSize_ = 18;
  vcl::TColor barColor_ = vcl::clActiveCaption;
  int checkStyle_ = 1;
  // The flags this list made. Items hold them as their objects; the list keeps ownership,
  // so a line copied into another list never frees a flag twice.
  std::unordered_map<const core::TObject*, std::unique_ptr<TCheck>> checks_;
};
