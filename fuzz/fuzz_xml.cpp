// Fuzz target for XML documents from outside bytes: opens them as a file and, once archives can be
// created, as an archive "FILE" block, then walks, edits, saves and reopens them. It also holds the
// well-formedness check to agreeing with TinyXML's parser on what it accepts, and names and texts
// the library accepted for writing to coming back from the saved file as they were.
#include "FuzzSupport.h"
#include <Yandorix.h>
#include "00_Platform.h"
#include "15_XML.h"
#include <tinyxml.h>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Files of this process, so that parallel fuzz workers sharing a directory stay apart.
std::string Path(const char* name) { return "fuzz" + std::to_string(getpid()) + "-" + name; }

struct Shape {
  int depth = 0, attributes = 0;
};

// The deepest element nesting and the most attributes on one element of a tree.
void TreeShape(const TiXmlNode* node, int depth, Shape* shape) {
  for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
    const TiXmlElement* element = child->ToElement();
    if (!element) continue;
    int attributes = 0;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) attributes++;
    if (depth + 1 > shape->depth) shape->depth = depth + 1;
    if (attributes > shape->attributes) shape->attributes = attributes;
    TreeShape(child, depth + 1, shape);
  }
}

// The texts of a tree in document order that are more than white space.
void Texts(const TiXmlNode* node, std::vector<std::string>* texts) {
  for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
    const TiXmlText* text = child->ToText();
    if (text && text->ValueStr().find_first_not_of(" \t\n\r") != std::string::npos) texts->push_back(text->ValueStr());
    Texts(child, texts);
  }
}

// TinyXML reading texts with their white space (its global switch, set here for a moment) gives them as
// the library does; byte-order marks aside, which it skips in some places and keeps in others.
void CheckTextsAgree(const std::string& text, const TiXmlDocument& ours) {
  if (text.find("\xEF\xBB\xBF") != std::string::npos || text.find("&#xFEFF;") != std::string::npos) return;
  TiXmlBase::SetCondenseWhiteSpace(false);
  TiXmlDocument kept;
  kept.Parse(text.c_str(), NULL, TIXML_ENCODING_UTF8);
  TiXmlBase::SetCondenseWhiteSpace(true);
  std::vector<std::string> a, b;
  Texts(&ours, &a);
  Texts(&kept, &b);
  if (kept.Error() || a != b) abort();
}

// A text the check accepts, the parser reads to its end without an error, into a tree exactly as deep
// and as wide as the check found: the check alone guards the parser's stack and time.
void CheckAgreesWithParser(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size), error;
  if (!XMLToUTF8(&text, &error)) return;
  XMLPrepareText(&text);
  XMLScan scan = XMLCheck(&text[0]);
  if (!scan.problem.empty()) return;
  TiXmlDocument document;
  const char* stop = XMLParse(&document, &text[0], scan);
  if ((stop && *stop) || document.Error()) abort();
  Shape parsed;
  TreeShape(&document, 0, &parsed);
  if (parsed.depth != scan.depth || parsed.attributes != scan.attributes) abort();
  if (scan.standInNames.empty()) CheckTextsAgree(text, document);
}

void Require(bool condition) {
  if (!condition) abort();
}

// Visits every element depth first, reading what the cursor offers; what it read, as one text.
std::string Walk(int h) {
  std::string seen;
  if (!Yandorix.XMLNodeFirst(h)) return seen;
  for (int steps = 0; steps < 4000; steps++) {
    const char* text = NULL;
    int number;
    double real;
    for (const char* part : {(const char*)Yandorix.XMLNodeGetName(h), (const char*)Yandorix.XMLTextGet(h),
                             (const char*)Yandorix.XMLCommentGet(h)})
      seen.append(part ? part : "(none)").append(1, '\0');
    Yandorix.XMLAttributeGet(h, "id", &text);
    seen.append(text ? text : "(none)").append(1, '\0');
    Yandorix.XMLAttributeGet(h, "x", &number);
    Yandorix.XMLAttributeGet(h, "y", &real);
    if (Yandorix.XMLNodeChild(h)) continue;
    while (!Yandorix.XMLNodeNext(h))
      if (!Yandorix.XMLNodeParent(h)) return seen;
  }
  return seen;
}

std::string FileText(const std::string& path) {
  std::string bytes;
  if (FILE* file = fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
    fclose(file);
  }
  return bytes;
}

// A document saved as it was opened reads back the same, and saves again to the same bytes.
void CheckSavedAsRead(int h) {
  Require(Yandorix.XMLSave(h, Path("plain.xml").c_str()) == 1);
  int again = Yandorix.XMLOpen(Path("plain.xml").c_str());
  Require(again && Walk(again) == Walk(h));
  Require(Yandorix.XMLSave(again, Path("plain2.xml").c_str()) == 1);
  Require(FileText(Path("plain.xml")) == FileText(Path("plain2.xml")));
  Yandorix.XMLClose(again);
}

