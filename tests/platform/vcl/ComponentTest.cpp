// The component model below the controls: ownership, names, removal notices, published
// properties by name and path, event values, published handlers.
#include "platform/core/Component.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

using namespace core;

namespace {

// The order matters: the names published for the Shade property are matched to these values by
// position, shLight being 0.
enum class TShade { Light, Dark, Black };

// A persistent object that is not a component, held by value inside TProbe, so that a path such as
// "Pen.Name" has something to walk into. Its Name is an ordinary string property and is not
// subject to the naming rules of components.
class TPen : public TPersistent {
  ORM_CLASS(TPen)
 public:
  std::string Name() const { return name_; }
  void SetName(const std::string& v) { name_ = v; }
  int Width() const { return width_; }
  void SetWidth(int v) { width_ = v; }

 private:
  std::string name_ = "pen";
  int width_ = 1;
};
ORM_PROPERTIES(TPen, TPersistent) {
  p.String("Name", &TPen::Name, &TPen::SetName);
  p.Integer("Width", &TPen::Width, &TPen::SetWidth);
}

// A component that records what happens to it and publishes every property kind.
class TProbe : public TComponent {
  ORM_CLASS(TProbe)
 public:
  // A null log turns recording off. The probe keeps only the pointer, so the log must outlive it.
  explicit TProbe(TComponent* owner, std::vector<std::string>* log = nullptr)
      : TComponent(owner), log_(log) {}
  // Runs before the base part is destroyed, so Name() can still be read here.
  ~TProbe() override {
    if (log_) log_->push_back("free " + Name());
  }

  TProbe* Partner() const { return partner_; }
  // Deregisters from the old partner before the pointer is overwritten, as afterwards nothing
  // would know whom to deregister from. Null is accepted and just ends the relation.
  void SetPartner(TProbe* partner) {
    if (partner_) RemoveFreeNotification(partner_);
    partner_ = partner;
    if (partner) FreeNotification(partner);
  }
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& v) { caption_ = v; }
  int Count() const { return count_; }
  void SetCount(int v) { count_ = v; }
  TShade Shade() const { return shade_; }
  void SetShade(TShade v) { shade_ = v; }
  // One bit for each name of the published set, in the order of the names: opOne is 1, opTwo 2,
  // opThree 4.
  unsigned Options() const { return options_; }
  void SetOptions(unsigned v) { options_ = v; }
  bool Active() const { return active_; }
  void SetActive(bool v) { active_ = v; }
  // Hands out the probe's own pen. There is no setter, so the pen's properties can be changed but
  // the pen cannot be swapped.
  TPen& Pen() { return pen_; }

  TNotifyEvent OnChange;
  // Its signature differs from OnChange on purpose; the tests use the pair to check that handlers
  // do not cross over.
  Event<TObject*, int&> OnAdjust;

 protected:
  // Drops the partner when it is being removed; without this partner_ would point at freed memory.
  // The base class gets the notice first to do its own bookkeeping.
  void Notification(TComponent* component, Operation operation) override {
    TComponent::Notification(component, operation);
    if (operation == Operation::Remove && component == partner_) partner_ = nullptr;
  }

 private:
  std::vector<std::string>* log_;
  TProbe* partner_ = nullptr;
  std::string caption_;
  int count_ = 0;
  TShade shade_ = TShade::Light;
  unsigned options_ = 0;
  bool active_ = false;
  TPen pen_;
};
// Publishes the members under the names the tests use for lookup. Pen has only a getter, and both
// events are published by member pointer, so they can be read, cleared and replaced by name.
ORM_PROPERTIES(TProbe, TComponent) {
  p.String("Caption", &TProbe::Caption, &TProbe::SetCaption);
  p.Integer("Count", &TProbe::Count, &TProbe::SetCount);
  p.Enumeration<TShade>("Shade", {"shLight", "shDark", "shBlack"}, &TProbe::Shade,
                        &TProbe::SetShade)
      .Type("TShade");
  p.SetOf("Options", {"opOne", "opTwo", "opThree"}, &TProbe::Options, &TProbe::SetOptions);
  p.Boolean("Active", &TProbe::Active, &TProbe::SetActive);
  p.Object("Pen", [](TProbe& c) { return &c.Pen(); });
  p.EventProperty("OnChange", &TProbe::OnChange);
  p.EventProperty("OnAdjust", &TProbe::OnAdjust);
}

