// XML documents in plain files: the handle table, the cursor, editing, saving and loading back, and
// the refusals that keep hostile or unwritable input from crashing a game or corrupting its files.
#include "XmlFixture.h"
#include "00_Platform.h"
#include "15_XML.h"
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
// The exact declaration XMLSave writes ahead of the root of a document made with XMLCreate. Tests
// compare either a saved file's prefix or its whole text against it, so any change in how the
// writer forms its declaration shows up here.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
}

// The table holds ten slots, numbered 1 to 10. XMLCreate and XMLOpen draw from that one table, and
// a slot freed by XMLClose is handed out again.
TEST_F(XmlTest, TenDocumentsOpenTheEleventhIsRefusedAndAFreedHandleIsReused) {
  ydxtest::WriteFile("doc.xml", "<a/>");
  // Odd i creates and even i opens a file, so both paths fill the same table. Each returned handle
  // equals i, which shows that an empty table hands out 1, 2, … 10 in order.
  for (int i = 1; i <= 10; i++) ASSERT_EQ(i % 2 ? Yandorix.XMLCreate("r") : Yandorix.XMLOpen("doc.xml"), i);
  // With all ten slots taken, both calls return 0 and log the limit. The log prefix names the
  // calling function, and for XMLOpen it also names the file in quotes.
  EXPECT_EQ(Yandorix.XMLCreate("r"), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLCreate()] Error: reached maximum limit of XML opened(10)\n"));
  EXPECT_EQ(Yandorix.XMLOpen("doc.xml"), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLOpen('doc.xml')] Error: reached maximum limit of XML opened(10)\n"));

  // Once closed, handle 4 is refused by cursor operations and logged as invalid, until a new
  // document takes the slot.
  Yandorix.XMLClose(4);
  EXPECT_EQ(Yandorix.XMLNodeFirst(4), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLNodeFirst(4)] Error: invalid XML handle.\n"));
  // Slot 4 is the only free one, so the reopened document lands there. The root's name then shows
  // the handle reaches the newly parsed document, not whatever was there before.
  EXPECT_EQ(Yandorix.XMLOpen("doc.xml"), 4);
  EXPECT_EQ(Yandorix.XMLNodeFirst(4), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(4), "a");
}

// Handles 0, 11 and -1 lie outside the 1..10 range; 3 is inside the range but was never filled.
// Every call returns 0 or nullptr, and neither the plain save nor the archive save creates a file.
TEST_F(XmlTest, EveryOperationRefusesABadHandle) {
  for (int h : {0, 11, -1, 3}) {
    EXPECT_EQ(Yandorix.XMLNodeFirst(h), 0);
    EXPECT_EQ(Yandorix.XMLNodePointTo(h, 1, "a"), 0);
    EXPECT_EQ(Yandorix.XMLNodeCreate(h, "a"), 0);
    EXPECT_EQ(Yandorix.XMLAttributeSet(h, "a", 1), 0);
    EXPECT_EQ(Yandorix.XMLTextGet(h), nullptr);
    EXPECT_EQ(Yandorix.XMLSave(h, "out.xml"), 0);
    EXPECT_EQ(Yandorix.XMLSave(h, "out.dpf", "block"), 0);
    Yandorix.XMLClose(h);   // ignored
  }
  // The log prefix quotes the handle exactly as the caller passed it, even when it is out of
  // range.
  EXPECT_TRUE(Logged(" . [Yandorix.XMLAttributeSet(11)] Error: invalid XML handle.\n"));
  EXPECT_TRUE(Logged(" . [Yandorix.XMLSave(0)] Error: invalid XML handle.\n"));
  EXPECT_FALSE(ydxtest::FileExists("out.xml"));
  EXPECT_FALSE(ydxtest::FileExists("out.dpf"));
}

// Nine slots are taken, leaving exactly one. Every failed open below must release that slot, or
// the final open could not come back as handle 10.
TEST_F(XmlTest, ADocumentThatFailsToParseKeepsNoSlot) {
  for (int i = 0; i < 9; i++) ASSERT_GT(Yandorix.XMLCreate("r"), 0);
  // Positions are 1-based. In "<a><b></a>" the first six characters are "<a><b>", so the
  // mismatched end tag starts at column 7.
  EXPECT_EQ(OpenText("<a><b></a>", "bad.xml"), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLOpen('bad.xml')] Error: line 1, column 7: the end tag </a> does not close <b>.\n"));
  // A file that cannot be opened is reported without a line and column, since no parsing took
  // place.
  EXPECT_EQ(Yandorix.XMLOpen("missing.xml"), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLOpen('missing.xml')] Error: Failed to open file\n"));
  EXPECT_EQ(OpenText("", "empty.xml"), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLOpen('empty.xml')] Error: line 1, column 1: the document has no root element.\n"));
  // Three failed opens leave the count at nine, so the next open is given the last slot, 10.
  EXPECT_EQ(OpenSlots(), 9);
  EXPECT_EQ(OpenText("<a/>"), 10);
}

TEST_F(XmlTest, CreatedDocumentSavesWithItsDeclarationAndReadsBackAsBuilt) {
  // XMLCreate leaves the cursor on the new root; otherwise XMLNodeGetName would have no element to
  // name right away.
  int h = Yandorix.XMLCreate("setup");
  ASSERT_GT(h, 0);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "setup");
  // The comment is attached to the root. After the file is read back, XMLCommentGet returns it
  // with its padding spaces intact.
  ASSERT_EQ(Yandorix.XMLCommentSet(h, " made by a test "), 1);
  // XMLNodeCreate adds a child and moves the cursor onto it, so the attribute and text calls that
  // follow all land on "level".
  ASSERT_EQ(Yandorix.XMLNodeCreate(h, "level"), 1);
  // The value holds a quote, an ampersand and angle brackets. The writer has to escape them,
  // because the read-back compares the raw string.
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "name", "Caves \"deep\" & <dark>"), 1);
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "width", -640), 1);
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "speed", 0.1), 1);
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "scale", 0.3f), 1);
  EXPECT_EQ(Yandorix.XMLTextSet(h, "line one\nline two"), 1);
  // "tile" becomes the cursor. Two XMLNodeParent calls then climb tile → level → setup, so "empty"
  // is created as the root's second child rather than a child of "level".
  ASSERT_EQ(Yandorix.XMLNodeCreate(h, "tile"), 1);
  ASSERT_EQ(Yandorix.XMLNodeParent(h), 1);
  ASSERT_EQ(Yandorix.XMLNodeParent(h), 1);
  ASSERT_EQ(Yandorix.XMLNodeCreate(h, "empty"), 1);
  // The target path runs through directories this test does not create, and the save still
  // succeeds.
  ASSERT_EQ(Yandorix.XMLSave(h, "saved/levels/one.xml"), 1);

  std::string file = ydxtest::ReadFile("saved/levels/one.xml");
  // Only the declaration prefix is compared; the rest of the file depends on layout, which other
  // tests pin down.
  EXPECT_EQ(file.compare(0, strlen(kDeclaration), kDeclaration), 0) << file;

  int back = Yandorix.XMLOpen("saved/levels/one.xml");
  ASSERT_GT(back, 0);
  EXPECT_EQ(Yandorix.XMLNodeChild(back), 0);   // nothing pointed yet
  ASSERT_EQ(Yandorix.XMLNodeFirst(back), 1);
  EXPECT_STREQ(Yandorix.XMLCommentGet(back), " made by a test ");
  // The count is followed by exactly that many names, and the first must be the root's. This call
  // lands on "level", the first matching child at each step.
  ASSERT_EQ(Yandorix.XMLNodePointTo(back, 2, "setup", "level"), 1);
  const char* name = nullptr;
  int width = 0;
  double speed = 0, scale = 0;
  EXPECT_EQ(Yandorix.XMLAttributeGet(back, "name", &name), 1);
  EXPECT_STREQ(name, "Caves \"deep\" & <dark>");
  EXPECT_EQ(Yandorix.XMLAttributeGet(back, "width", &width), 1);
  EXPECT_EQ(width, -640);
  EXPECT_EQ(Yandorix.XMLAttributeGet(back, "speed", &speed), 1);
  // Exact equality on 0.1 holds only because the saved text carries enough digits for the parsed
  // double to match bit for bit.
  EXPECT_EQ(speed, 0.1);
  EXPECT_EQ(Yandorix.XMLAttributeGet(back, "scale", &scale), 1);
  // The float attribute is read through the double overload and narrowed before comparing. The
  // check is that the narrowing gives back the same float.
  EXPECT_EQ((float)scale, 0.3f);
  EXPECT_STREQ(Yandorix.XMLTextGet(back), "line one\nline two");
  ASSERT_EQ(Yandorix.XMLNodeChild(back), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(back), "tile");
  ASSERT_EQ(Yandorix.XMLNodePointTo(back, 2, "setup", "empty"), 1);
  // An element with no text yields nullptr, not an empty string.
  EXPECT_EQ(Yandorix.XMLTextGet(back), nullptr);
}

