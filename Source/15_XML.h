// Internals of the XML documents shared with the tests and the fuzz target: how outside bytes become
// the UTF-8 text TinyXML's parser reads, and the check that it is a whole, well-formed document the
// parser reads as written, made before the parser sees it.
#pragma once
#include <stddef.h>
#include <string>
#include <vector>

// Deepest element nesting accepted: TinyXML parses, copies, prints and frees documents recursively,
// so a hostile document nested deeply enough would overflow the stack. And most attributes on one
// element: TinyXML checks each new one against all before it, so hundreds of thousands would take
// the parser minutes.
enum { kXMLMaxDepth = 256, kXMLMaxAttributes = 256 };
// NUL bytes after a prepared text: more than the longest multi-byte character the parser may skip.
enum { kXMLPadding = 8 };

// The bytes of a document as UTF-8, whatever they came in: a UTF-16 document (with a byte-order mark,
// or beginning "<?" in UTF-16) and one whose declaration names another encoding are converted; one that
// names no encoding and is not UTF-8 is read as ISO-8859-1, and `warning` (when given) says so. False,
// with the reason naming the encoding, when they cannot be.
bool XMLToUTF8(std::string* bytes, std::string* error, std::string* warning = nullptr);

// The bytes as TinyXML's own file loader hands them to its parser: cut at the first NUL, every CR-LF
// and lone CR turned into LF, then followed by NUL padding so that no multi-byte character or entity
// at the very end can carry the parser past the buffer.
std::string XMLPrepareText(const char* bytes, size_t length);
void XMLPrepareText(std::string* text);   // in place

// What the check finds in a prepared text.
struct XMLScan {
  std::string problem;         // why the text is not a document the library reads; empty when it is
  const char* at = nullptr;    // where the problem is
  int depth = 0;               // the deepest element nesting (past the limit: where it stopped)
  int attributes = 0;          // the most attributes on one element (likewise)
  bool declared = false;       // the text begins with an XML declaration
  bool attributeBlanks = false;   // tabs or line feeds were written inside attribute values
  // Processing instructions whose target begins with "xml" (as in "<?xml-stylesheet ...?>"), which
  // TinyXML takes for declarations: their text between "<" and ">", in document order.
  std::vector<std::string> xmlInstructions;
  // The character data of the elements in document order, as the library gives it to TinyXML's tree.
  // TinyXML condenses the white space of the texts it makes and drops texts that read as white space;
  // white space only in an element that holds elements, CDATA sections or other text is layout and is
  // not kept, any other run is. A run ends at the next markup; `element` is -1 for a run TinyXML makes a text
  // of, else the place of its element among all elements in document order (from 0) and `position`
  // the number of nodes TinyXML makes in that element before it; `references` when it holds any.
  struct Text {
    const char* begin;
    const char* end;
    int element;
    int position;
    bool references;
  };
  std::vector<Text> texts;
  // Element and attribute names that begin with ':' or U+FEFF, which TinyXML's parser cannot read
  // (it takes U+FEFF for a byte-order mark and passes over it): where each stands (start tags, end
  // tags and attributes).
  std::vector<const char*> standInNames;
};
// Checks a prepared text. When it is a document, the tabs and line feeds inside its attribute values
// are then made spaces in place: XML reads them so, TinyXML would keep them.
XMLScan XMLCheck(char* text, int depthLimit = kXMLMaxDepth, int attributeLimit = kXMLMaxAttributes);

// Parses a checked text with TinyXML and takes its tree back whole: TinyXML condenses the white space
// of texts and drops texts of white space only, so each text is given the characters it was written
// with, and each run it dropped that is kept becomes a text of its own; names beginning with ':' or
// U+FEFF are read under stand-in bytes and given their first character back. TinyXML's result.
class TiXmlDocument;
const char* XMLParse(TiXmlDocument* document, char* text, const XMLScan& scan);

// "line L, column C" of a place in a prepared text (both from 1; columns count characters).
std::string XMLWhere(const char* text, const char* at);

// NULL when `text` holds only UTF-8 characters an XML document can carry, else why not.
const char* XMLCharacterProblem(const char* text);
// Whether `name` is an XML name that TinyXML reads back as it is.
bool XMLIsName(const char* name);

// A text from outside as an Error line quotes it: at most 40 characters (cut between two, "..." after
// the cut), control characters and bytes that are not UTF-8 written as \xNN, so that hostile input
// neither floods the log nor writes into it what it likes. The bytes are followed by a NUL somewhere.
std::string XMLShown(const char* text, size_t length);
inline std::string XMLShown(const std::string& text) { return XMLShown(text.c_str(), text.size()); }