TEST(ComponentOwnership, OwnerFreesWhatItOwnsLastCreatedFirst) {
  std::vector<std::string> log;
  auto* owner = new TProbe(nullptr, &log);
  owner->SetName("owner");
  // The owner takes charge of each new probe, so the pointers need not be kept.
  for (const char* name : {"a", "b", "c"}) (new TProbe(owner, &log))->SetName(name);
  ASSERT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(1)->Name(), "b");
  owner->Free();
  // The owner is logged last, although its own destructor logs before the base destructor runs.
  // The owned components must therefore be gone before the owner's destructor starts.
  EXPECT_EQ(log, (std::vector<std::string>{"free c", "free b", "free a", "free owner"}));
}

TEST(ComponentOwnership, FreedComponentLeavesItsOwner) {
  Owned<TProbe> owner(new TProbe(nullptr));
  auto* a = new TProbe(owner.get());
  auto* b = new TProbe(owner.get());
  b->SetName("b");
  // Freeing a component by hand has to take it off the owner's list, or the owner would free it a
  // second time at the end of the test. b then moves from index 1 to 0.
  a->Free();
  ASSERT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), b);
  EXPECT_EQ(b->ComponentIndex(), 0);
}

TEST(ComponentOwnership, FindComponentIgnoresCaseAndNamesAreUniquePerOwner) {
  Owned<TProbe> owner(new TProbe(nullptr));
  auto* ds = new TProbe(owner.get());
  ds->SetName("cdsMain");
  EXPECT_EQ(owner->FindComponent("CDSMAIN"), ds);
  EXPECT_EQ(owner->FindComponent("cdsBody1"), nullptr);
  auto* other = new TProbe(owner.get());
  // The clash is found without regard to case, and the refused name must leave the old one, here
  // empty, in place.
  EXPECT_THROW(other->SetName("CdsMain"), Exception);
  EXPECT_EQ(other->Name(), "");
}

TEST(ComponentOwnership, ReferringComponentIsToldWhenItsPartnerIsFreed) {
  Owned<TProbe> owner(new TProbe(nullptr));
  // With no owner in common, the notice can reach control only through the FreeNotification made
  // in SetPartner.
  auto* source = new TProbe(nullptr);  // owned elsewhere
  auto* control = new TProbe(owner.get());
  control->SetPartner(source);
  source->Free();
  EXPECT_EQ(control->Partner(), nullptr);
}

TEST(ComponentOwnership, WeakReferenceReadsNullOnceFreeingStarts) {
  auto* probe = new TProbe(nullptr);
  Weak<TProbe> weak(probe);
  EXPECT_EQ(weak.Get(), probe);
  probe->Free();
  EXPECT_EQ(weak.Get(), nullptr);
  EXPECT_FALSE(weak);
}

TEST(PublishedProperties, ReadAndWriteEveryKindByName) {
  TProbe probe(nullptr);
  EXPECT_TRUE(SetStringProp(&probe, "caption", "Hello"));
  EXPECT_EQ(GetStringProp(&probe, "CAPTION"), "Hello");
  EXPECT_TRUE(SetOrdinalProp(&probe, "Count", 42));
  EXPECT_EQ(GetOrdinalProp(&probe, "count").AsInteger(), 42);
  // Ordinals are positions in the enumeration: 2 is the third value, Black.
  EXPECT_TRUE(SetOrdinalProp(&probe, "Shade", 2));
  EXPECT_EQ(probe.Shade(), TShade::Black);
  const PropertyInfo* shade = FindProperty(&probe, "Shade");
  ASSERT_NE(shade, nullptr);
  EXPECT_EQ(shade->kind, PropertyKind::Enumeration);
  EXPECT_EQ(shade->typeName, "TShade");
  EXPECT_EQ(FindProperty(&probe, "Options")->kind, PropertyKind::Set);
  EXPECT_EQ(FindProperty(&probe, "Pen")->kind, PropertyKind::Object);
  EXPECT_EQ(FindProperty(&probe, "Pen")->typeName, "TPen");
  EXPECT_EQ(FindProperty(&probe, "OnChange")->kind, PropertyKind::Event);
  EXPECT_EQ(FindProperty(&probe, "Active")->typeName, "Boolean");
}

// Code can try a property on a component that may not have it: reads give an empty value and
// writes return false, with no exception. An empty string is therefore no proof of absence, since
// an unset Caption reads the same; FindProperty tells the two apart.
TEST(PublishedProperties, MissingPropertyIsAbsentNotAnError) {
  TProbe probe(nullptr);
  EXPECT_EQ(FindProperty(&probe, "DataField"), nullptr);
  EXPECT_EQ(GetStringProp(&probe, "DataField"), "");
  EXPECT_TRUE(GetOrdinalProp(&probe, "ReadOnly").IsEmpty());
  EXPECT_EQ(GetObjectProp(&probe, "DataSource"), nullptr);
  EXPECT_FALSE(GetEventProp(&probe, "OnValidate").has_value());
  EXPECT_FALSE(SetStringProp(&probe, "DataField", "TA001"));
  EXPECT_FALSE(SetOrdinalProp(&probe, "Color", 255));
  EXPECT_FALSE(SetEventProp(&probe, "OnValidate", std::any()));
  // A string property is not an ordinal and the other way round.
  EXPECT_FALSE(SetOrdinalProp(&probe, "Caption", 1));
  EXPECT_FALSE(SetStringProp(&probe, "Count", "1"));
}