TEST_F(XmlTest, NumbersReadBackExactly) {
  int h = Yandorix.XMLCreate("n");
  // 4.9e-324 is the smallest positive subnormal double and 1.7976931348623157e308 the largest
  // finite one. Both ends of the range must survive writing and parsing unchanged.
  const double doubles[] = {1.0 / 3, 0.1, -2.5e17, 4.9e-324, 1.7976931348623157e308, 123456789.123456789};
  // 16777217.0f cannot be held in a float and is stored as 16777216, while 1e-45f rounds to the
  // smallest float subnormal. The comparison uses the stored floats, so it checks what was
  // actually held.
  const float floats[] = {1.0f / 3, 0.1f, 16777217.0f, 1e-45f};
  char name[16];
  for (size_t i = 0; i < sizeof doubles / sizeof *doubles; i++) {
    // Names run d0..d5 here and f0..f3 below, well inside the 16-byte buffer.
    snprintf(name, sizeof name, "d%zu", i);
    ASSERT_EQ(Yandorix.XMLAttributeSet(h, name, doubles[i]), 1);
  }
  for (size_t i = 0; i < sizeof floats / sizeof *floats; i++) {
    snprintf(name, sizeof name, "f%zu", i);
    ASSERT_EQ(Yandorix.XMLAttributeSet(h, name, floats[i]), 1);
  }
  // INT_MIN and INT_MAX check that the int overload writes the full range, including the sign of
  // the most negative value.
  Yandorix.XMLAttributeSet(h, "low", INT_MIN);
  Yandorix.XMLAttributeSet(h, "high", INT_MAX);
  ASSERT_EQ(Yandorix.XMLSave(h, "n.xml"), 1);
  int back = Yandorix.XMLOpen("n.xml");
  ASSERT_EQ(Yandorix.XMLNodeFirst(back), 1);
  double value;
  for (size_t i = 0; i < sizeof doubles / sizeof *doubles; i++) {
    snprintf(name, sizeof name, "d%zu", i);
    ASSERT_EQ(Yandorix.XMLAttributeGet(back, name, &value), 1);
    EXPECT_EQ(value, doubles[i]) << name;
  }
  for (size_t i = 0; i < sizeof floats / sizeof *floats; i++) {
    snprintf(name, sizeof name, "f%zu", i);
    ASSERT_EQ(Yandorix.XMLAttributeGet(back, name, &value), 1);
    // Narrowing the parsed double back to float must reproduce the float exactly. This holds if
    // the float's text carries at least the digits a float needs.
    EXPECT_EQ((float)value, floats[i]) << name;
  }
  int number;
  EXPECT_EQ(Yandorix.XMLAttributeGet(back, "low", &number), 1);
  EXPECT_EQ(number, INT_MIN);
  EXPECT_EQ(Yandorix.XMLAttributeGet(back, "high", &number), 1);
  EXPECT_EQ(number, INT_MAX);
}

TEST_F(XmlTest, NumbersAreWrittenAsPeopleWriteThem) {
  int h = Yandorix.XMLCreate("n");
  // Each entry pairs a double with the text XMLAttributeGet must return: the shortest form that
  // reads back exactly. So 100.0 gives "100", 1e20 gives "1e+20", and 0.1 + 0.2 needs all 17
  // significant digits.
  const struct {
    double value;
    const char* text;
  } doubles[] = {{0.1, "0.1"}, {0.5, "0.5"}, {1e20, "1e+20"}, {-2.0, "-2"}, {100.0, "100"},
                 {1.0 / 3, "0.3333333333333333"}, {0.1 + 0.2, "0.30000000000000004"}};
  char* text = NULL;
  for (const auto& entry : doubles) {
    ASSERT_EQ(Yandorix.XMLAttributeSet(h, "v", entry.value), 1);
    // The text is read back from the same handle with no save in between, so the formatting is
    // fixed when the value is set, not when the file is written.
    ASSERT_EQ(Yandorix.XMLAttributeGet(h, "v", &text), 1);
    EXPECT_STREQ(text, entry.text);
  }
  // Floats take the digits a float needs, not those of the double it widens to.
  ASSERT_EQ(Yandorix.XMLAttributeSet(h, "v", 0.1f), 1);
  ASSERT_EQ(Yandorix.XMLAttributeGet(h, "v", &text), 1);
  EXPECT_STREQ(text, "0.1");
  // Widened to double, 12.345f carries many more significant digits, yet the text stays "12.345".
  // The float overload therefore formats with float precision.
  ASSERT_EQ(Yandorix.XMLAttributeSet(h, "v", 12.345f), 1);
  ASSERT_EQ(Yandorix.XMLAttributeGet(h, "v", &text), 1);
  EXPECT_STREQ(text, "12.345");
  // When the attribute is missing, the string out-parameter is set to nullptr. The int
  // out-parameter in the next test is left alone in the same case.
  EXPECT_EQ(Yandorix.XMLAttributeGet(h, "absent", &text), 0);
  EXPECT_EQ(text, nullptr);
}

TEST_F(XmlTest, IntegerAttributesReadAsFarAsTheirDigitsAndRefuseWhatDoesNotFit) {
  // p has digits and then letters, and q has no digits. r is INT_MAX + 1 and s is INT_MIN - 1. t
  // has a leading blank, and u is beyond any 64-bit integer.
  int h = OpenText("<a p='12abc' q='abc' r='2147483648' s='-2147483649' t=' -7' u='99999999999999999999'/>");
  ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
  // The preset value 5 lets a refusal, which must leave the variable untouched, be told apart from
  // a write.
  int value = 5;
  EXPECT_EQ(Yandorix.XMLAttributeGet(h, "p", &value), 1);
  // Reading stops at the first non-digit, so "12abc" yields 12 and still counts as success.
  EXPECT_EQ(value, 12);
  value = 5;
  for (const char* refused : {"q", "r", "s", "u", "missing"}) {
    EXPECT_EQ(Yandorix.XMLAttributeGet(h, refused, &value), 0) << refused;
    EXPECT_EQ(value, 5) << refused;
  }
  // A leading blank is skipped before the sign, so " -7" reads as -7.
  EXPECT_EQ(Yandorix.XMLAttributeGet(h, "t", &value), 1);
  EXPECT_EQ(value, -7);
  double real;
  // The double overload also refuses text that does not start with a number.
  EXPECT_EQ(Yandorix.XMLAttributeGet(h, "q", &real), 0);
  const char* text = "unchanged";
  EXPECT_EQ(Yandorix.XMLAttributeGet(h, "missing", &text), 0);
  EXPECT_EQ(text, nullptr);
}

// XMLNodeNext passes over comments and text to reach the next element. XMLNodePrev returns 0 when
// the node just before the cursor is a comment or text. A failed move leaves the cursor where it
// was.
TEST_F(XmlTest, CursorWalksElementsOnly) {
  int h = OpenText("<r><a/><!--between--><b/>text<c><d/></c></r>");
  ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
  EXPECT_EQ(Yandorix.XMLNodeParent(h), 0);   // the root's parent is the document
  EXPECT_EQ(Yandorix.XMLNodeNext(h), 0);
  // XMLNodeChild lands on the first element child, here "a".
  ASSERT_EQ(Yandorix.XMLNodeChild(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "a");
  EXPECT_EQ(Yandorix.XMLNodePrev(h), 0);
  ASSERT_EQ(Yandorix.XMLNodeNext(h), 1);   // over the comment
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "b");
  EXPECT_EQ(Yandorix.XMLNodePrev(h), 0);   // the comment stops it
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "b");
  ASSERT_EQ(Yandorix.XMLNodeNext(h), 1);   // over the text
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "c");
  EXPECT_EQ(Yandorix.XMLNodePrev(h), 0);
  // "c" is the last element, so XMLNodeNext fails and the cursor stays on "c" for the descent that
  // follows.
  EXPECT_EQ(Yandorix.XMLNodeNext(h), 0);
  ASSERT_EQ(Yandorix.XMLNodeChild(h), 1);
  // "d" has no children. The failed descent leaves the cursor on "d", which the name check
  // confirms.
  EXPECT_EQ(Yandorix.XMLNodeChild(h), 0);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "d");
  ASSERT_EQ(Yandorix.XMLNodeParent(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "c");
  // A second document is open at the same time. Its cursor moves on its own, and nothing pulls the
  // first document's cursor off "c".
  int ab = OpenText("<r><a/><b/></r>", "ab.xml");
  ASSERT_EQ(Yandorix.XMLNodePointTo(ab, 2, "r", "b"), 1);
  // With only an element before "b", XMLNodePrev succeeds. This is the contrast with the comment
  // and text cases above.
  ASSERT_EQ(Yandorix.XMLNodePrev(ab), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(ab), "a");
}

