// String lists: lines, name=value pairs, delimited text, sorted search, owned objects.
#include "platform/vcl/Classes.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

using namespace vcl;

namespace {

// A CR LF pair is one break, and a lone CR or LF is one too. Text() writes CR LF after each line,
// the last included, so mixed breaks do not come back as they were.
TEST(StringList, TextSplitsAtEveryLineBreakAndAFinalBreakAddsNoLine) {
  TStringList list;
  list.SetText("a\r\nb\nc\rd\r\n");
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
  list.SetText("\r\n\r\nx");
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"", "", "x"}));
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  list.Add("M11_TABLE=PURTA");
  list.Add("M11_KEY=TA001,TA002");
  EXPECT_EQ(list.Values("m11_key"), "TA001,TA002");
  EXPECT_EQ(list.Names(0), "M11_TABLE");
  EXPECT_EQ(list.ValueFromIndex(0), "PURTA");
  // A missing name reads as an empty string, so Values alone cannot tell it from a line with
  // nothing after the equals sign.
  EXPECT_EQ(list.Values("D11_TABLE"), "");
  list.SetValues("D11_TABLE", "PURTB");
  EXPECT_EQ(list.Count(), 3);
  list.SetValues("M11_TABLE", "");  // an empty value deletes the line
  EXPECT_EQ(list.IndexOfName("M11_TABLE"), -1);
  EXPECT_EQ(list.Count(), 2);
}

struct DelimitedCase {
  const char* text;
  std::vector<std::string> items;
};

class CommaText : public ::testing::TestWithParam<DelimitedCase> {};

TEST_P(CommaText, SplitsLikeThePlatform) {
  TStringList list;
  list.SetCommaText(GetParam().text);
  EXPECT_EQ(list.ToVector(), GetParam().items);
}

// A blank separates items just as a comma does, unless quotes enclose it, and a doubled quote
// inside quotes stands for one. A trailing comma adds an empty item, while an empty text gives no
// items.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommaText,
    ::testing::Values(DelimitedCase{"a,b,c", {"a", "b", "c"}},
                      DelimitedCase{"\"a b\",c", {"a b", "c"}}, DelimitedCase{"a b", {"a", "b"}},
                      DelimitedCase{"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
                      DelimitedCase{"a,,b", {"a", "", "b"}}, DelimitedCase{"a,", {"a", ""}},
                      DelimitedCase{"", {}}));

// A blank, a comma or a quote inside an item each force quoting; "c" stays bare. Reading the
// result back must give the same list.
TEST(StringList, CommaTextQuotesWhatNeedsIt) {
  TStringList list;
  list.Assign(std::vector<std::string>{"a b", "c", "d,e", "q\"q"});
  EXPECT_EQ(list.CommaText(), "\"a b\",c,\"d,e\",\"q\"\"q\"");
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_TRUE(back.Equals(list));
}

TEST(StringList, FindIsABinarySearchEvenOnAnUnsortedList) {
  TStringList keys;
  keys.Assign(std::vector<std::string>{"C", "B", "A"});  // the server's order
  int index = -1;
  // Halving starts at B, goes right for C and meets only A, so C is missed although it is the
  // first line.
  EXPECT_FALSE(keys.Find("C", index));  // not found where a sorted list would have it
  keys.SetSorted(true);
  EXPECT_EQ(keys.ToVector(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(keys.Find("b", index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(keys.Add("AA"), 1);  // a sorted list places new lines in order
  // Case is ignored here as well: "aa" matches "AA", so the index of the existing line comes back
  // and the count stays at 4.
  EXPECT_EQ(keys.Add("aa"), 1);  // duplicates are ignored by default
  EXPECT_EQ(keys.Count(), 4);
  keys.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(keys.Add("C"), core::EListError);
}

TEST(StringList, OwnedObjectsGoWithTheirLines) {
  // Counts living instances through a reference, so the counter has to be declared outside the
  // block that holds the list.
  struct TCounted : core::TObject {
    explicit TCounted(int& live) : live_(live) { ++live_; }
    ~TCounted() override { --live_; }
    int& live_;
  };
  int live = 0;
  {
    TStringList list;
    list.SetOwnsObjects(true);
    list.AddObject("a", new TCounted(live));
    list.AddObject("b", new TCounted(live));
    list.AddObject("c", new TCounted(live));
    list.Delete(0);
    EXPECT_EQ(live, 2);
    // Replacing an object frees the old one: one more and one less keeps the count at 2.
    list.PutObject(0, new TCounted(live));
    EXPECT_EQ(live, 2);
  }
  EXPECT_EQ(live, 0);
}

TEST(StringList, ChangesInsideAnUpdateAreToldOnceAtTheEnd) {
  TStringList list;
  std::vector<TStringsChange::Kind> told;
  list.SetOwnerHook([&](const TStringsChange& c) { told.push_back(c.kind); });
  list.Add("a");
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  // Only the first Add, made before BeginUpdate, has been told. The two inside the update are
  // folded into the single Reset that EndUpdate sends.
  EXPECT_EQ(told.size(), 1u);
  list.EndUpdate();
  EXPECT_EQ(told, (std::vector<TStringsChange::Kind>{TStringsChange::Kind::Inserted,
                                                     TStringsChange::Kind::Reset}));
}

TEST(StringList, IndexOutOfBoundsRaises) {
  TStringList list;
  EXPECT_THROW(list.Strings(0), core::EListError);
  EXPECT_THROW(list.Delete(-1), core::EListError);
  EXPECT_THROW(list.Insert(1, "x"), core::EListError);
}

}  // namespace