TEST(PublishedProperties, PathWalksIntoObjectProperties) {
  TProbe probe(nullptr);
  PropertyTarget target = FindPropertyPath(&probe, "Pen.Name");
  ASSERT_TRUE(target);
  // The target names the object that holds the last segment, the pen and not the probe. The
  // property must be written on that object.
  EXPECT_EQ(target.object, &probe.Pen());
  EXPECT_TRUE(SetPropertyFromText(target.object, *target.property, "thick"));
  EXPECT_EQ(probe.Pen().Name(), "thick");
  EXPECT_FALSE(FindPropertyPath(&probe, "Pen.Colour"));      // missing last segment
  EXPECT_FALSE(FindPropertyPath(&probe, "Brush.Name"));      // missing first segment
  EXPECT_FALSE(FindPropertyPath(&probe, "Caption.Length"));  // not an object
}

struct TextCase {
  const char* property;
  const char* text;
  // When false, only the refusal is checked and the ordinal below is ignored.
  bool accepted;
  int64_t ordinal;  // read back when accepted
};

class PropertyFromText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PropertyFromText, TakesTheTextForms) {
  const TextCase& c = GetParam();
  TProbe probe(nullptr);
  const PropertyInfo* p = FindProperty(&probe, c.property);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(SetPropertyFromText(&probe, *p, c.text), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(GetOrdinalProp(&probe, c.property).AsInt64(), c.ordinal);
  }
}

// Blanks around a number are dropped. 6666666666666666666 fits 64 bits but not an int, so it must
// be refused and not cut down, while -2147483648 is the lowest int and passes. The set
// "[opOne,opThree]" gives 1 + 4 = 5.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PropertyFromText,
    ::testing::Values(TextCase{"Count", " 17 ", true, 17}, TextCase{"Count", "seventeen", false, 0},
                      TextCase{"Count", "6666666666666666666", false, 0},
                      TextCase{"Count", "-2147483648", true, INT32_MIN},
                      TextCase{"Shade", "shDark", true, 1}, TextCase{"Shade", "SHBLACK", true, 2},
                      TextCase{"Shade", "shPurple", false, 0},
                      TextCase{"Options", "[opOne,opThree]", true, 5},
                      TextCase{"Options", "[]", true, 0}, TextCase{"Active", "True", true, 1},
                      TextCase{"Active", "yes", false, 0}));

TEST(EventProperties, SavedClearedAndPutBack) {
  TProbe probe(nullptr);
  int calls = 0;
  probe.OnChange = TNotifyEvent([&](TObject*) { ++calls; });
  std::any saved = GetEventProp(&probe, "OnChange");
  ASSERT_TRUE(saved.has_value());
  // An empty std::any clears the event, and calling a cleared event does nothing.
  EXPECT_TRUE(SetEventProp(&probe, "OnChange", std::any()));
  probe.OnChange(&probe);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(SetEventProp(&probe, "OnChange", saved));
  probe.OnChange(&probe);
  EXPECT_EQ(calls, 1);
  // A handler of another signature is refused and the event keeps its handler.
  probe.OnAdjust = Event<TObject*, int&>([](TObject*, int& v) { v = 0; });
  EXPECT_FALSE(SetEventProp(&probe, "OnChange", GetEventProp(&probe, "OnAdjust")));
  probe.OnChange(&probe);
  // The count goes from 1 to 2, which shows that the refused assignment left the first handler in
  // place.
  EXPECT_EQ(calls, 2);
  TNotifyEvent::Handler other = [](TObject*) {};
  // A bare handler wrapped in std::any is checked for its signature just like a value read from an
  // event.
  EXPECT_FALSE(SetEventProp(&probe, "OnAdjust", std::any(other)));
}

// A root that publishes handlers and binds its own events to them by name.
class TProbeRoot : public TProbe {
 public:
  // Ties each name to this instance and a member function, so BindEvent can later find the handler
  // from text alone.
  TProbeRoot() : TProbe(nullptr) {
    PublishHandler("ProbeChange", this, &TProbeRoot::ProbeChange);
    PublishHandler("ProbeAdjust", this, &TProbeRoot::ProbeAdjust);
  }
  void ProbeChange(TObject*) { ++changes; }
  void ProbeAdjust(TObject*, int& value) { value = 42; }
  int changes = 0;
};