TEST_F(XmlTest, PointToFollowsNamesOrLeavesTheCursorWhereItWas) {
  int h = OpenText("<a><x/><b><c/></b><b id='second'/></a>");
  // The path fails at "missing". The cursor is not moved, not even to the "a" that did match, so
  // the fresh document still has nothing pointed.
  EXPECT_EQ(Yandorix.XMLNodePointTo(h, 2, "a", "missing"), 0);
  EXPECT_EQ(Yandorix.XMLNodeGetName(h), nullptr);   // still nothing pointed
  // Operations that need an element log that none is pointed. Handle 1 appears because this is the
  // only document open.
  EXPECT_TRUE(Logged(" . [Yandorix.XMLNodeGetName(1)] Error: there is not an element pointed.\n"));
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "a", "b"), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLAttributeSet(1)] Error: there is not an element pointed.\n"));
  ASSERT_EQ(Yandorix.XMLNodePointTo(h, 3, "a", "b", "c"), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "c");
  // The first name is compared with the root. "b" exists one level down but is not the root, so
  // the whole call fails.
  EXPECT_EQ(Yandorix.XMLNodePointTo(h, 2, "b", "c"), 0);   // the first name is the root's
  // A count of zero or below, or any null name, is refused. The cursor stays on "c", as the name
  // check after these calls shows.
  EXPECT_EQ(Yandorix.XMLNodePointTo(h, 0, "a"), 0);
  EXPECT_EQ(Yandorix.XMLNodePointTo(h, -1, "a"), 0);
  EXPECT_EQ(Yandorix.XMLNodePointTo(h, 1, nullptr), 0);
  EXPECT_EQ(Yandorix.XMLNodePointTo(h, 2, "a", nullptr), 0);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "c");
  ASSERT_EQ(Yandorix.XMLNodePointTo(h, 2, "a", "b"), 1);
  const char* id = "x";
  // At each level the first child with the matching name is taken. Here that is the "b" without an
  // id, so the read fails.
  EXPECT_EQ(Yandorix.XMLAttributeGet(h, "id", &id), 0);   // the first "b", not the second
}

