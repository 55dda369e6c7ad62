// Internals of the sound service: recognising sound and music files from their headers (without
// decoding them), the file name an exported block gets, and read-only views of the slot tables.
#pragma once
#include <Yandorix.h>
#include <stddef.h>
#include <stdint.h>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ydxsound {

// Random access to the bytes of a sound file: an archive block in memory or a file on disk.
class ByteSource {
 public:
  virtual ~ByteSource() {}
  virtual uint64_t Size() const = 0;
  // Copies up to `length` bytes from `offset`; the number copied (short only at the end).
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t length) = 0;
  // Up to `length` (at most kLongestView) bytes from `offset` where they lie, without a copy where the
  // source can: valid until the next call on the source. `*got` is short only at the end.
  static constexpr size_t kLongestView = 65536;
  virtual const uint8_t* View(uint64_t offset, size_t length, size_t* got);

 private:
  std::vector<uint8_t> viewed;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : bytes((const uint8_t*)data), size(size) {}
  uint64_t Size() const override { return size; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) override;
  const uint8_t* View(uint64_t offset, size_t length, size_t* got) override;
 private:
  const uint8_t* bytes;
  size_t size;
};

// A file opened read-only; Ok() is false when it could not be opened or measured. Short reads (headers,
// chunk and block fields, read a few bytes at a time as a parser walks forward) come from a window of the
// file read at once; long ones (samples) go straight to the file.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const char* path);
  ~FileSource() override;
  bool Ok() const { return fd >= 0; }
  uint64_t Size() const override { return size; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) override;
  const uint8_t* View(uint64_t offset, size_t length, size_t* got) override;
 private:
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  void Cover(uint64_t offset, size_t length);
  static constexpr size_t kWindow = 131072, kLongRead = 4096;
  int fd = -1;
  uint64_t size = 0;
  std::unique_ptr<uint8_t[]> window;   // the file's bytes from `windowStart`, not cleared before each read
  size_t windowLength = 0;
  uint64_t windowStart = 0;
};

// An SDL stream (a file or memory), read at offsets; it starts at offset 0 and its end is where
// seeking to the end lands. Size() is 0 when the stream cannot seek.
class StreamSource : public ByteSource {
 public:
  explicit StreamSource(SDL_RWops* stream);
  uint64_t Size() const override { return size; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) override;
 private:
  SDL_RWops* stream;
  uint64_t size = 0;
};

enum InfoResult { kInfoOk, kInfoUnknown, kInfoFailed };

// How a sound's samples are stored, as the header check found them: enough for the decoder to read
// them without looking at the header again, so information and loading cannot disagree on it.
enum SampleCoding { kCodingInteger, kCodingFloat, kCodingALaw, kCodingMuLaw, kCodingAdpcm, kCodingVorbis,
                    kCodingFibonacci };
// Samples in the file (`bytes` from `offset`), or a pause of `silentFrames` (VOC silence blocks).
struct SamplePiece {
  uint64_t offset, bytes, silentFrames;
};
// Speaker positions, numbered as the WAV channel mask's bits (front left = 0, front right = 1, ...).
enum Speaker { kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight, kFrontLeftCenter,
               kFrontRightCenter, kBackCenter, kSideLeft, kSideRight, kOtherSpeaker };
const int kMostChannels = 8;

// Why a sound ends before its file does, when it does: data that cannot belong to it (a VOC block that
// cannot continue it; damaged Ogg pages, further links or other data after the page that ends an Ogg
// stream), an Ogg page header that claims more than the file holds, or more VOC blocks without audio
// than the bound on such work.
enum SoundEnding { kEndsWithFile, kEndsBeforeOtherData, kEndsAtOverlongPage, kEndsAtBlocksWithoutAudio };

// What the header check learnt beyond the format record: why it refused, the sample frames the file
// holds (an Ogg stream's as its pages' granule positions claim them, counted from the stream's start), and
// where and how they are stored. Bytes after the sound that cannot belong to it are counted in
// `ignoredBytes`, with why in `ending` and where in `endingAt`; the game is warned of them.
struct SoundShape {
  const char* refusal = nullptr;
  uint64_t frames = 0;
  uint32_t rate = 0;
  int channels = 0;
  uint8_t speakers[kMostChannels] = {};
  SampleCoding coding = kCodingInteger;
  int sampleBytes = 0;               // integer and float samples: bytes per sample
  bool bigEndian = false, unsignedSamples = false;
  std::vector<SamplePiece> pieces;   // PCM, in order; ADPCM: the data chunk; none for VOC
  uint64_t vocBlocks = 0;            // VOC: the first block; the decoder walks the blocks again from there
  uint64_t formatChunk = 0, formatLength = 0;   // ADPCM: the WAV format chunk's body
  uint64_t streamStart = 0, streamEnd = 0;      // Ogg: the link that is played, to the page that ends it
  uint64_t ignoredBytes = 0;
  SoundEnding ending = kEndsWithFile;
  uint64_t endingAt = 0;   // an overlong Ogg page's offset; the VOC blocks without audio that ended the sound
};

