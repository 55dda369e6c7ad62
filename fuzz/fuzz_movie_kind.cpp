// Fuzzes the check that lets only MPEG-1 reach SMPEG: any bytes give a verdict without a read past their
// end; what passes opens with an MPEG-1 pack or sequence header, what is refused is named.
#include "FuzzSupport.h"
#include "61_Video.h"
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);   // an exact-size copy, so the sanitizer sees overreads
  ydxsound::MemorySource memory(bytes.data(), bytes.size());
  std::string found;
  bool mpeg1 = ydxvideo::IsMpeg1(memory, &found);
  size_t at = 0;
  while (at < size && data[at] == 0) at++;
  bool opens = at >= 2 && at + 1 < size && data[at] == 1 && (data[at + 1] == 0xBA || data[at + 1] == 0xB3);
  ydxfuzz::Require(!mpeg1 || opens, "passed without an MPEG-1 header at the start");
  ydxfuzz::Require(mpeg1 || !found.empty(), "refused without a name");
  ydxfuzz::Require(found.find('\0') == std::string::npos && found.size() < 200, "a name unfit for the log");
  return 0;
}