// XMLNodeStore remembers one element per handle and XMLNodeRestore returns to it. XMLNodeRemove
// deletes the element under the cursor and moves the cursor to its parent. A stored element inside
// the removed branch is forgotten.
TEST_F(XmlTest, RemovingAnElementMovesTheCursorUpAndForgetsWhatWasStoredInside) {
  int h = OpenText("<r><a><b/></a><keep/></r>");
  ASSERT_EQ(Yandorix.XMLNodePointTo(h, 3, "r", "a", "b"), 1);
  // "b" is stored. The cursor then climbs to "a", whose removal takes "b" with it.
  ASSERT_EQ(Yandorix.XMLNodeStore(h), 1);
  ASSERT_EQ(Yandorix.XMLNodeParent(h), 1);
  ASSERT_EQ(Yandorix.XMLNodeRemove(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "r");
  // The stored "b" went with "a", so XMLNodeRestore fails and the cursor stays on "r".
  EXPECT_EQ(Yandorix.XMLNodeRestore(h), 0);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "r");
  ASSERT_EQ(Yandorix.XMLNodeChild(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "keep");

  // A stored element outside the removed branch stays.
  ASSERT_EQ(Yandorix.XMLNodePointTo(h, 1, "r"), 1);
  // Storing the root and then removing its child "keep" leaves the stored element alive, so
  // XMLNodeRestore succeeds.
  ASSERT_EQ(Yandorix.XMLNodeStore(h), 1);
  ASSERT_EQ(Yandorix.XMLNodeChild(h), 1);
  ASSERT_EQ(Yandorix.XMLNodeRemove(h), 1);
  ASSERT_EQ(Yandorix.XMLNodeRestore(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "r");

  // Without the root nothing is pointed, and there is no XML document to write.
  ASSERT_EQ(Yandorix.XMLNodeRemove(h), 1);
  EXPECT_EQ(Yandorix.XMLNodeRemove(h), 0);
  EXPECT_EQ(Yandorix.XMLNodeRestore(h), 0);
  // XMLNodeFirst fails because the document has no root left. XMLSave refuses to write and creates
  // no file.
  EXPECT_EQ(Yandorix.XMLNodeFirst(h), 0);
  EXPECT_EQ(Yandorix.XMLSave(h, "rootless.xml"), 0);
  EXPECT_FALSE(ydxtest::FileExists("rootless.xml"));
}

TEST_F(XmlTest, TextAndCommentsWorkOnTheFirstOfTheirKind) {
  // Text and comment calls act on the root's first text node and first comment, wherever those sit
  // among its children.
  int h = OpenText("<r><!--first--><e/>one<!--second-->two</r>");
  ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
  EXPECT_STREQ(Yandorix.XMLTextGet(h), "one");
  EXPECT_STREQ(Yandorix.XMLCommentGet(h), "first");
  // XMLTextSet appends to the first existing text node rather than replacing it, so "one" becomes
  // "one+".
  ASSERT_EQ(Yandorix.XMLTextSet(h, "+"), 1);
  EXPECT_STREQ(Yandorix.XMLTextGet(h), "one+");
  // XMLTextRemove deletes the whole first text node, so "two" becomes first. The same holds for
  // comments just below.
  ASSERT_EQ(Yandorix.XMLTextRemove(h), 1);
  EXPECT_STREQ(Yandorix.XMLTextGet(h), "two");
  ASSERT_EQ(Yandorix.XMLCommentRemove(h), 1);
  EXPECT_STREQ(Yandorix.XMLCommentGet(h), "second");
  // XMLCommentSet adds a new comment as the first child; it does not replace the existing
  // "second". The saved file at the end shows both comments.
  ASSERT_EQ(Yandorix.XMLCommentSet(h, "new"), 1);
  EXPECT_STREQ(Yandorix.XMLCommentGet(h), "new");   // before the first child

  ASSERT_EQ(Yandorix.XMLNodeChild(h), 1);
  // "e" holds neither text nor a comment, so both getters return nullptr and both removals fail.
  EXPECT_EQ(Yandorix.XMLTextGet(h), nullptr);
  EXPECT_EQ(Yandorix.XMLTextRemove(h), 0);
  EXPECT_EQ(Yandorix.XMLCommentGet(h), nullptr);
  EXPECT_EQ(Yandorix.XMLCommentRemove(h), 0);
  // The first XMLTextSet on an element with no text creates a text node. The second call appends
  // to it, giving "joined twice".
  ASSERT_EQ(Yandorix.XMLTextSet(h, "joined "), 1);
  ASSERT_EQ(Yandorix.XMLTextSet(h, "twice"), 1);
  EXPECT_STREQ(Yandorix.XMLTextGet(h), "joined twice");
  ASSERT_EQ(Yandorix.XMLCommentSet(h, "only"), 1);
  EXPECT_STREQ(Yandorix.XMLCommentGet(h), "only");

  // Added text is there for whatever comes next: removing its element, adding elsewhere, saving.
  ASSERT_EQ(Yandorix.XMLTextSet(h, " and more"), 1);
  // Removing "e" drops its text and comment and puts the cursor back on "r". The two appends then
  // extend "r"'s first text, "two".
  ASSERT_EQ(Yandorix.XMLNodeRemove(h), 1);
  ASSERT_EQ(Yandorix.XMLTextSet(h, "!"), 1);
  ASSERT_EQ(Yandorix.XMLTextSet(h, "?"), 1);
  ASSERT_EQ(Yandorix.XMLSave(h, "added.xml"), 1);
  // The expected file has no declaration because the source text had none. It also has no
  // indentation, because "r" holds text.
  EXPECT_EQ(ydxtest::ReadFile("added.xml"), "<r><!--new--><!--second-->two!?</r>\n");
}

// An element whose only text is empty is written empty, as it reads back: the second save is the first.
TEST_F(XmlTest, AnEmptyTextIsSavedAsItReadsBack) {
  int h = Yandorix.XMLCreate("r");
  // The && gives a bool that compares equal to 1 only when both calls succeed.
  ASSERT_EQ(Yandorix.XMLNodeCreate(h, "e") && Yandorix.XMLTextSet(h, ""), 1);
  for (int pass = 0; pass < 2; pass++) {
    ASSERT_EQ(Yandorix.XMLSave(h, "empty.xml"), 1);
    // An empty text saves as a self-closing "<e />" with four-space indentation. Reading that back
    // gives an element with no text, which saves to the same bytes, so both passes expect one
    // string.
    EXPECT_EQ(ydxtest::ReadFile("empty.xml"), std::string(kDeclaration) + "<r>\n    <e />\n</r>\n");
    Yandorix.XMLClose(h);
    // h is reassigned to the reopened document so the second pass saves what was read, not what
    // was built.
    ASSERT_EQ(Yandorix.XMLNodePointTo(h = Yandorix.XMLOpen("empty.xml"), 2, "r", "e"), 1);
  }
}

TEST_F(XmlTest, NamesAndTextsThatWouldBreakTheFileAreRefused) {
  int h = Yandorix.XMLCreate("r");
  // Each name breaks a rule for XML names. Some contain a blank, markup or a slash. Others start
  // with a digit or hyphen, are empty, or hold byte sequences that names may not contain. The last
  // ends in an incomplete multi-byte sequence.
  for (const char* name : {"a b", "1a", "-a", "a<b", "a>b", "a\"b", "a=b", "", "a/b", "\xEF\xBF\xBE" "a", "a\xC3"}) {
    // All three ways of writing a name refuse these: creating an element, renaming one, and
    // setting an attribute.
    EXPECT_EQ(Yandorix.XMLNodeCreate(h, name), 0) << name;
    EXPECT_EQ(Yandorix.XMLNodeRename(h, name), 0) << name;
    EXPECT_EQ(Yandorix.XMLAttributeSet(h, name, "v"), 0) << name;
  }
  EXPECT_TRUE(Logged(" . [Yandorix.XMLNodeCreate(1)] Error: 'a b' is not a valid XML name.\n"));
  // A comment holding "--" or ending in '-' would not survive being saved and read back as the
  // same comment, so it is refused.
  for (const char* comment : {"a--b", "ends-", "-->"}) EXPECT_EQ(Yandorix.XMLCommentSet(h, comment), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLCommentSet(1)] Error: 'a--b' holds \"--\" or ends in '-'.\n"));
  // A CR in a comment would come back as LF after the round trip. The log shows it escaped as \x0D
  // so the message stays on one line.
  EXPECT_EQ(Yandorix.XMLCommentSet(h, "a\rb"), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLCommentSet(1)] Error: 'a\\x0Db' holds a CR, which a comment cannot keep (XML "
                     "reads it back as a line feed).\n"));
  // Control characters, invalid UTF-8 and characters XML does not allow are refused in element
  // text and attribute values alike.
  for (const char* text : {"bell\x07", "caf\xE9", "\xEF\xBF\xBF", "\xED\xA0\x80"}) {
    EXPECT_EQ(Yandorix.XMLTextSet(h, text), 0) << text;
    EXPECT_EQ(Yandorix.XMLAttributeSet(h, "v", text), 0) << text;
  }
  // The log quotes such texts escaped, and long ones only in part.
  EXPECT_TRUE(Logged(" . [Yandorix.XMLTextSet(1)] Error: 'bell\\x07' holds a control character.\n"));
  EXPECT_TRUE(Logged(" . [Yandorix.XMLAttributeSet(1)] Error: 'caf\\xE9' is not valid UTF-8.\n"));
  // A 100000-character text is quoted in the log by its first 40 characters and "...". This keeps
  // the log line short whatever the input length.
  EXPECT_EQ(Yandorix.XMLTextSet(h, (std::string(100000, 'x') + "\n\x01").c_str()), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLTextSet(1)] Error: '" + std::string(40, 'x') + "...' holds a control character.\n"));
  // An invalid root name makes XMLCreate fail without taking a slot, so only the one document
  // stays open.
  EXPECT_EQ(Yandorix.XMLCreate("bad name"), 0);
  EXPECT_EQ(OpenSlots(), 1);

  // What is accepted loads back.
  EXPECT_EQ(Yandorix.XMLNodeCreate(h, "_ok-1.x:y"), 1);
  // XMLNodeRename changes the name of the element under the cursor. The read-back finds it under
  // the new multi-byte name.
  EXPECT_EQ(Yandorix.XMLNodeRename(h, "caf\xC3\xA9"), 1);
  EXPECT_EQ(Yandorix.XMLTextSet(h, "caf\xC3\xA9 \xE2\x82\xAC"), 1);
  // Single hyphens separated by other characters are allowed in a comment. The rule only concerns
  // "--" and a trailing '-'.
  EXPECT_EQ(Yandorix.XMLCommentSet(h, "- a - b -x"), 1);
  // Text that looks like a character reference is text: it comes back as it was written.
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "copy", "&#xA9;"), 1);
  // The writer escapes '&' and '<' in attribute values. This text therefore reads back literally
  // instead of closing the root or adding an element.
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "markup", "&#x</r><evil/>"), 1);
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "\xEF\xBB\xBF" "mark", "2"), 1);   // a name may begin with U+FEFF
  ASSERT_EQ(Yandorix.XMLSave(h, "names.xml"), 1);
  int back = Yandorix.XMLOpen("names.xml");
  // The read-back path uses the renamed element's name, which confirms that the rename was saved.
  ASSERT_EQ(Yandorix.XMLNodePointTo(back, 2, "r", "caf\xC3\xA9"), 1);
  EXPECT_STREQ(Yandorix.XMLTextGet(back), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_STREQ(Yandorix.XMLCommentGet(back), "- a - b -x");
  const char* value = nullptr;
  EXPECT_EQ(Yandorix.XMLAttributeGet(back, "copy", &value), 1);
  EXPECT_STREQ(value, "&#xA9;");
  EXPECT_EQ(Yandorix.XMLAttributeGet(back, "markup", &value), 1);
  EXPECT_STREQ(value, "&#x</r><evil/>");
  EXPECT_EQ(Yandorix.XMLAttributeGet(back, "\xEF\xBB\xBF" "mark", &value), 1);
  EXPECT_STREQ(value, "2");
}