TEST(EventProperties, BoundEventsKnowTheNameOfTheirHandler) {
  TProbeRoot root;
  // Declared after root, so it is destroyed first and leaves its owner's list; root never tries to
  // free an object on the stack.
  TProbe child(&root);
  // The name is looked up among the handlers root published, while the event belongs to the child.
  ASSERT_TRUE(root.BindEvent(&child, "OnChange", "ProbeChange"));
  EXPECT_EQ(child.OnChange.HandlerName(), "ProbeChange");
  EXPECT_EQ(GetEventHandlerName(&child, "onchange"), "ProbeChange");
  child.OnChange(&child);
  EXPECT_EQ(root.changes, 1);
  // The name survives saving and putting back, by name and by value.
  std::any saved = GetEventProp(&child, "OnChange");
  EXPECT_TRUE(SetEventProp(&child, "OnChange", std::any()));
  EXPECT_EQ(child.OnChange.HandlerName(), "");
  EXPECT_TRUE(SetEventProp(&child, "OnChange", saved));
  EXPECT_EQ(child.OnChange.HandlerName(), "ProbeChange");
  // Copying an event copies the handler's name along with the handler, so the name returns after
  // Clear.
  TNotifyEvent copy = child.OnChange;
  child.OnChange.Clear();
  child.OnChange = copy;
  EXPECT_EQ(child.OnChange.HandlerName(), "ProbeChange");
  ASSERT_TRUE(TNotifyEvent::HandlerOf(saved));
  // HandlerOf takes the callable out of the saved value, so it can be called without any event;
  // changes goes from 1 to 2.
  TNotifyEvent::HandlerOf(saved)(&child);
  EXPECT_EQ(root.changes, 2);
  // A handler assigned in code has no name; binding across signatures is refused.
  child.OnChange = TNotifyEvent([](TObject*) {});
  EXPECT_EQ(GetEventHandlerName(&child, "OnChange"), "");
  EXPECT_FALSE(root.BindEvent(&child, "OnChange", "ProbeAdjust"));
  EXPECT_FALSE(root.BindEvent(&child, "OnChange", "ProbeMissing"));
  EXPECT_EQ(GetEventHandlerName(&child, "OnMissing"), "");
  // A published handler taken in code keeps its name.
  child.OnAdjust = root.PublishedEvent<Event<TObject*, int&>>("ProbeAdjust");
  EXPECT_EQ(child.OnAdjust.HandlerName(), "ProbeAdjust");
  int value = 0;
  child.OnAdjust(&child, value);
  EXPECT_EQ(value, 42);
  // A wrong signature and an unknown name both give an event that tests as false.
  EXPECT_FALSE(root.PublishedEvent<TNotifyEvent>("ProbeAdjust"));
  EXPECT_FALSE(root.PublishedEvent<TNotifyEvent>("ProbeMissing"));
}

TEST(PublishedHandlers, BindByNameAndCallTheMostDerivedMember) {
  struct TBase : TProbe {
    explicit TBase(TComponent* owner) : TProbe(owner) {
      // The pointer names TBase::ItemChange, but a call through a pointer to a virtual member goes
      // to the override. A derived class thus replaces the handler without publishing it again.
      PublishHandler("ItemChange", this, &TBase::ItemChange);
      PublishHandler("ItemAdjust", this, &TBase::ItemAdjust);
    }
    virtual void ItemChange(TObject*) { calls.push_back("base"); }
    void ItemAdjust(TObject*, int& value) { value *= 2; }
    std::vector<std::string> calls;
  };
  struct TDerived : TBase {
    using TBase::TBase;
    // Logs before calling the base version, which gives the order "derived", "base" checked below.
    void ItemChange(TObject* sender) override {
      calls.push_back("derived");
      TBase::ItemChange(sender);
    }
  };
  TDerived form(nullptr);
  // Owned by the form, which frees it when the test ends.
  auto* item = new TProbe(&form);
  EXPECT_TRUE(form.BindEvent(item, "OnChange", "ItemChange"));
  EXPECT_TRUE(form.BindEvent(item, "OnAdjust", "ItemAdjust"));
  EXPECT_FALSE(form.BindEvent(item, "OnChange", "ItemAdjust"));  // signatures differ
  EXPECT_FALSE(form.BindEvent(item, "OnChange", "NoSuchHandler"));
  item->OnChange(item);
  // ItemAdjust works on the caller's variable through the reference: 21 * 2 = 42.
  int value = 21;
  item->OnAdjust(item, value);
  EXPECT_EQ(form.calls, (std::vector<std::string>{"derived", "base"}));
  EXPECT_EQ(value, 42);
}

}  // namespace