// The pages a decoder reading an Ogg stream from `from` takes, in order: at each position the page that
// begins there when its checksum holds, else the next "OggS" after it. The search ends at the end of the
// data, or at a page header cut by it or claiming more than it holds (a decoder waits for those bytes in
// vain). Checksums come from one running checksum over the data, so passing over damage or over headers
// that are no pages costs time in proportion to the bytes, however many such headers there are.
class OggPageFinder {
 public:
  OggPageFinder(ByteSource& source, uint64_t from, uint64_t end);
  void Restart(uint64_t from);
  // The next page: its offset and length; false when the search has ended.
  bool Next(uint64_t* pos, uint32_t* length);
  const uint8_t* PageData() const { return buffer.data() + (page - bufferStart); }   // the page Next gave
  bool EndedAtOverlongPage() const { return overlong; }
  uint64_t EndedAt() const { return endedAt; }
  const std::atomic<bool>* cancel = nullptr;   // when set, the search ends as at the end of the data

 private:
  bool Load(uint64_t upTo);
  void Forget(uint64_t from);
  uint64_t Capture(uint64_t from);
  uint32_t RegisterAt(uint64_t at);
  ByteSource& source;
  uint64_t end = 0, next = 0, page = 0, endedAt = 0;
  bool overlong = false;
  std::vector<uint8_t> buffer;   // the data from `bufferStart`
  uint64_t bufferStart = 0;
  std::vector<uint32_t> marks;   // the running checksum at every 16th byte from `markStart`
  uint64_t markStart = 0;
};

// A sound's pieces in order, as the decoder reaches them: those the header check kept, or a VOC file's
// blocks walked again by the header check's rules (a file may hold millions of them: none is kept).
class SamplePieces {
 public:
  SamplePieces(ByteSource& source, const SoundShape& shape);
  ~SamplePieces();
  bool Next(SamplePiece* piece);   // false after the last
  void Restart();

 private:
  struct VocWalk;
  ByteSource& source;
  const SoundShape& shape;
  size_t next = 0;
  std::unique_ptr<VocWalk> voc;
};

// The one bound on decoded audio, in seconds of the source: a sound or a piece of music that holds or
// claims more is refused, and decoding stops there. Kept here so tests can lower it.
uint32_t DecodeLimitSeconds();
void SetDecodeLimitSeconds(uint32_t seconds);
// The frames a source of `frames` at `rate` gives at `mixerRate` once resampled (the resampler rounds
// to the nearest frame).
uint64_t ResampledFrames(uint64_t frames, uint32_t rate, uint32_t mixerRate);

// Sound files: WAV, AIFF (and 8SVX), Ogg Vorbis, VOC, told apart by their first four bytes. The format
// text is written as soon as the magic is known, also when the header then turns out to be bad.
// Channels and frequency are the file's; the sample format is the SDL code of the file's samples
// (beyond SDL 1.2's own codes: 0x8018/0x9018 24-bit, 0x8020/0x9020 32-bit, 0x8120 and 0x8140 float,
// little/big-endian as SDL marks them), signed 16-bit for Ogg Vorbis and ADPCM, which decode to it.
// kInfoOk also promises that the sound keeps at least one sample frame at `mixerRate` (the open
// mixer's, or the slowest usual one without a mixer) and stays within the decoding limit.
const uint32_t kSlowestMixerRate = 8000;
InfoResult SoundInfoOf(ByteSource& source, sAudioType* out, SoundShape* shape = nullptr,
                       uint32_t mixerRate = kSlowestMixerRate);
const uint32_t kLowestRate = 1000, kHighestRate = 384000;
// Music files: Ogg Vorbis, WAV and AIFF by their headers (held to the same rules as sounds, WAV and AIFF
// reported as SoundInfoOf reports them); modules (IT, XM, S3M, MOD) by their signatures only.
InfoResult MusicInfoOf(ByteSource& source, sAudioType* out, SoundShape* shape = nullptr,
                       uint32_t mixerRate = kSlowestMixerRate);

// The file name an export without a target gets: the block name (at most 31 of its 32 bytes) plus "."
// and the format text. False for a name that is empty or could leave the working directory.
bool ExportFileName(const char* blockname, const char* format, std::string* out);

// Read-only views of the slot tables, for checks from outside the service.
struct MusicSlotView {
  int used, kind, loaded;
  bool player, source, data;
};
bool ViewMusicSlot(int music, MusicSlotView* out);   // false for a handle outside 0..31
int UsedSoundSlots();
int UsedMusicSlots();

}  // namespace ydxsound