// Element text in every shape of white space is read as written (line ends normalised), saved as held
// and read back the same, so a second save writes the same bytes; white space beside elements, CDATA
// sections and other text is layout and goes. `added` is appended with XMLTextSet before the save, and the root's child element
// `filled` gets three children; `text` is the root's first text (nullptr: none).
TEST_F(XmlTest, TextComesBackAsWrittenInEveryShapeOfWhiteSpace) {
  // Layout is read from the expected outputs. An element holding only elements is re-indented four
  // spaces per level, and one holding text is written as held. Raw CR reads back as LF, so a CR
  // from a character reference is written as "&#x0D;". A CDATA section keeps its content and loses
  // the white space around it.
  const struct {
    std::string document;
    const char* added;
    const char* text;
    std::string saved;
    // filled defaults to nullptr, so only the last case fills a container and the others leave
    // this field out.
    const char* filled = nullptr;
  } cases[] = {
      {"<a>x\ny  z\n</a>", nullptr, "x\ny  z\n", "<a>x\ny  z\n</a>\n"},
      {"<a xml:space='preserve'>  two  spaces\t</a>", nullptr, "  two  spaces\t",
       "<a xml:space=\"preserve\">  two  spaces\t</a>\n"},
      {"<a>x\r\ny\rz</a>", nullptr, "x\ny\nz", "<a>x\ny\nz</a>\n"},
      {"<a>   </a>", nullptr, "   ", "<a>   </a>\n"},
      {"<a>\n</a>", nullptr, "\n", "<a>\n</a>\n"},
      {"<a>&#32;&#x9;&#10;&#13;</a>", nullptr, " \t\n\r", "<a> \t\n&#x0D;</a>\n"},
      {"<a>\xEF\xBB\xBF x</a>", nullptr, "\xEF\xBB\xBF x", "<a>&#xFEFF; x</a>\n"},
      {"<a><b/>&#xFEFF;&#9;</a>", nullptr, "\xEF\xBB\xBF\t", "<a><b />&#xFEFF;\t</a>\n"},
      {"<a>\n  one <b> two </b> three\n</a>", nullptr, "\n  one ", "<a>\n  one <b> two </b> three\n</a>\n"},
      {"<a>\n  <![CDATA[ x ]]>\n</a>", nullptr, " x ", "<a><![CDATA[ x ]]></a>\n"},
      {"<a>\n  <b/> <c/>\n  <d>\n    <e/>\n  </d>\n</a>", nullptr, nullptr,
       "<a>\n    <b />\n    <c />\n    <d>\n        <e />\n    </d>\n</a>\n"},
      {"<a/>", "two  spaces", "two  spaces", "<a>two  spaces</a>\n"},
      {"<a/>", " \n ", " \n ", "<a> \n </a>\n"},
      {"<a><b><c/></b><!--n--></a>", "\n said \n", "\n said \n", "<a><b><c /></b><!--n-->\n said \n</a>\n"},
      {"<a><b/>\xEF\xBB\xBF</a>", nullptr, "\xEF\xBB\xBF", "<a><b />&#xFEFF;</a>\n"},
      // Beside comments and instructions white space is text where the element holds no other text;
      // XMLTextSet adds to a template's.
      {"<a><!--c-->   </a>", nullptr, "   ", "<a><!--c-->   </a>\n"},
      {"<a>\n  <!--c-->\n  <?pi x?>\n</a>", nullptr, "\n  ", "<a>\n  <!--c-->\n  <?pi x?>\n</a>\n"},
      {"<a><!--the player's name--></a>", "   ", "   ", "<a><!--the player's name-->   </a>\n"},
      {"<a>\n  </a>", "Bob", "\n  Bob", "<a>\n  Bob</a>\n"},
      {"<a>  <!--c-->  </a>", nullptr, "  ", "<a>  <!--c-->  </a>\n"},
      {"<dialogue>\n  <!-- scene 1 -->\n  Hello\n</dialogue>", nullptr, "\n  Hello\n",
       "<dialogue><!-- scene 1 -->\n  Hello\n</dialogue>\n"},
      {"<a>\n  <!--c-->\n  x<b/>\n</a>", nullptr, "\n  x", "<a><!--c-->\n  x<b /></a>\n"},
      // A template's empty container filled: its white space is layout once it holds elements.
      {"<save>\n  <name>\n  </name>\n  <items>\n  </items>\n</save>\n", nullptr, nullptr,
       "<save>\n    <name>\n  </name>\n    <items>\n        <item id=\"0\" />\n        <item id=\"1\" />\n"
       "        <item id=\"2\" />\n    </items>\n</save>\n",
       "items"},
  };
  // For each case: open the text, maybe append to the root's text, and maybe fill a child
  // container. Then two passes each read the root's text, save, compare with the expected file and
  // reopen. Both passes share one expected file, so saving is stable.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    int h = OpenText(c.document);
    ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
    if (c.added) {
      ASSERT_EQ(Yandorix.XMLTextSet(h, c.added), 1);
    }
    if (c.filled) {
      // The root's own name, taken from XMLNodeGetName, starts the path, so cases need not repeat
      // it.
      ASSERT_EQ(Yandorix.XMLNodePointTo(h, 2, Yandorix.XMLNodeGetName(h), c.filled), 1);
      for (int i = 0; i < 3; i++) {
        // Each new "item" becomes the cursor. XMLNodeParent below returns to the container, so the
        // next item is created as a sibling and not nested.
        ASSERT_EQ(Yandorix.XMLNodeCreate(h, "item") && Yandorix.XMLAttributeSet(h, "id", i), 1);
        ASSERT_EQ(Yandorix.XMLNodeParent(h), 1);
      }
      // The cursor is moved back to the root, because XMLTextGet in the passes reads the text of
      // the element under the cursor.
      ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
    }
    for (int pass = 0; pass < 2; pass++) {
      const char* text = Yandorix.XMLTextGet(h);
      // A missing text and an expected nullptr both become "(none)", so both cases compare as
      // strings.
      EXPECT_EQ(text ? std::string(text) : "(none)", c.text ? c.text : "(none)");
      ASSERT_EQ(Yandorix.XMLSave(h, "saved.xml"), 1);
      EXPECT_EQ(ydxtest::ReadFile("saved.xml"), c.saved);
      Yandorix.XMLClose(h);
      h = Yandorix.XMLOpen("saved.xml");
      ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
    }
    Yandorix.XMLClose(h);
  }
}

TEST_F(XmlTest, CdataIsNotClosedByAddedText) {
  // The section "a<b]" is followed by "]]>", which closes it, so one ']' is part of the text. Text
  // added to this element goes inside the same section.
  int h = OpenText("<r><![CDATA[a<b]]]></r>");
  ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
  EXPECT_STREQ(Yandorix.XMLTextGet(h), "a<b]");
  // Inside the section, "]]>" would close it early and let "<evil/>" become markup, so the piece
  // is refused.
  EXPECT_EQ(Yandorix.XMLTextSet(h, "]><evil/>"), 0);
  // Inside CDATA, '&' needs no escaping and is read back as written.
  ASSERT_EQ(Yandorix.XMLTextSet(h, "&more"), 1);
  // Pieces added one after another: "]]>" across them is found too.
  ASSERT_EQ(Yandorix.XMLTextSet(h, "]"), 1);
  ASSERT_EQ(Yandorix.XMLTextSet(h, "]"), 1);
  // The held text now ends in "]]", so a ">" would complete "]]>" across separate pieces and is
  // refused.
  EXPECT_EQ(Yandorix.XMLTextSet(h, ">"), 0);
  // A CR cannot be kept in a CDATA section, because reading turns it into LF. The log shows both
  // CR and LF escaped.
  EXPECT_EQ(Yandorix.XMLTextSet(h, "a\r\nb"), 0);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLTextSet(1)] Error: 'a\\x0D\\x0Ab' holds a CR, which the CDATA section it is added "
                     "to cannot keep (XML reads it back as a line feed).\n"));
  ASSERT_EQ(Yandorix.XMLSave(h, "cdata.xml"), 1);
  int back = Yandorix.XMLOpen("cdata.xml");
  ASSERT_EQ(Yandorix.XMLNodeFirst(back), 1);
  // All accepted pieces are in one text. XMLNodeChild failing shows no element was smuggled in.
  EXPECT_STREQ(Yandorix.XMLTextGet(back), "a<b]&more]]");
  EXPECT_EQ(Yandorix.XMLNodeChild(back), 0);
}