void Edit(int h) {
  if (!Yandorix.XMLNodeFirst(h)) return;
  Yandorix.XMLNodeStore(h);
  if (Yandorix.XMLNodeChild(h)) {
    Yandorix.XMLNodeStore(h);
    Yandorix.XMLNodeRemove(h);
    Yandorix.XMLNodeRestore(h);
  }
  Yandorix.XMLNodeCreate(h, "added");
  Yandorix.XMLAttributeSet(h, "x", 12);
  Yandorix.XMLAttributeSet(h, "y", 0.1);
  Yandorix.XMLTextSet(h, "text");
  Yandorix.XMLCommentSet(h, "note");
  Yandorix.XMLNodePrev(h);
  Yandorix.XMLNodeParent(h);
  Yandorix.XMLTextSet(h, "more");
  Yandorix.XMLTextRemove(h);
  Yandorix.XMLCommentRemove(h);
}

void ExerciseAndSave(int h) {
  CheckSavedAsRead(h);
  Edit(h);
  if (!Yandorix.XMLSave(h, Path("copy.xml").c_str())) abort();
  Yandorix.XMLClose(h);
  int again = Yandorix.XMLOpen(Path("copy.xml").c_str());
  if (!again) abort();   // whatever is saved is well-formed and reads back, and saves the same again
  Walk(again);
  Require(Yandorix.XMLSave(again, Path("plain.xml").c_str()) == 1);
  Require(FileText(Path("copy.xml")) == FileText(Path("plain.xml")));
  Yandorix.XMLClose(again);
}

void FromArchive(const uint8_t* data, size_t size) {
  int dpf = IStuffDPF->Create(Path("archive.dpf").c_str());
  if (dpf <= 0) return;
  DPF_BlockData block;
  memset(&block, 0, sizeof block);
  strcpy(block.name, "doc");
  strcpy(block.type, "FILE");
  block.mode = 1;
  block.size = (int)size;
  std::vector<char> bytes(data, data + size);
  block.data = bytes.data();
  if (size && IStuffDPF->AddData(dpf, &block) > 0) {
    int h = Yandorix.XMLOpen(dpf, "doc");
    if (h) {
      Walk(h);
      Edit(h);
      Yandorix.XMLSave(h, dpf, "doc");
      Yandorix.XMLClose(h);
    }
  }
  IStuffDPF->Close(dpf);
  ydxplat::Remove(Path("archive.dpf").c_str());
}

bool Same(const char* read, const std::string& written) { return read && written == read; }

// Pieces of the input used as names and texts; whatever the library accepts must come back.
void CheckAcceptedTextsComeBack(const uint8_t* data, size_t size) {
  std::vector<std::string> piece(5);
  size_t k = 0;
  for (size_t i = 0; i < size && k < piece.size(); i++) {
    if (data[i] == 0xFF) k++;
    else if (data[i]) piece[k] += (char)data[i];
  }
  int h = Yandorix.XMLCreate("fuzz");
  if (!h) return;
  bool named = Yandorix.XMLNodeCreate(h, piece[0].c_str()) == 1;
  bool attribute = Yandorix.XMLAttributeSet(h, piece[1].c_str(), piece[2].c_str()) == 1;
  bool text = Yandorix.XMLTextSet(h, piece[3].c_str()) == 1;
  bool comment = Yandorix.XMLCommentSet(h, piece[4].c_str()) == 1;
  Require(Yandorix.XMLSave(h, Path("made.xml").c_str()) == 1);
  Yandorix.XMLClose(h);
  int back = Yandorix.XMLOpen(Path("made.xml").c_str());
  Require(back && Yandorix.XMLNodePointTo(back, 1, "fuzz"));
  if (named) Require(Yandorix.XMLNodeChild(back) && Same(Yandorix.XMLNodeGetName(back), piece[0]));
  const char* value = NULL;
  if (attribute)
    Require(Yandorix.XMLAttributeGet(back, piece[1].c_str(), &value) && Same(value, piece[2]));
  if (text) {
    const char* read = Yandorix.XMLTextGet(back);   // beside a comment, not an element: kept whole
    Require(piece[3].empty() ? !read || !*read : Same(read, piece[3]));
  }
  if (comment) Require(Same(Yandorix.XMLCommentGet(back), piece[4]));   // one holding a CR is refused
  Yandorix.XMLClose(back);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ydxfuzz::StartLibrary(SDL_INIT_TIMER);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckAgreesWithParser(data, size);
  FILE* file = fopen(Path("in.xml").c_str(), "wb");
  if (!file) return 0;
  if (size) fwrite(data, 1, size, file);
  fclose(file);
  int h = Yandorix.XMLOpen(Path("in.xml").c_str());
  if (h) ExerciseAndSave(h);
  FromArchive(data, size);
  CheckAcceptedTextsComeBack(data, size);
  // Nothing of a run stays behind in the working directory.
  for (const char* name : {"in.xml", "copy.xml", "made.xml", "plain.xml", "plain2.xml"})
    ydxplat::Remove(Path(name).c_str());
  return 0;
}
