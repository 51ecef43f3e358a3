/*
 * Declares simple visual controls that keep their settings in fields and leave the drawing to
 * Paint or to the widget set. The TCustom classes hold the behaviour without publishing
 * properties; TPanel and TRadioGroup derive from them and add the published names used by designs.
 * Getters just return the field, while setters that affect the display also pass the change on. An
 * image and a radio group each contain an object that callers may edit in place, and they follow
 * its changes.
 */
#pragma once
// Panels, bevels, images and radio groups.
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

// Any value but bvNone takes up BevelWidth around the children, bvSpace included.
enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A container whose frame reduces the space for aligned children. BevelWidth counts once for each
// bevel that is present, while BorderWidth is added in any case.
class TCustomPanel : public TCustomControl {
  ORM_CLASS_NO_PROPERTIES(TCustomPanel, TCustomControl)
 public:
  explicit TCustomPanel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);

 protected:
  TRect AlignRect() const override;
  void Paint() override;

 private:
  void FrameChanged();
  TAlignment alignment_ = TAlignment::taCenter;
  TBevelCut bevelInner_ = TBevelCut::bvNone;
  // A new panel thus has a raised outer bevel of width 1, which insets its children by 1 on each
  // side.
  TBevelCut bevelOuter_ = TBevelCut::bvRaised;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TBorderStyle borderStyle_ = TBorderStyle::bsNone;
};

class TPanel : public TCustomPanel {
  ORM_CLASS(TPanel)
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

// The property table lists the names in this same order.
enum class TBevelShape {
  bsBox,
  bsFrame,
  bsTopLine,
  bsBottomLine,
  bsLeftLine,
  bsRightLine,
  bsSpacer
};
enum class TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
  ORM_CLASS(TBevel)
 public:
  explicit TBevel(TComponent* owner);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape value);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle value);

 private:
  TBevelShape shape_ = TBevelShape::bsBox;
  TBevelStyle style_ = TBevelStyle::bsLowered;
};

// Shows a picture it holds by value. Changing a display flag runs the same update as changing the
// picture, so with AutoSize on it also restores the bitmap's size.
class TImage : public TGraphicControl {
  ORM_CLASS(TImage)
 public:
  explicit TImage(TComponent* owner);

  // Edit the picture through this reference; the hook set in the constructor notices the change.
  TPicture& Picture() { return picture_; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);

 protected:
  void Paint() override;

 private:
  void PictureChanged();
  TPicture picture_;
  bool transparent_ = false;
  bool stretch_ = false;
  bool center_ = false;
  bool autoSize_ = false;
};

// A group box of radio buttons made from its items; ItemIndex is the checked one.
class TCustomRadioGroup : public TCustomGroupBox {
  ORM_CLASS_NO_PROPERTIES(TCustomRadioGroup, TCustomGroupBox)
 public:
  explicit TCustomRadioGroup(TComponent* owner);

  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  int ItemIndex() const { return itemIndex_; }
  // Checks a button (or none with -1); fires no click.
  virtual void SetItemIndex(int index);
  int Columns() const { return columns_; }
  void SetColumns(int value);
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  // Throws std::out_of_range for a bad index. A negative one becomes a huge size_t and is caught
  // the same way.
  TRadioButton* Buttons(int index) const { return buttons_.at(static_cast<size_t>(index)); }

  // Whether the user may change the choice now (data-aware groups ask their data link).
  virtual bool CanModify() { return true; }

 protected:
  // A button was checked by the user.
  virtual void ButtonClicked(int index);
  void BoundsChanged(bool sized, bool moved) override;

 private:
  // The button reads the list and the update flag, and calls the protected ButtonClicked.
  friend class TGroupButton;
  void UpdateButtons();
  void ArrangeButtons();
  // Decides how many buttons exist: after an update, button i shows item i.
  TStringList items_;
  // The buttons are components owned by the group; this list just keeps them in item order.
  std::vector<TRadioButton*> buttons_;
  // Either -1 for no choice or a valid position in items_ once an update is over.
  int itemIndex_ = -1;
  int columns_ = 1;
  // True while the group itself checks or unchecks buttons, so that they do not report a click.
  bool updating_ = false;
};

class TRadioGroup : public TCustomRadioGroup {
  ORM_CLASS(TRadioGroup)
 public:
  explicit TRadioGroup(TComponent* owner) : TCustomRadioGroup(owner) {}
};

}  // namespace vcl