// Inside the library text is UTF-8: a Latin-1 document is read as UTF-8, takes UTF-8 and is saved so.
TEST_F(XmlTest, LatinTextIsAcceptedInALatinDocument) {
  // The attribute's Latin-1 byte is converted to UTF-8 on reading. Added text must already be
  // UTF-8, so the raw Latin-1 byte is refused.
  int h = OpenText("<?xml version='1.0' encoding='ISO-8859-1'?><r n='caf\xE9'/>");
  ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
  EXPECT_EQ(Yandorix.XMLTextSet(h, "se\xF1or"), 0);
  ASSERT_EQ(Yandorix.XMLTextSet(h, "se\xC3\xB1or"), 1);
  ASSERT_EQ(Yandorix.XMLSave(h, "latin.xml"), 1);
  // On saving, the declaration names UTF-8. It carries no standalone, since the source declaration
  // had none; kDeclaration has one.
  EXPECT_EQ(ydxtest::ReadFile("latin.xml").find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"), 0u);
  int back = Yandorix.XMLOpen("latin.xml");
  ASSERT_EQ(Yandorix.XMLNodeFirst(back), 1);
  EXPECT_STREQ(Yandorix.XMLTextGet(back), "se\xC3\xB1or");
  const char* n = nullptr;
  ASSERT_EQ(Yandorix.XMLAttributeGet(back, "n", &n), 1);
  EXPECT_STREQ(n, "caf\xC3\xA9");
}

TEST_F(XmlTest, DeeplyNestedDocumentsAreRefusedBeforeParsing) {
  std::string deep;
  // 100000 open tags: depth is checked before parsing, so the parser never recurses that deep.
  for (int i = 0; i < 100000; i++) deep += "<a>";
  EXPECT_EQ(OpenText(deep, "deep.xml"), 0);
  // Each "<a>" is 3 characters, so 256 of them fill columns 1–768. The 257th, which breaks the
  // limit, starts at column 769.
  EXPECT_TRUE(Logged(" . [Yandorix.XMLOpen('deep.xml')] Error: line 1, column 769: elements are nested deeper than 256 "
                     "levels.\n"));

  std::string limit, over;
  for (int i = 0; i < 256; i++) limit += "<a>";
  for (int i = 0; i < 256; i++) limit += "</a>";
  // Wrapping the 256-level document in "<top>" makes 257 levels and is refused; the bare 256
  // levels open.
  over = "<top>" + limit + "</top>";
  EXPECT_EQ(OpenText(over, "over.xml"), 0);
  int h = OpenText(limit, "limit.xml");
  ASSERT_GT(h, 0);
  ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
  // The loop descends until XMLNodeChild fails, which leaves the cursor on the deepest element,
  // level 256.
  while (Yandorix.XMLNodeChild(h)) {
  }
  EXPECT_EQ(Yandorix.XMLNodeCreate(h, "b"), 0);   // would make a document nobody could open
  EXPECT_TRUE(Logged(" . [Yandorix.XMLNodeCreate(1)] Error: elements cannot be nested deeper than 256 levels.\n"));
  ASSERT_EQ(Yandorix.XMLNodeParent(h), 1);
  // One level up, the new child is at level 256 and is allowed.
  EXPECT_EQ(Yandorix.XMLNodeCreate(h, "b"), 1);
}

TEST_F(XmlTest, ElementsWithHundredsOfThousandsOfAttributesAreRefused) {
  std::string wide = "<a";
  // 300000 attributes. The counted reading stops at the 257th instead of handing all of them to
  // the parser.
  for (int i = 0; i < 300000; i++) wide += " a" + std::to_string(i) + "=''";
  EXPECT_EQ(OpenText(wide + "/>", "wide.xml"), 0);   // would keep the parser busy for minutes
  // "<a" takes 2 columns. a0–a9 take 6 columns each (60), a10–a99 take 7 each (630), and a100–a255
  // take 8 each (1248), which ends at column 1940. The 257th attribute's blank is at 1941 and its
  // name at 1942.
  EXPECT_TRUE(Logged(" . [Yandorix.XMLOpen('wide.xml')] Error: line 1, column 1942: an element has more than 256 "
                     "attributes.\n"));
  int h = Yandorix.XMLCreate("r");
  // Names a0..a255 fill the limit of 256 attributes exactly.
  for (int i = 0; i < 256; i++) ASSERT_EQ(Yandorix.XMLAttributeSet(h, ("a" + std::to_string(i)).c_str(), i), 1);
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "one_more", 1), 0);
  // Overwriting an existing attribute does not raise the count, so it is still accepted at the
  // limit.
  EXPECT_EQ(Yandorix.XMLAttributeSet(h, "a7", 8), 1);   // replacing is fine
  ASSERT_EQ(Yandorix.XMLSave(h, "full.xml"), 1);
  // A document saved at the limit opens again, because the limit on reading matches the one on
  // setting.
  EXPECT_GT(Yandorix.XMLOpen("full.xml"), 0);
}

TEST_F(XmlTest, LineEndsAreNormalisedAndNulsMayOnlyEndTheFile) {
  // The explicit length of 23 keeps the NUL bytes, which the char* constructor would cut at the
  // first NUL. Only NULs and white space follow the root.
  int h = OpenText(std::string("<r v='a\r\nb\rc'>x</r>\0\n\0 ", 23));
  ASSERT_GT(h, 0);
  ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
  const char* v = nullptr;
  ASSERT_EQ(Yandorix.XMLAttributeGet(h, "v", &v), 1);
  // CRLF and a lone CR each become one LF, and the attribute-value rule then turns each LF into a
  // space.
  EXPECT_STREQ(v, "a b c");   // each line end one LF, read as a space in an attribute value
}

TEST_F(XmlTest, HandWrittenDocumentsLoad) {
  const char text[] =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE map>\n"
      "<!-- hand written -->\n"
      "<map version='1.0' width=\"3\">\n"
      "  <tileset name=\"ground &amp; walls\" firstgid=\"1\"/>\n"
      "  <layer name=\"caf\xC3\xA9\"><data encoding=\"csv\">\n1,2,3\n</data></layer>\n"
      "  <script><![CDATA[if (a < b) x();]]></script>\n"
      "  <ref>&#x41;&#66;&lt;</ref>\n"
      "</map>\n";
  // The text has a byte-order mark, a DOCTYPE without an internal subset, a comment before the
  // root, and single and double quotes. It also has entity and character references and CDATA. All
  // of them load.
  int h = OpenText(text);
  ASSERT_GT(h, 0);
  ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "map");
  ASSERT_EQ(Yandorix.XMLNodePointTo(h, 3, "map", "layer", "data"), 1);
  // The newlines around "1,2,3" are kept, because "data" holds text and no elements.
  EXPECT_STREQ(Yandorix.XMLTextGet(h), "\n1,2,3\n");
  ASSERT_EQ(Yandorix.XMLNodePointTo(h, 2, "map", "tileset"), 1);
  const char* name = nullptr;
  ASSERT_EQ(Yandorix.XMLAttributeGet(h, "name", &name), 1);
  EXPECT_STREQ(name, "ground & walls");
  ASSERT_EQ(Yandorix.XMLNodePointTo(h, 2, "map", "script"), 1);
  EXPECT_STREQ(Yandorix.XMLTextGet(h), "if (a < b) x();");
  ASSERT_EQ(Yandorix.XMLNodePointTo(h, 2, "map", "ref"), 1);
  // The character references and "&lt;" are resolved when reading, so the text holds the
  // characters, not the references.
  EXPECT_STREQ(Yandorix.XMLTextGet(h), "AB<");
}

namespace {
// The hook passes over every operation but writes. For writes it halves the requested length, so
// only part of the data reaches the file.
int failWrites(ydxplat::FaultOp op, const char*, size_t* length) {
  if (op != ydxplat::kOpWrite) return 0;
  *length /= 2;   // a short write: the disk filled up
  return 0;
}
}  // namespace

namespace {
// A type database in the shape of the shared MIME-info files: its grammar in an internal DTD subset,
// whose declarations hold '>' and comments, then the root with its entries.
const char kTypeDatabase[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE type-list [\n<!ELEMENT type-list (type)+>\n"
    "<!ATTLIST type-list xmlns CDATA #FIXED \"http://example.org/types\">\n"
    "<!-- the text that names a type --><!ELEMENT note (#PCDATA)>\n<!ELEMENT type (note+, pattern*)>\n"
    "<!ATTLIST type name CDATA #REQUIRED>\n<!ELEMENT pattern EMPTY>\n<!ATTLIST pattern text CDATA #REQUIRED>\n]>\n"
    "<type-list xmlns=\"http://example.org/types\">\n  <type name=\"image/x-tile\"><note>a tile</note>"
    "<pattern text=\"*.tile\"/></type>\n  <type name=\"audio/x-beep\"><note>a beep</note></type>\n</type-list>\n";
}  // namespace

// A document the reader cannot read whole, or not as written, is refused when it is opened, from a file
// or an archive block, with the place where the reading goes wrong: no handle ever stands for part of
// it, and no text is changed behind the game's back.
TEST_F(XmlTest, DocumentsTheReaderCannotReadWholeAreRefused) {
  // The reason shared by both '&' cases. The message ends by showing how to write the character
  // itself.
  const char kAmpersand[] = "an '&' that starts no entity reference (\"&amp;\" writes the character itself).\n";
  const struct {
    const char* file;
    std::string text;
    std::string reason;
  } cases[] = {
      {"types.xml", kTypeDatabase,
       "Error: line 2, column 21: the document has an internal DTD subset (<!DOCTYPE name [ ... ]>), which the XML "
       "reader cannot read.\n"},
      {"tail.xml", "<a>\n  <b/>\n</a>\n  trailing words", "Error: line 4, column 3: text after the root element.\n"},
      {"scores.xml", std::string("<?xml version=\"1.0\"?>\n<!-- saved -->\0\n<scores><s v='1'/></scores>\n", 60),
       "Error: line 2, column 15: the document holds a NUL byte, which the XML reader takes for its end.\n"},
      {"lost.xml", std::string("<x>..</x>\n\0<y>lost</y>", 23),
       "Error: line 2, column 1: the document holds a NUL byte, which the XML reader takes for its end.\n"},
      {"declaration.xml", "<?xml version=\"1.0\"?>\n<!-- nothing else -->\n",
       "Error: line 3, column 1: the document has no root element.\n"},
      {"text.xml", "<x>Tom & Jerry</x>", std::string("Error: line 1, column 8: ") + kAmpersand},
      {"unknown.xml", "<x>\n&lt;&#65;&#x42;&quot;&apos;&gt;&amp;&foo;</x>",
       std::string("Error: line 2, column 37: ") + kAmpersand},
      {"value.xml", "<x a='&#;'/>",
       "Error: line 1, column 7: a malformed character reference (\"&#233;\" or \"&#xE9;\").\n"},
  };
  // Each text is refused twice: once from its plain file, and once from an archive block added
  // under the same name. The reason must be identical, and only the log prefix differs, naming the
  // archive and the block.
  int dpf = IStuffDPF->Create("docs.dpf");
  for (const auto& c : cases) {
    // Column worked examples. In types.xml, "<!DOCTYPE type-list " fills 20 columns, so '[' is at
    // 21. In scores.xml, "<!-- saved -->" is 14 characters, so the NUL is at 15. In unknown.xml,
    // the seven accepted references take 36 columns, so "&foo;" starts at 37.
    EXPECT_EQ(OpenText(c.text, c.file), 0) << c.file;
    EXPECT_TRUE(Logged(std::string(" . [Yandorix.XMLOpen('") + c.file + "')] " + c.reason)) << c.file;
    ASSERT_GT(IStuffDPF->AddFile(dpf, c.file), 0);
    EXPECT_EQ(Yandorix.XMLOpen(dpf, c.file), 0) << c.file;
    EXPECT_TRUE(Logged(std::string(" . [Yandorix.XMLOpen('docs.dpf','") + c.file + "')] " + c.reason)) << c.file;
  }
  IStuffDPF->Close(dpf);
  // No failed open, from a file or from the archive, kept a slot.
  EXPECT_EQ(OpenSlots(), 0);
}

// Small documents of every kind a game may be handed: each is refused with the place and the reason,
// or read and saved, and the saved text is what it read (as UTF-8, attribute blanks as spaces).
TEST_F(XmlTest, DocumentsAreRefusedWithTheirPlaceOrComeBackAsRead) {
  // The little-endian UTF-16 document starts with a byte-order mark and has 22 bytes. It is read
  // and saved as UTF-8.
  const std::string utf16 = std::string("\xFF\xFE<\0a\0 \0n\0=\0'\0\xE9\0'\0/\0>\0", 22);
  const struct {
    std::string text;
    bool refused;
    std::string result;    // the reason after "Error: ", or the saved file
    std::string warning = "";   // after "Warning: ", when one is logged
  } cases[] = {
      {"\n<?xml version=\"1.0\"?><a/>", true,
       "line 2, column 1: an XML declaration (\"<?xml ...?>\", in lower case) may stand only at the very start of the "
       "document."},
      {"<?xml version='1.0' encoding='UTF-8' standalone='maybe'?><a/>", true,
       "line 1, column 50: the XML declaration's standalone must be \"yes\" or \"no\"."},
      {"<?xml encoding='UTF-8'?><a/>", true, "line 1, column 7: the XML declaration must give its version here."},
      {"<a>\n\f</a>", true, "line 2, column 1: the character U+000C is not allowed in XML."},
      {"<a>\xEF\xBF\xBF</a>", true, "line 1, column 4: the character U+FFFF is not allowed in XML."},
      {"<a>&#xD800;</a>", true, "line 1, column 4: the character reference &#xD800; names no character XML allows."},
      {"<?xml version='1.0' encoding='UTF-8'?><a>caf\xE9</a>", true,
       "line 1, column 45: the bytes here are not valid UTF-8."},
      {"\xEF\xBB\xBF<a>caf\xE9</a>", true, "line 1, column 7: the bytes here are not valid UTF-8."},
      {"<a><![CDATA [x]]></a>", true, "line 1, column 4: '<!' starts nothing that may stand inside an element."},
      {"<a><?pi x</a>", true, "line 1, column 4: the processing instruction is not closed (\"?>\")."},
      {"<a><!-- x -- y --></a>", true, "line 1, column 11: \"--\" is not allowed inside a comment."},
      {"<a b=c/>", true, "line 1, column 6: expected a value in quotes."},
      {"<a b=\"<\"/>", true, "line 1, column 7: '<' is not allowed in an attribute value (\"&lt;\" writes it)."},
      {"<a>x]]>y</a>", true, "line 1, column 5: ']]>' is not allowed in text."},
      {"<doc/></doc/>", true,
       "line 1, column 7: only elements, comments and processing instructions may follow the root element."},
      {"<!DOCTYPE doc [ <!ELEMENT doc ANY>\n<doc/>", true,
       "line 1, column 15: the document has an internal DTD subset (<!DOCTYPE name [ ... ]>), which the XML reader "
       "cannot read."},
      {"<map>\n  <layer name='a'>\n    <data>1,2", true, "line 3, column 14: the document ends inside the element 'data'."},
      // Hostile names and references are quoted in part.
      {"<" + std::string(100000, 'b') + ">", true,
       "line 1, column 100003: the document ends inside the element '" + std::string(40, 'b') + "...'."},
      {"<a>&#" + std::string(100000, '9') + ";</a>", true,
       "line 1, column 4: the character reference &#" + std::string(38, '9') + "... names no character XML allows."},
      {"<?xml version='1.0' encoding='x\x01y'?><a/>", true,
       "line 1, column 31: the document is in the encoding 'x\\x01y', which the XML reader does not know."},
      {"<?xml version='1.0' encoding='EBCDIC-XY'?><a/>", true,
       "line 1, column 31: the document is in the encoding 'EBCDIC-XY', which the XML reader does not know."},
      {"<a v='&#x1F600;'>&#xE9;&#233;</a>", false, "<a v=\"\xF0\x9F\x98\x80\">\xC3\xA9\xC3\xA9</a>\n"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xE9</a>", false,
       "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a>caf\xC3\xA9</a>\n"},
      {utf16, false, "<a n=\"\xC3\xA9\" />\n"},
      {"<a v='x\ty\r\nz' w='&#9;&#10;'/>", false, "<a v=\"x y z\" w=\"&#x09;&#x0A;\" />\n"},
      {"<a v='\n'>\n</b>", true, "line 3, column 1: the end tag </b> does not close <a>."},
      {"<?xml-stylesheet href='a.xsl'?><a><?xml-x y?></a>", false,
       "<?xml-stylesheet href='a.xsl'?>\n<a><?xml-x y?></a>\n"},
      {"<level name='day'/><level name='night'/>", false, "<level name=\"day\" />\n<level name=\"night\" />\n"},
      // Names may begin with ':' (a stand-in byte never met in UTF-8 takes its place in TinyXML's reading).
      {"<::._-0 _x='1' :x='2'><:/></::._-0>", false, "<::._-0 _x=\"1\" :x=\"2\">\n    <: />\n</::._-0>\n"},
      {"<!DOCTYPE :r><?:pi x?><:r/>", false, "<!DOCTYPE :r>\n<?:pi x?>\n<:r />\n"},
      // And with U+FEFF, which TinyXML would pass over as a byte-order mark.
      {"<\xEF\xBB\xBFr \xEF\xBB\xBF:x='1'><\xEF\xBB\xBF/></\xEF\xBB\xBFr>", false,
       "<\xEF\xBB\xBFr \xEF\xBB\xBF:x=\"1\">\n    <\xEF\xBB\xBF />\n</\xEF\xBB\xBFr>\n"},
      // As earlier versions of the library wrote references in documents that name no encoding.
      {"<a>\n\xE9t\xE9</a>", false, "<a>\n\xC3\xA9t\xC3\xA9</a>\n",
       "line 2, column 1: the bytes here are not valid UTF-8 and the document names no encoding, so it is read as "
       "ISO-8859-1."},
      {"<?xml version='1.0'?><a n='caf\xE9'/>", false, "<?xml version=\"1.0\" ?>\n<a n=\"caf\xC3\xA9\" />\n",
       "line 1, column 31: the bytes here"},
  };
  // For each case, the warning search starts at the log size noted before the open. That way a
  // warning logged by an earlier case cannot satisfy this one.
  for (const auto& c : cases) {
    size_t logged = ydxtest::LogText().size();
    int h = OpenText(c.text);
    EXPECT_EQ(h == 0, c.refused) << c.text;
    // A warning must appear exactly when the case expects one; an unexpected warning fails too.
    EXPECT_EQ(ydxtest::LogText().find(" . [Yandorix.XMLOpen('doc.xml')] Warning: " + c.warning, logged) !=
                  std::string::npos, !c.warning.empty()) << c.text;
    // A refused case must log its reason after "Error: ". It has no document to save.
    if (c.refused) {
      EXPECT_TRUE(Logged(" . [Yandorix.XMLOpen('doc.xml')] Error: " + c.result + "\n")) << c.result;
      continue;
    }
    // In an accepted case the saved text is compared whole. Two top-level elements save one per
    // line, and single-quoted values come back in double quotes.
    ASSERT_EQ(Yandorix.XMLSave(h, "saved.xml"), 1);
    EXPECT_EQ(ydxtest::ReadFile("saved.xml"), c.result);
    Yandorix.XMLClose(h);
  }
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(XmlTest, AFailedSaveReturnsFailureAndKeepsTheOldFile) {
  // Column worked examples from the refused cases. In the standalone case the first 48 columns run
  // through "standalone=", then comes the quote, so column 50 is the value. In the versionless
  // declaration, column 7 is where "encoding" stands instead of the version.
  int h = Yandorix.XMLCreate("new");
  ydxtest::WriteFile("kept.xml", "<old/>");
  // The hook is installed only around this one save, so the test's own file reads and writes are
  // not cut short.
  ydxplat::SetFaultHook(failWrites);
  EXPECT_EQ(Yandorix.XMLSave(h, "kept.xml"), 0);
  ydxplat::SetFaultHook(nullptr);
  EXPECT_TRUE(Logged(" . [Yandorix.XMLSave(1,'kept.xml')] Error: the file could not be written.\n"));
  // The short write fails the save and leaves the old content whole. The target must not be
  // truncated before the new data is complete.
  EXPECT_EQ(ydxtest::ReadFile("kept.xml"), "<old/>");

  ydxtest::WriteFile("blocker", "a file, not a directory");
  // A path that runs through a regular file cannot be created, so the save fails. After the hook
  // is cleared, the save to "kept.xml" works again.
  EXPECT_EQ(Yandorix.XMLSave(h, "blocker/doc.xml"), 0);
  EXPECT_EQ(Yandorix.XMLSave(h, "kept.xml"), 1);
  int back = Yandorix.XMLOpen("kept.xml");
  ASSERT_EQ(Yandorix.XMLNodeFirst(back), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(back), "new");
}

TEST_F(XmlTest, TheMainObjectClosesDocumentsLeftOpen) {
  // The sanitizer run reports the documents as leaks if the destructor does not close them.
  auto* other = new Yandorix_Main();
  // A second main object has its own table, which starts again at handle 1.
  for (int i = 1; i <= 10; i++) ASSERT_EQ(other->XMLCreate("left"), i);
  ASSERT_EQ(other->XMLNodeCreate(3, "child"), 1);
  // Deleting the object with all ten documents open, one of them edited, must free them all.
  delete other;
  EXPECT_EQ(OpenSlots(), 0);   // the global object's table is its own
}

// A fixture without the XML setup, so the library runs uninitialized.
class XmlBeforeInitTest : public YdxTest {};

// Before initialization, creating documents and every archive form of opening or saving is
// refused. LoadConfig with an archive path is refused too, and no archive file is created.
TEST_F(XmlBeforeInitTest, OperationsThatCreateDocumentsOrTouchArchivesRefuse) {
  ydxtest::StartLog();
  EXPECT_EQ(Yandorix.XMLCreate("r"), 0);
  EXPECT_NE(ydxtest::LogText().find(
                " . [Yandorix.XMLCreate()] Error: Yandorix was not initialized. Aborting the XML load.\n"),
            std::string::npos);
  EXPECT_EQ(Yandorix.XMLOpen("a.dpf", "block"), 0);
  EXPECT_NE(ydxtest::LogText().find(" . [Yandorix.XMLOpen('a.dpf','block')] Error: Yandorix was not initialized."),
            std::string::npos);
  // The forms that take an archive handle as an integer are refused as well.
  EXPECT_EQ(Yandorix.XMLOpen(5, "block"), 0);
  EXPECT_EQ(Yandorix.XMLSave(1, "a.dpf", "block"), 0);
  EXPECT_NE(ydxtest::LogText().find(" . [Yandorix.XMLSave(1,'a.dpf','block')] Error: Yandorix was not initialized. "
                                    "Aborting the XML save.\n"),
            std::string::npos);
  EXPECT_EQ(Yandorix.XMLSave(1, 5, "block"), 0);
  EXPECT_EQ(Yandorix.LoadConfig("a.dpf", "setup.xml", nullptr), 0);
  EXPECT_FALSE(ydxtest::FileExists("a.dpf"));

  // A plain file needs no services.
  ydxtest::WriteFile("doc.xml", "<r/>");
  // Opening a plain file needs no initialization and takes the first slot.
  int h = Yandorix.XMLOpen("doc.xml");
  EXPECT_EQ(h, 1);
  Yandorix.XMLClose(h);
}

namespace {
// What Python's own XML parser reads from the files (see read_xml.py); empty when it refuses one.
std::string ReadWithPython(const std::string& files) {
  // The command runs python3 on the helper script with the file names.
  std::string command = std::string("python3 ") + YDX_SOURCE_DIR "/tests/xml/read_xml.py " + files;
  std::string out;
  // The script's standard output is collected in 4096-byte reads. If the pipe cannot be opened, or
  // the script exits with a nonzero status, the result is empty.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    if (pclose(pipe) != 0) out.clear();
  }
  return out;
}
}  // namespace

TEST_F(XmlTest, WrittenDocumentsParseWithAnIndependentReader) {
  // The test is skipped when python3 or its xml.etree module is missing.
  if (system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 with xml.etree is not available";
  int h = Yandorix.XMLCreate("level");
  Yandorix.XMLCommentSet(h, " a - b ");
  // Tab, LF and CR in an attribute value reach an independent parser unchanged only if the writer
  // emits them as character references; as raw characters the parser would turn them into spaces.
  // The expected output shows the reader got them back.
  Yandorix.XMLAttributeSet(h, "name", "Caves \"deep\" & <dark> 'x'\ttab\nline\r");
  Yandorix.XMLAttributeSet(h, "speed", 0.1);
  Yandorix.XMLNodeCreate(h, "caf\xC3\xA9_layer-1.a");
  // "]]>" and a literal "&amp;" in element text must be escaped, so the other parser reads them as
  // characters.
  Yandorix.XMLTextSet(h, "1,2,3,\n4,5,6 ]]> &amp; \xE2\x82\xAC");
  Yandorix.XMLNodeParent(h);
  Yandorix.XMLNodeCreate(h, "empty");
  Yandorix.XMLNodeParent(h);
  // "said" gets text followed by a child element. The expected output shows the text reaches the
  // other parser exactly as set.
  Yandorix.XMLNodeCreate(h, "said");   // text beside an element: written with nothing added
  Yandorix.XMLTextSet(h, "\n  two  lines ");
  Yandorix.XMLNodeCreate(h, "b");
  ASSERT_EQ(Yandorix.XMLSave(h, "level.xml"), 1);
  // SaveConfig writes a configuration file with null first and last arguments. Only two of its
  // lines are checked below.
  ASSERT_EQ(Yandorix.SaveConfig(NULL, "setup.xml", NULL), 1);
  std::string seen = ReadWithPython("level.xml setup.xml");
  ASSERT_FALSE(seen.empty());
  // Only the output for level.xml, everything before the first "setup|" line, is compared whole.
  // Each expected line gives an element name, its attributes joined by ';', and its text,
  // separated by '|'.
  EXPECT_EQ(seen.substr(0, seen.find("setup|")),
            "level|name=Caves \"deep\" & <dark> 'x'\ttab\\nline\r;speed=0.1|\n"
            "caf\xC3\xA9_layer-1.a||1,2,3,\\n4,5,6 ]]> &amp; \xE2\x82\xAC\n"
            "empty||\n"
            "said||\\n  two  lines \n"
            "b||\n");
  EXPECT_NE(seen.find("general|mtfriendly=0|General information\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("video|accel=1;colordepth=0;renderer=1;resolutionx=640;resolutiony=480;window=1|Renderer: "),
            std::string::npos) << seen;
}
