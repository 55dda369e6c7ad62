// Sound and music formats told from their headers: channels, sample format and rate, and where and how
// the samples are stored for the decoder, read without decoding a single sample (of a minute of Ogg
// Vorbis, its headers and a look at each page's header), and every field checked against the bytes there.
#include "60_SoundFX.h"
#include "01_Main.h"
#include "00_Platform.h"
#include <algorithm>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <ogg/ogg.h>
#include <unistd.h>
#include <vorbis/codec.h>

namespace ydxsound {

size_t MemorySource::ReadAt(uint64_t offset, void* buffer, size_t length) {
  if (offset >= size) return 0;
  size_t available = (size_t)(size - offset);
  if (length > available) length = available;
  memcpy(buffer, bytes + offset, length);
  return length;
}

const uint8_t* ByteSource::View(uint64_t offset, size_t length, size_t* got) {
  viewed.resize(std::min(length, kLongestView));
  *got = ReadAt(offset, viewed.data(), viewed.size());
  return viewed.data();
}

const uint8_t* MemorySource::View(uint64_t offset, size_t length, size_t* got) {
  *got = offset < size ? (size_t)std::min<uint64_t>(length, size - offset) : 0;
  return bytes + std::min<uint64_t>(offset, size);
}

FileSource::FileSource(const char* path) {
  if (!path || !*path) return;
  fd = ydxplat::Open(path, ydxplat::kRead | ydxplat::kNonBlock);
  if (fd < 0) return;
  struct stat st;
  int64_t length = -1;
  if (ydxplat::FileStat(fd, &st) == 0 && S_ISREG(st.st_mode)) length = (int64_t)st.st_size;
  if (length < 0) {
    ydxplat::Close(fd);
    fd = -1;
    return;
  }
  size = (uint64_t)length;
}

// A window is kept for the next file read on the same thread: games read many sound files, and taking
// and giving back a block of this size costs about as much as reading a small file.
static thread_local std::unique_ptr<uint8_t[]> spareWindow;

FileSource::~FileSource() {
  if (fd >= 0) ydxplat::Close(fd);
  if (window && !spareWindow) spareWindow = std::move(window);
}

// Moves the window to `offset` unless the `length` bytes from there are all in it.
void FileSource::Cover(uint64_t offset, size_t length) {
  if (offset >= windowStart && offset + length <= windowStart + windowLength) return;
  if (!window) window = spareWindow ? std::move(spareWindow) : std::unique_ptr<uint8_t[]>(new uint8_t[kWindow]);
  int64_t got = ydxplat::ReadAt(fd, window.get(), (size_t)std::min<uint64_t>(kWindow, size - offset), (int64_t)offset);
  windowLength = got < 0 ? 0 : (size_t)got;
  windowStart = offset;
}

size_t FileSource::ReadAt(uint64_t offset, void* buffer, size_t length) {
  if (fd < 0 || offset >= size) return 0;
  length = (size_t)std::min<uint64_t>(length, size - offset);
  if (length >= kLongRead) {
    int64_t got = ydxplat::ReadAt(fd, buffer, length, (int64_t)offset);
    return got < 0 ? 0 : (size_t)got;
  }
  Cover(offset, length);
  length = (size_t)std::min<uint64_t>(length, windowStart + windowLength - offset);
  memcpy(buffer, window.get() + (offset - windowStart), length);
  return length;
}

const uint8_t* FileSource::View(uint64_t offset, size_t length, size_t* got) {
  *got = 0;
  if (fd < 0 || offset >= size) return window.get();
  length = (size_t)std::min<uint64_t>(std::min(length, kWindow), size - offset);
  Cover(offset, length);
  *got = (size_t)std::min<uint64_t>(length, windowStart + windowLength - offset);
  return window.get() + (offset - windowStart);
}

StreamSource::StreamSource(SDL_RWops* stream) : stream(stream) {
  int end = stream ? SDL_RWseek(stream, 0, RW_SEEK_END) : -1;
  if (end > 0) size = (uint64_t)end;
}

size_t StreamSource::ReadAt(uint64_t offset, void* buffer, size_t length) {
  if (offset >= size || length == 0) return 0;
  if (length > size - offset) length = (size_t)(size - offset);
  if (SDL_RWseek(stream, (int)offset, RW_SEEK_SET) != (int)offset) return 0;
  int got = SDL_RWread(stream, buffer, 1, (int)length);
  return got > 0 ? (size_t)got : 0;
}

namespace {

// Fixed-size reads at an offset; `ok` turns false for good once one falls short. A refusal keeps its
// reason for the caller's log line; what the check learns goes into `shape`.
struct Reader {
  ByteSource& source;
  bool ok = true;
  const char* refusal = nullptr;
  SoundShape shape;
  explicit Reader(ByteSource& s) : source(s) {}
  InfoResult Refuse(const char* why) {
    refusal = why;
    return kInfoFailed;
  }
  bool Bytes(uint64_t offset, void* buffer, size_t length) {
    if (ok && source.ReadAt(offset, buffer, length) != length) ok = false;
    if (!ok) memset(buffer, 0, length);
    return ok;
  }
  uint32_t LE32(uint64_t offset) {
    uint8_t b[4];
    Bytes(offset, b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
  }
  uint16_t LE16(uint64_t offset) {
    uint8_t b[2];
    Bytes(offset, b, 2);
    return (uint16_t)(b[0] | b[1] << 8);
  }
  uint32_t BE32(uint64_t offset) {
    uint8_t b[4];
    Bytes(offset, b, 4);
    return (uint32_t)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
  }
  uint16_t BE16(uint64_t offset) {
    uint8_t b[2];
    Bytes(offset, b, 2);
    return (uint16_t)(b[0] << 8 | b[1]);
  }
  uint8_t U8(uint64_t offset) {
    uint8_t b = 0;
    Bytes(offset, &b, 1);
    return b;
  }
  bool Tag(uint64_t offset, const char* tag) {
    char b[4];
    return source.ReadAt(offset, b, 4) == 4 && memcmp(b, tag, 4) == 0;
  }
};

void SetFormat(sAudioType* out, const char* text) {
  memset(out->format, 0, sizeof out->format);
  memcpy(out->format, text, strnlen(text, sizeof out->format - 1));
}

void SetSpec(sAudioType* out, int channels, Uint16 sampleformat, uint32_t frequency) {
  out->channels = (Uint8)channels;
  out->sampleformat = sampleformat;
  out->frequency = (Sint32)frequency;
}

// Where each channel plays when the file does not say: the usual orders of 1 to 8 channels.
const uint8_t kUsualSpeakers[kMostChannels + 1][kMostChannels] = {
    {},
    {kFrontCenter},
    {kFrontLeft, kFrontRight},
    {kFrontLeft, kFrontRight, kFrontCenter},
    {kFrontLeft, kFrontRight, kBackLeft, kBackRight},
    {kFrontLeft, kFrontRight, kFrontCenter, kBackLeft, kBackRight},
    {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight},
    {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackCenter, kSideLeft, kSideRight},
    {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight, kSideLeft, kSideRight},
};

// The last word on every sound: a channel count and rate the decoder takes, then the record is filled.
// Speakers the format did not place take the usual order.
InfoResult Accept(Reader& r, sAudioType* out, uint32_t channels, Uint16 sampleformat, uint32_t frequency) {
  if (channels < 1 || channels > kMostChannels) return r.Refuse("a channel count other than 1 to 8");
  if (frequency < kLowestRate || frequency > kHighestRate) return r.Refuse("a sampling rate outside 1000 to 384000 Hz");
  SoundShape& s = r.shape;
  if (s.channels != (int)channels) memcpy(s.speakers, kUsualSpeakers[channels], sizeof s.speakers);
  s.channels = (int)channels;
  s.rate = frequency;
  SetSpec(out, (int)channels, sampleformat, frequency);
  return kInfoOk;
}

// Integer or float samples stored one after the other from `offset`: the whole frames of `bytes`.
void SamplesAt(Reader& r, SampleCoding coding, int sampleBytes, bool bigEndian, bool unsignedSamples, int channels,
               uint64_t offset, uint64_t bytes) {
  SoundShape& s = r.shape;
  s.coding = coding;
  s.sampleBytes = sampleBytes;
  s.bigEndian = bigEndian;
  s.unsignedSamples = unsignedSamples;
  uint64_t frameBytes = (uint64_t)sampleBytes * (uint64_t)channels;
  s.frames = bytes / frameBytes;
  s.pieces.assign(1, SamplePiece{offset, s.frames * frameBytes, 0});
}

// SDL's codes of sample formats, extended the way later SDL versions mark wider and float samples.
Uint16 SampleFormatCode(int bits, bool isFloat, bool bigEndian, bool unsignedSamples) {
  Uint16 code = (Uint16)(bits | (unsignedSamples ? 0 : 0x8000) | (bigEndian ? 0x1000 : 0) | (isFloat ? 0x0100 : 0));
  return bits == 8 ? (unsignedSamples ? AUDIO_U8 : AUDIO_S8) : code;
}

// Chunks walked before a sound's own are work like any other (each may be empty): a file that has more of
// them than any sound tool writes is refused.
const uint64_t kChunksAhead = 65536;
const char kTooManyChunks[] = "more chunks ahead of the sound than a sound file needs";

// ---- WAV: "RIFF" size "WAVE", then chunks, each followed by a pad byte when its length is odd: a format
// chunk, then the data chunk; other chunks are passed over. PCM of 8 to 32 bits, float, A-law and mu-law
// are read here; MS- and IMA-ADPCM are decoded by SDL's own WAV loader, whose decoders divide by the
// block size and trust the block layout, so that layout must be the one the encoders write.
enum { kWavPcm = 0x0001, kWavMsAdpcm = 0x0002, kWavFloat = 0x0003, kWavALaw = 0x0006, kWavMuLaw = 0x0007,
       kWavImaAdpcm = 0x0011, kWavExtensible = 0xFFFE };

struct WavFormat {
  uint16_t encoding, channels, blockAlign, bits, samplesPerBlock, coefficients;
  uint32_t frequency, chunkLength, channelMask;
};

// Samples per block an ADPCM encoder writes for a block size: the header's samples, then two per byte.
uint32_t AdpcmBlockSamples(const WavFormat& f, uint32_t headerBytesPerChannel, uint32_t headerSamples) {
  uint32_t header = headerBytesPerChannel * f.channels;
  return (f.blockAlign - header) * 8 / (4u * f.channels) + headerSamples;
}

// The ADPCM layouts SDL decodes safely; the frames the data decodes to on success.
InfoResult AdpcmLayout(Reader& r, const WavFormat& f, uint64_t dataPos, uint32_t dataLength) {
  const bool ms = f.encoding == kWavMsAdpcm;
  const uint32_t headerBytes = ms ? 7 : 4, headerSamples = ms ? 2 : 1;
  if (f.channels != 1 && f.channels != 2) return r.Refuse("ADPCM with other than 1 or 2 channels");
  if (f.bits != 4) return r.Refuse("ADPCM of other than 4 bits per sample");
  if (f.chunkLength < (ms ? 50u : 20u)) return r.Refuse("an ADPCM format chunk too short for its fields");
  if (ms && f.coefficients != 7) return r.Refuse("an MS-ADPCM coefficient table of other than 7 pairs");
  uint32_t header = headerBytes * f.channels;
  if (f.blockAlign < header || (!ms && f.blockAlign % header != 0))
    return r.Refuse("an ADPCM block size that cannot hold its block header");
  if (f.samplesPerBlock != AdpcmBlockSamples(f, headerBytes, headerSamples))
    return r.Refuse("ADPCM samples per block that do not match the block size");
  uint64_t blocks = dataLength / f.blockAlign;
  // MS-ADPCM blocks open with one predictor index per channel into the 7 coefficient pairs; the blocks
  // are read many at a time.
  if (ms) {
    const uint64_t perRead = std::max<uint64_t>(1, 65536 / f.blockAlign);
    std::string piece;
    for (uint64_t first = 0; first < blocks; first += perRead) {
      uint64_t count = std::min(perRead, blocks - first);
      piece.resize((size_t)((count - 1) * f.blockAlign + f.channels));
      if (!r.Bytes(dataPos + first * f.blockAlign, &piece[0], piece.size())) return r.Refuse("cut MS-ADPCM data");
      for (uint64_t b = 0; b < count; b++)
        for (int c = 0; c < f.channels; c++)
          if ((uint8_t)piece[(size_t)(b * f.blockAlign) + c] >= 7)
            return r.Refuse("an MS-ADPCM block with a predictor outside the table");
    }
  }
  SoundShape& s = r.shape;
  s.coding = kCodingAdpcm;
  s.frames = blocks * f.samplesPerBlock;
  s.pieces.assign(1, SamplePiece{dataPos, blocks * f.blockAlign, 0});
  return kInfoOk;
}

// The speakers a WAV channel mask names, in channel order, when it names one for every channel.
void SpeakersFromMask(Reader& r, uint32_t mask, int channels) {
  if (channels < 1 || channels > kMostChannels || __builtin_popcount(mask) != channels) return;
  int channel = 0;
  for (int bit = 0; bit < 32; bit++)
    if (mask >> bit & 1) r.shape.speakers[channel++] = (uint8_t)std::min(bit, (int)kOtherSpeaker);
  r.shape.channels = channels;   // Accept keeps speakers placed for this many channels
}

// Encodings the decoder does not read, named for the refusal.
const char* WavEncodingRefusal(uint16_t encoding) {
  static const struct {
    uint16_t encoding;
    const char* refusal;
  } kNamed[] = {
      {0x0031, "WAV data in GSM 6.10, which the decoder does not read"},
      {0x0040, "WAV data in G.721 ADPCM, which the decoder does not read"},
      {0x0045, "WAV data in G.726 ADPCM, which the decoder does not read"},
      {0x0050, "WAV data in MPEG audio, which the decoder does not read"},
      {0x0055, "WAV data in MPEG Layer 3 (MP3), which the decoder does not read"},
      {0x00FF, "WAV data in AAC, which the decoder does not read"},
      {0x0161, "WAV data in Windows Media Audio, which the decoder does not read"},
      {0x2000, "WAV data in AC-3, which the decoder does not read"},
      {0xF1AC, "WAV data in FLAC, which the decoder does not read"},
  };
  for (const auto& named : kNamed)
    if (named.encoding == encoding) return named.refusal;
  return "a WAV encoding the decoder does not know";
}

// The samples of a PCM, float or companded format chunk; false (refused) for any other encoding.
InfoResult WavSamples(Reader& r, sAudioType* out, const WavFormat& f, uint16_t encoding, uint64_t dataPos,
                      uint32_t dataLength) {
  int bytes = f.bits / 8;
  bool isFloat = encoding == kWavFloat;
  SampleCoding coding = isFloat ? kCodingFloat : kCodingInteger;
  Uint16 code = 0;
  if (encoding == kWavPcm) {
    if (f.bits % 8 != 0 || bytes < 1 || bytes > 4) return r.Refuse("PCM of other than 8, 16, 24 or 32 bits per sample");
    code = SampleFormatCode(f.bits, false, false, bytes == 1);
  } else if (isFloat) {
    if (f.bits != 32 && f.bits != 64) return r.Refuse("float samples of other than 32 or 64 bits");
    code = SampleFormatCode(f.bits, true, false, false);
  } else if (encoding == kWavALaw || encoding == kWavMuLaw) {
    if (f.bits != 8) return r.Refuse("A-law or mu-law of other than 8 bits per sample");
    coding = encoding == kWavALaw ? kCodingALaw : kCodingMuLaw;
    code = AUDIO_S16LSB;   // what they expand to
  } else {
    return r.Refuse(WavEncodingRefusal(encoding));
  }
  if (f.channels < 1 || f.channels > kMostChannels) return r.Refuse("a channel count other than 1 to 8");
  SamplesAt(r, coding, bytes, false, bytes == 1 && coding == kCodingInteger, f.channels, dataPos, dataLength);
  return Accept(r, out, f.channels, code, f.frequency);
}

InfoResult WavInfo(Reader& r, sAudioType* out) {
  uint64_t size = r.source.Size();
  if (!r.Tag(0, "RIFF") || !r.Tag(8, "WAVE")) return r.Refuse("not a RIFF WAVE file");
  static const char kCut[] = "a chunk that runs past the end of the file";
  uint64_t fmtPos = 0, dataPos = 0;
  uint32_t fmtLength = 0, dataLength = 0, factFrames = 0;
  for (uint64_t pos = 12, chunks = 0; !dataPos; chunks++) {
    char tag[4];
    if (pos + 8 > size || !r.Bytes(pos, tag, 4)) return r.Refuse(fmtPos ? "no complete data chunk" : "no format chunk");
    if (chunks == kChunksAhead) return r.Refuse(kTooManyChunks);
    uint32_t length = r.LE32(pos + 4);
    uint64_t body = pos + 8;
    if (!r.ok || body + length > size) return r.Refuse(kCut);
    if (memcmp(tag, "fmt ", 4) == 0 && !fmtPos) {
      fmtPos = body;
      fmtLength = length;
    } else if (memcmp(tag, "fact", 4) == 0 && length >= 4) {
      factFrames = r.LE32(body);   // the frames of compressed data, which its last block pads
    } else if (memcmp(tag, "data", 4) == 0) {
      if (!fmtPos) return r.Refuse("no format chunk ahead of the data chunk");
      dataPos = body;
      dataLength = length;
    }
    pos = body + length + (length & 1);
  }
  if (fmtLength < 16) return r.Refuse("a format chunk too short for its fields");
  WavFormat f;
  f.chunkLength = fmtLength;
  f.encoding = r.LE16(fmtPos);
  f.channels = r.LE16(fmtPos + 2);
  f.frequency = r.LE32(fmtPos + 4);
  f.blockAlign = r.LE16(fmtPos + 12);
  f.bits = r.LE16(fmtPos + 14);
  f.samplesPerBlock = fmtLength >= 20 ? r.LE16(fmtPos + 18) : 0;
  f.coefficients = fmtLength >= 22 ? r.LE16(fmtPos + 20) : 0;
  f.channelMask = 0;
  uint16_t encoding = f.encoding;
  if (encoding == kWavExtensible) {
    // The real encoding is the first two bytes of the subformat's GUID; the mask places the speakers.
    if (fmtLength < 40) return r.Refuse("an extensible format chunk too short for its fields");
    f.channelMask = r.LE32(fmtPos + 20);
    encoding = r.LE16(fmtPos + 24);
    SpeakersFromMask(r, f.channelMask, f.channels);
  }
  if (!r.ok) return r.Refuse(kCut);
  if (f.encoding == kWavMsAdpcm || f.encoding == kWavImaAdpcm) {
    if (AdpcmLayout(r, f, dataPos, dataLength) != kInfoOk) return kInfoFailed;
    if (factFrames > 0 && factFrames < r.shape.frames) r.shape.frames = factFrames;   // 0: a writer left it unset
    r.shape.formatChunk = fmtPos;
    r.shape.formatLength = fmtLength;
    return Accept(r, out, f.channels, AUDIO_S16LSB, f.frequency);   // ADPCM decodes to signed 16-bit samples
  }
  return WavSamples(r, out, f, encoding, dataPos, dataLength);
}

// An 80-bit IEEE extended value (AIFF's sample rate) as a whole number, 0 for negative values and for
// values below 2; false for rates too large for any sound device.
bool ExtendedToRate(const uint8_t* b, uint32_t* rate) {
  int exponent = ((b[0] & 0x7F) << 8 | b[1]) - 16383;
  if ((b[0] & 0x80) || exponent < 1) {
    *rate = 0;
    return true;
  }
  if (exponent > 29) return false;
  uint64_t mantissa = 0;
  for (int i = 2; i < 10; i++) mantissa = mantissa << 8 | b[i];
  *rate = (uint32_t)(mantissa >> (63 - exponent));
  return true;
}

// ---- AIFF and 8SVX: "FORM" size "AIFF"/"8SVX", then chunks (an odd length followed by a pad byte)
// until both the sound description and the sample data are found. The samples the description
// announces must all be there. A description of an unplayable rate is refused wherever it stands.
InfoResult AiffInfo(Reader& r, sAudioType* out) {
  static const char kAiffChunks[] = "AIFF chunks that do not hold together";
  uint64_t size = r.source.Size();
  uint64_t pos = 12;
  if (!r.Tag(8, "AIFF") && !r.Tag(8, "8SVX")) return r.Refuse("a FORM file other than AIFF or 8SVX");
  bool svx = r.Tag(8, "8SVX");
  bool haveData = false, haveDescription = false;
  uint64_t start = 0, samples = 0;
  uint32_t channels = 0, samplebits = 0, frequency = 0;
  bool fibonacci = false;
  static const char kShortChunk[] = "an AIFF chunk too short for its fields";
  for (uint64_t chunks = 0; (!haveData || !haveDescription) && pos + 8 <= size; chunks++) {
    if (chunks == kChunksAhead) return r.Refuse(kTooManyChunks);
    char tag[4];
    r.Bytes(pos, tag, 4);
    uint32_t length = r.BE32(pos + 4);
    if (!r.ok) break;
    uint64_t body = pos + 8;   // an empty chunk (a name or note left blank) is passed over like any other
    if (!svx && memcmp(tag, "SSND", 4) == 0) {
      if (length < 8) return r.Refuse(kShortChunk);
      start = body + 8 + (uint64_t)r.BE32(body);
      haveData = true;
    } else if (!svx && memcmp(tag, "COMM", 4) == 0) {
      if (length < 18) return r.Refuse(kShortChunk);
      channels = r.BE16(body);
      samples = r.BE32(body + 2);
      samplebits = r.BE16(body + 6);
      uint8_t extended[10];
      r.Bytes(body + 8, extended, sizeof extended);
      if (!r.ok || !ExtendedToRate(extended, &frequency) || frequency == 0)
        return r.Refuse("an AIFF sampling rate the decoder cannot play");
      haveDescription = true;
    } else if (svx && memcmp(tag, "VHDR", 4) == 0) {
      if (length < 16) return r.Refuse(kShortChunk);
      frequency = r.BE16(body + 12);
      uint8_t compression = r.U8(body + 15);
      if (compression > 1) return r.Refuse("an 8SVX compression other than none or Fibonacci-delta");
      fibonacci = compression == 1;
      channels = 1;
      samplebits = 8;
      haveDescription = true;
    } else if (svx && memcmp(tag, "BODY", 4) == 0) {
      samples = length;
      start = body;
      haveData = true;
    }
    if (!r.ok) return r.Refuse(kAiffChunks);
    pos = body + length + (length & 1);
  }
  if (!haveData || !haveDescription) return r.Refuse(kAiffChunks);
  if (samplebits < 1 || samplebits > 32) return r.Refuse("AIFF of other than 1 to 32 bits per sample");
  if (channels < 1 || channels > kMostChannels) return r.Refuse("a channel count other than 1 to 8");
  // Samples narrower than their bytes are stored in the high bits, so they read as the wider size.
  int sampleBytes = (int)(samplebits + 7) / 8;
  uint64_t bytes = (uint64_t)channels * samples * (uint64_t)sampleBytes;
  if (bytes == 0 || start > size || bytes > size - start) return r.Refuse("AIFF samples missing from the file");
  if (fibonacci) {
    // A pad byte and the first value, then two 4-bit steps a byte.
    if (bytes < 3) return r.Refuse("AIFF samples missing from the file");
    SamplesAt(r, kCodingFibonacci, 1, true, false, 1, start + 2, bytes - 2);
    r.shape.frames = 2 * (bytes - 2);
    return Accept(r, out, 1, AUDIO_S8, frequency);
  }
  SamplesAt(r, kCodingInteger, sampleBytes, true, false, (int)channels, start, bytes);
  return Accept(r, out, channels, SampleFormatCode(sampleBytes * 8, false, sampleBytes > 1, false), frequency);
}

// ---- VOC: the 20-byte signature, the offset of the first block, then blocks of a type byte and a
// 3-byte length; every sound block joins one sound. Only the block sequences that sound tools write are
// taken: an 8-bit data block (after an extended block for stereo) or a new-format block, continuations
// and further blocks of the same kind, silences in 8-bit mono sound, skipped blocks (texts, loops,
// unknown types), then the end of the file or a terminator. Whatever follows a terminator is ignored.
// sox writes the length of its 16-bit block 8 bytes short, so that its last samples and the terminator
// look like one more block, mostly one that runs past the end of the file: as sox and ffmpeg do, a sound
// under way ends at the first block that cannot continue it, and the rest of the file is ignored.
// Samples are 8-bit unsigned or 16-bit signed PCM, or A-law or mu-law; Creative's ADPCM packings are
// refused by name. Blocks that hold no audio cost work like any other: beyond a bound that grows with the
// audio found, the sound ends there (or, before any sound, the file is refused).
enum { kVocEnd = 0, kVocData = 1, kVocMore = 2, kVocSilence = 3, kVocMarker = 4, kVocExtended = 8, kVocNewData = 9 };
const uint64_t kVocBlocksWithoutAudio = 65536;   // beyond one for each sample frame found

struct VocSound {
  int kind = 0;                 // the first sound block's type; 0 before it
  bool stereo = false;          // started by an extended block
  bool extendedPending = false; // an extended block waits for its data block
  uint32_t key = 0;             // rate code, time constant or rate that every later block must repeat
  uint32_t channels = 0, frequency = 0, bits = 8, codec = 0;
  uint64_t bytes = 0, silentFrames = 0, blocksWithoutAudio = 0;
  SamplePiece piece;   // what the last block added to the sound: samples or a pause, or nothing
  void Samples(uint64_t offset, uint64_t length) {
    piece = SamplePiece{offset, length, 0};
    bytes += length;
  }
  void Silence(uint64_t frames) {
    piece = SamplePiece{0, 0, frames};
    silentFrames += frames;
  }
  // The new-format codes of the sample codings (the older blocks' packings are the first four).
  enum { kPcm8 = 0, kPcm16 = 4, kALaw = 6, kMuLaw = 7 };
  SampleCoding Coding() const { return codec == kALaw ? kCodingALaw : codec == kMuLaw ? kCodingMuLaw : kCodingInteger; }
};

const char kVocMixed[] = "VOC sound blocks of different kinds or rates";
const char kVocEmpty[] = "a VOC sound block without samples";

// Codings the decoder does not read, named for the refusal.
const char* VocPackingRefusal(uint32_t codec) {
  switch (codec) {
    case 1: return "VOC samples in Creative 4-bit ADPCM, which the decoder does not read";
    case 2: return "VOC samples in Creative 2.6-bit ADPCM, which the decoder does not read";
    case 3: return "VOC samples in Creative 2-bit ADPCM, which the decoder does not read";
    case 0x200: return "VOC samples in Creative 16-bit to 4-bit ADPCM, which the decoder does not read";
    default: return "VOC samples in a coding the decoder does not know";
  }
}

// A rate as the nearest whole number of hertz.
uint32_t NearestRate(uint64_t numerator, uint64_t denominator) { return (uint32_t)((numerator + denominator / 2) / denominator); }

InfoResult VocBlockOf(Reader& r, VocSound& v, uint8_t type, uint64_t body, uint32_t length) {
  switch (type) {
    case kVocData: {   // rate code and packing, then 8-bit samples
      if (length < 3) return r.Refuse(kVocEmpty);
      uint8_t code = r.U8(body), packing = r.U8(body + 1);
      if (packing != 0) return r.Refuse(VocPackingRefusal(packing));
      if (code == 0) return r.Refuse("a VOC rate code of 0");
      if (v.kind == kVocNewData) return r.Refuse(kVocMixed);
      if (v.kind == 0) {
        v.kind = kVocData;
        v.stereo = v.extendedPending;
        if (!v.stereo) {
          v.key = code;
          v.channels = 1;
          v.frequency = NearestRate(1000000, 256u - code);
        }
      } else if (v.stereo != v.extendedPending || (!v.stereo && code != v.key)) {
        return r.Refuse(kVocMixed);
      }
      v.extendedPending = false;
      v.Samples(body + 2, length - 2);
      return kInfoOk;
    }
    case kVocExtended: {   // time constant, packing and mode for the data block after it
      if (length != 4) return r.Refuse("a VOC extended block of other than 4 bytes");
      uint16_t constant = r.LE16(body);
      uint8_t packing = r.U8(body + 2);
      if (packing != 0) return r.Refuse(VocPackingRefusal(packing));
      if (r.U8(body + 3) == 0) return r.Refuse("a VOC extended block for mono sound");
      if (constant == 0) return r.Refuse("a VOC time constant of 0");
      if (v.extendedPending || (v.kind != 0 && (!v.stereo || constant != v.key))) return r.Refuse(kVocMixed);
      v.key = constant;
      v.channels = 2;
      v.frequency = NearestRate(256000000, (65536u - constant) * 2u);   // the constant counts both channels
      v.extendedPending = true;
      return kInfoOk;
    }
    case kVocNewData: {   // rate, bits, channels and codec, then the samples
      if (length < 12) return r.Refuse("a VOC block too short for its fields");
      uint32_t rate = r.LE32(body), bits = r.U8(body + 4), channels = r.U8(body + 5), codec = r.LE16(body + 6);
      bool companded = codec == VocSound::kALaw || codec == VocSound::kMuLaw;
      if (codec != VocSound::kPcm8 && codec != VocSound::kPcm16 && !companded) return r.Refuse(VocPackingRefusal(codec));
      if (companded && bits != 8) return r.Refuse("A-law or mu-law VOC samples of other than 8 bits");
      if (bits != 8 && bits != 16) return r.Refuse("VOC samples of other than 8 or 16 bits");
      if (length - 12 < bits / 8 * channels || channels == 0) return r.Refuse(kVocEmpty);
      if (v.kind == kVocData || v.extendedPending) return r.Refuse(kVocMixed);
      if (companded) codec = codec == VocSound::kALaw ? VocSound::kALaw : VocSound::kMuLaw;
      else codec = bits == 8 ? VocSound::kPcm8 : VocSound::kPcm16;   // the bits say which PCM it is
      if (v.kind == 0) {
        v.kind = kVocNewData;
        v.key = rate;
        v.channels = channels;
        v.frequency = rate;
        v.bits = bits;
        v.codec = codec;
      } else if (rate != v.key || channels != v.channels || bits != v.bits || codec != v.codec) {
        return r.Refuse(kVocMixed);
      }
      v.Samples(body + 12, length - 12);
      return kInfoOk;
    }
    case kVocMore:
      if (v.kind == 0 || v.extendedPending) return r.Refuse("VOC samples ahead of their sound block");
      if (length == 0) return r.Refuse(kVocEmpty);
      v.Samples(body, length);
      return kInfoOk;
    case kVocSilence:   // length and rate code of a pause in 8-bit mono sound
      if (v.kind != kVocData || v.stereo || v.extendedPending)
        return r.Refuse("a VOC silence outside 8-bit mono sound");
      if (length < 3 || r.U8(body + 2) != v.key) return r.Refuse(kVocMixed);
      v.Silence(r.LE16(body) + 1u);
      return kInfoOk;
    case kVocMarker:
      return r.Refuse("a VOC marker block");
    default:   // texts, loops and unknown blocks are skipped
      return kInfoOk;
  }
}

// The VOC block at `pos`, up to `end`, joined to the sound: kInfoOk with `pos` past it; kInfoUnknown at
// the sound's end (a terminator, the end of the data); kInfoFailed for a block that cannot join it, or
// one without audio beyond the bound on such blocks.
InfoResult VocStep(Reader& r, VocSound& v, uint64_t* pos, uint64_t end) {
  v.piece = SamplePiece{0, 0, 0};
  if (*pos >= end) return kInfoUnknown;
  uint8_t head[4] = {};
  size_t got = 0;
  const uint8_t* viewed = r.source.View(*pos, 4, &got);
  memcpy(head, viewed, std::min<size_t>(got, 4));
  if (got >= 1 && head[0] == kVocEnd) return kInfoUnknown;
  uint32_t length = head[1] | head[2] << 8 | head[3] << 16;
  uint64_t body = *pos + 4;
  if (got < 4 || body + length > end) return r.Refuse("a VOC block that runs past the end of the file");
  if (VocBlockOf(r, v, head[0], body, length) != kInfoOk) return kInfoFailed;
  if (!r.ok) return r.Refuse("a VOC block that runs past the end of the file");
  if (!v.piece.bytes && !v.piece.silentFrames) {
    uint64_t frames = v.bytes / ((uint64_t)v.bits / 8 * std::max<uint32_t>(v.channels, 1)) + v.silentFrames;
    if (++v.blocksWithoutAudio > kVocBlocksWithoutAudio + frames)
      return r.Refuse("more VOC blocks without audio than a sound file needs");
  }
  *pos = body + length;
  return kInfoOk;
}

InfoResult VocInfo(Reader& r, sAudioType* out) {
  static const char kSignature[] = "Creative Voice File\x1A";
  char signature[20];
  if (!r.Bytes(0, signature, 20) || memcmp(signature, kSignature, 20) != 0) return r.Refuse("not a VOC file");
  uint64_t size = r.source.Size();
  uint64_t first = r.LE16(20), pos = first;
  if (!r.ok || pos < 26) return r.Refuse("a VOC header whose first block lies inside it");
  // The blocks are counted, not kept (a file may hold millions of them): the decoder walks them again.
  VocSound v;
  InfoResult step;
  while ((step = VocStep(r, v, &pos, size)) == kInfoOk) {
  }
  if (step == kInfoFailed) {
    // Before any sound, or between an extended block and its data, the block's fault is the file's.
    if (v.kind == 0 || v.extendedPending) return kInfoFailed;
    bool tooMany = v.blocksWithoutAudio > kVocBlocksWithoutAudio;
    r.ok = true;
    r.refusal = nullptr;
    r.shape.ignoredBytes = size - pos;
    r.shape.ending = tooMany ? kEndsAtBlocksWithoutAudio : kEndsBeforeOtherData;
    r.shape.endingAt = tooMany ? v.blocksWithoutAudio - 1 : 0;
  }
  if (v.kind == 0) return r.Refuse("a VOC file without sound");
  if (v.extendedPending) return r.Refuse("a VOC extended block without its data block");
  // Silences count in frames, samples in bytes of whole frames (a frame may straddle two blocks).
  SoundShape& s = r.shape;
  s.coding = v.Coding();
  s.sampleBytes = (int)v.bits / 8;
  s.unsignedSamples = v.bits == 8 && s.coding == kCodingInteger;
  s.frames = v.bytes / ((uint64_t)s.sampleBytes * v.channels) + v.silentFrames;
  s.vocBlocks = first;
  Uint16 format = s.coding != kCodingInteger || v.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;   // companded samples expand to 16 bits
  return Accept(r, out, v.channels, format, v.frequency);
}

}  // namespace

// The decoder walks a VOC file's blocks again by the same rules, up to where the header check ended.
struct SamplePieces::VocWalk {
  Reader r;
  VocSound v;
  uint64_t pos, end;
  VocWalk(ByteSource& source, const SoundShape& shape)
      : r(source), pos(shape.vocBlocks), end(source.Size() - std::min(source.Size(), shape.ignoredBytes)) {}
};

SamplePieces::SamplePieces(ByteSource& source, const SoundShape& shape) : source(source), shape(shape) { Restart(); }

SamplePieces::~SamplePieces() {}

void SamplePieces::Restart() {
  next = 0;
  if (shape.vocBlocks) voc.reset(new VocWalk(source, shape));
}

bool SamplePieces::Next(SamplePiece* piece) {
  if (!voc) {
    if (next >= shape.pieces.size()) return false;
    *piece = shape.pieces[next++];
    return true;
  }
  while (VocStep(voc->r, voc->v, &voc->pos, voc->end) == kInfoOk) {
    if (!voc->v.piece.bytes && !voc->v.piece.silentFrames) continue;   // texts, loops and the like
    *piece = voc->v.piece;
    return true;
  }
  return false;
}

namespace {

// ---- Ogg Vorbis: a link opens with one first page (flagged as such) per stream it holds, the Vorbis
// stream's carrying its identification header alone; then the comment header, which may run over several
// pages; libvorbis reads both as the decoder will. The setup header after them is not parsed, which keeps
// the check cheap. The header pages and the page that ends the stream have their checksums verified; the
// pages between them are walked by their headers while each is followed by the next, and searched for
// with checksums, as the decoder searches, where damage breaks that chain.

// The Ogg checksum: CRC-32 of polynomial 0x04C11DB7, most significant bit first, from 0, over the page
// with its checksum field taken as zero. Eight bytes a step through eight tables; being linear, the
// checksum of any stretch of data follows from the running checksum at its two ends.
struct OggCrcTables {
  uint32_t byByte[8][256];
  uint32_t zeros[64];   // x to the power 8 * 2^i, modulo the polynomial: 2^i zero bytes
  OggCrcTables() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t crc = i << 24;
      for (int bit = 0; bit < 8; bit++) crc = crc << 1 ^ (crc & 0x80000000u ? 0x04C11DB7u : 0);
      byByte[0][i] = crc;
    }
    for (int k = 1; k < 8; k++)
      for (int i = 0; i < 256; i++) byByte[k][i] = byByte[k - 1][i] << 8 ^ byByte[0][byByte[k - 1][i] >> 24];
    zeros[0] = 0x100;   // x^8
    for (int i = 1; i < 64; i++) zeros[i] = Multiply(zeros[i - 1], zeros[i - 1]);
  }
  // a * b modulo the polynomial.
  static uint32_t Multiply(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (int bit = 31; bit >= 0; bit--) {
      product = product << 1 ^ (product & 0x80000000u ? 0x04C11DB7u : 0);
      if (b >> bit & 1) product ^= a;
    }
    return product;
  }
};

const OggCrcTables& CrcTables() {
  static const OggCrcTables tables;
  return tables;
}

uint32_t OggCrcUpdate(uint32_t crc, const uint8_t* data, size_t length) {
  const OggCrcTables& t = CrcTables();
  for (; length >= 8; data += 8, length -= 8) {
    uint32_t high, low;
    memcpy(&high, data, 4);
    memcpy(&low, data + 4, 4);
    high = crc ^ __builtin_bswap32(high);   // the bytes as they come, most significant first
    low = __builtin_bswap32(low);
    crc = t.byByte[7][high >> 24] ^ t.byByte[6][high >> 16 & 255] ^ t.byByte[5][high >> 8 & 255] ^
          t.byByte[4][high & 255] ^ t.byByte[3][low >> 24] ^ t.byByte[2][low >> 16 & 255] ^
          t.byByte[1][low >> 8 & 255] ^ t.byByte[0][low & 255];
  }
  for (; length; data++, length--) crc = crc << 8 ^ t.byByte[0][(crc >> 24) ^ *data];
  return crc;
}

// The running checksum `crc` carried on over `bytes` zero bytes.
uint32_t CrcOverZeros(uint32_t crc, uint64_t bytes) {
  const OggCrcTables& t = CrcTables();
  for (int i = 0; bytes; i++, bytes >>= 1)
    if (bytes & 1) crc = OggCrcTables::Multiply(crc, t.zeros[i]);
  return crc;
}

uint32_t LE32At(const uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24; }

// The checksum of a page's first 26 bytes, its checksum field taken as zero.
uint32_t HeaderChecksum(const uint8_t* page) {
  static const uint8_t kZeros[4] = {};
  return OggCrcUpdate(OggCrcUpdate(0, page, 22), kZeros, 4);
}

// A whole page's checksum the fast way: the Ogg checksum is the library's CRC-32 with the bits of every
// byte taken the other way round, so the bytes go in with their bits reversed, the result comes out
// reversed, and the library's folded CRC serves (the header pages and the last page then cost little
// beside reading the file).
uint64_t ReverseBitsInBytes(uint64_t w) {
  w = (w >> 1 & 0x5555555555555555ull) | (w & 0x5555555555555555ull) << 1;
  w = (w >> 2 & 0x3333333333333333ull) | (w & 0x3333333333333333ull) << 2;
  return (w >> 4 & 0x0F0F0F0F0F0F0F0Full) | (w & 0x0F0F0F0F0F0F0F0Full) << 4;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen bytes a step: each nibble reversed by a table lookup and moved to the other half.
__attribute__((target("ssse3"))) size_t ReverseBitsSixteenAtATime(const uint8_t* in, uint8_t* out, size_t length) {
  const __m128i reversedLow = _mm_setr_epi8(0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E, 0x01, 0x09, 0x05, 0x0D,
                                            0x03, 0x0B, 0x07, 0x0F);
  const __m128i reversedHigh = _mm_slli_epi16(reversedLow, 4), nibble = _mm_set1_epi8(0x0F);
  size_t done = 0;
  for (; done + 16 <= length; done += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    __m128i low = _mm_and_si128(bytes, nibble), high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
    __m128i turned = _mm_or_si128(_mm_shuffle_epi8(reversedHigh, low), _mm_shuffle_epi8(reversedLow, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), turned);
  }
  return done;
}
const bool kSixteenAtATime = __builtin_cpu_supports("ssse3");
#else
size_t ReverseBitsSixteenAtATime(const uint8_t*, uint8_t*, size_t) { return 0; }
const bool kSixteenAtATime = false;
#endif

void ReverseBits(const uint8_t* in, uint8_t* out, size_t length) {
  size_t i = kSixteenAtATime ? ReverseBitsSixteenAtATime(in, out, length) : 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t w;
    memcpy(&w, in + i, 8);
    w = ReverseBitsInBytes(w);
    memcpy(out + i, &w, 8);
  }
  for (; i < length; i++) out[i] = (uint8_t)ReverseBitsInBytes(in[i]);
}

bool PageChecksumHolds(const uint8_t* page, size_t length) {
  uint32_t crc = 0;
  uint8_t turned[4096];
  for (size_t done = 0; done < length;) {
    size_t n = std::min(length - done, sizeof turned);
    ReverseBits(page + done, turned, n);
    if (done == 0) memset(turned + 22, 0, 4);   // the checksum field (a page has 27 bytes at least)
    crc = Yandorix_CRCRunning(crc, turned, n);
    done += n;
  }
  uint32_t computed = __builtin_bswap32((uint32_t)ReverseBitsInBytes(crc));   // bits within each byte, then the bytes
  return computed == LE32At(page + 22);
}

// What the walk over a link's pages reads of each: its header alone.
struct PageHead {
  uint64_t length = 0;   // the whole page: header, segment table and body
  uint32_t serial = 0;
  int64_t granule = 0;
  bool begins = false, ends = false;   // the first or last page of its stream
  int packetsEnded = 0;                // packets that end on the page
};

// The lengths in a segment table added up: sixteen at a time where the processor can.
uint32_t SumOfBytes(const uint8_t* bytes, size_t count) {
  uint32_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  __m128i sums = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16)
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)),
                                            _mm_setzero_si128()));
  sum = (uint32_t)(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
#endif
  for (; i < count; i++) sum += bytes[i];
  return sum;
}

// A page header: none, one whose page lies inside the data, or one cut by the end of the data or claiming
// more than it holds (a decoder waits in vain for the rest of that page, so the stream ends there).
enum HeadKind { kNoHead, kHead, kOverlongHead };

// The header among `got` bytes at `pos`, with `left` bytes of data from `pos` on; the packets that end
// on the page are counted only when asked for.
HeadKind HeadOf(const uint8_t* h, size_t got, uint64_t left, PageHead* head, bool countPackets = false) {
  if (got < 4 || memcmp(h, "OggS", 4) != 0) return kNoHead;
  if (got < 27) return kOverlongHead;
  if (h[4] != 0) return kNoHead;   // a version this decoder does not read: no page
  size_t count = h[26];
  if (got < 27 + count) return kOverlongHead;
  uint32_t body = SumOfBytes(h + 27, count), ended = 0;
  if (countPackets)
    for (size_t i = 0; i < count; i++) ended += h[27 + i] != 255;
  head->length = 27 + count + body;
  if (head->length > left) return kOverlongHead;
  head->serial = LE32At(h + 14);
  uint64_t granule = 0;
  for (int i = 13; i >= 6; i--) granule = granule << 8 | h[i];
  head->granule = (int64_t)granule;
  head->begins = h[5] & 2;
  head->ends = h[5] & 4;
  head->packetsEnded = (int)ended;   // one lacing value below 255 ends each
  return kHead;
}

HeadKind PageHeadAt(ByteSource& source, uint64_t pos, PageHead* head, bool countPackets = false) {
  if (pos >= source.Size()) return kNoHead;
  size_t got = 0;
  const uint8_t* h = source.View(pos, 27 + 255, &got);
  return HeadOf(h, got, source.Size() - pos, head, countPackets);
}

// The page at `pos`, whole and with its checksum holding: its bytes (valid until the next read of the
// source) and header; NULL otherwise.
const uint8_t* WholeOggPage(ByteSource& source, uint64_t pos, PageHead* head) {
  if (PageHeadAt(source, pos, head, true) != kHead) return nullptr;
  size_t got = 0;
  const uint8_t* page = source.View(pos, (size_t)head->length, &got);
  return got == head->length && PageChecksumHolds(page, got) ? page : nullptr;
}

// Whether data at `pos` goes on as a chain of pages does: with another page header, or not at all.
bool ChainGoesOn(ByteSource& source, uint64_t pos) {
  if (pos >= source.Size()) return true;
  size_t got = 0;
  const uint8_t* h = source.View(pos, 4, &got);
  return got == 4 && memcmp(h, "OggS", 4) == 0;
}

}  // namespace

// The finder keeps the running checksum at every 16th byte from the page it is looking at onwards (or from
// a later place where nothing before is needed any more); a page's checksum then costs the few bytes from
// the nearest of them to its two ends.
OggPageFinder::OggPageFinder(ByteSource& source, uint64_t from, uint64_t end) : source(source), end(end) {
  Restart(from);
}

void OggPageFinder::Restart(uint64_t from) {
  next = page = bufferStart = markStart = from;
  endedAt = 0;
  overlong = false;
  buffer.clear();
  marks.assign(1, 0);
}

// Makes the data up to `upTo` (or the end) available in the buffer; false when it cannot be read.
bool OggPageFinder::Load(uint64_t upTo) {
  upTo = std::min(upTo, end);
  uint64_t bufferEnd = bufferStart + buffer.size();
  if (upTo <= bufferEnd) return true;
  size_t want = (size_t)std::min<uint64_t>(std::max<uint64_t>(upTo - bufferEnd, 65536), end - bufferEnd);
  size_t at = buffer.size();
  buffer.resize(at + want);
  size_t got = source.ReadAt(bufferEnd, buffer.data() + at, want);
  buffer.resize(at + got);
  return got == want;
}

// Nothing before `from` is looked at again: the running checksum starts afresh there when it has not
// reached it, and the buffer lets go of what lies before (in large steps, so the moves cost little).
void OggPageFinder::Forget(uint64_t from) {
  uint64_t markEnd = markStart + 16 * (marks.size() - 1);
  if (from < markStart || markEnd < from) {   // (behind it: a capture straddling what was read)
    marks.assign(1, 0);
    markStart = from;
  } else {
    size_t dropMarks = (size_t)((from - markStart) / 16);
    marks.erase(marks.begin(), marks.begin() + (ptrdiff_t)dropMarks);
    markStart += 16 * dropMarks;
  }
  uint64_t drop = std::min<uint64_t>(markStart - bufferStart, buffer.size());
  if (drop < 65536) return;
  buffer.erase(buffer.begin(), buffer.begin() + (ptrdiff_t)drop);
  bufferStart += drop;
}

// The running checksum of the data from where it started up to `at`.
uint32_t OggPageFinder::RegisterAt(uint64_t at) {
  Load(at);
  at = std::min(at, bufferStart + buffer.size());   // only where the data could not be read
  uint64_t markEnd = markStart + 16 * (marks.size() - 1);
  for (; markEnd + 16 <= at; markEnd += 16)
    marks.push_back(OggCrcUpdate(marks.back(), buffer.data() + (markEnd - bufferStart), 16));
  uint64_t mark = markStart + (at - markStart) / 16 * 16;
  return OggCrcUpdate(marks[(size_t)((mark - markStart) / 16)], buffer.data() + (mark - bufferStart),
                      (size_t)(at - mark));
}

// The next "OggS" from `from`, or the end of the data.
uint64_t OggPageFinder::Capture(uint64_t from) {
  for (;;) {
    Forget(from);
    if (from + 4 > end || (cancel && cancel->load(std::memory_order_relaxed)) || !Load(from + 4)) return end;
    uint64_t bufferEnd = bufferStart + buffer.size();
    const void* found = memmem(buffer.data() + (from - bufferStart), (size_t)(bufferEnd - from), "OggS", 4);
    if (found) return bufferStart + (uint64_t)((const uint8_t*)found - buffer.data());
    from = bufferEnd - 3;   // "OggS" may straddle what is read next
    if (!Load(bufferEnd + 1)) return end;
  }
}

bool OggPageFinder::Next(uint64_t* pos, uint32_t* length) {
  for (uint64_t from = next;;) {
    uint64_t at = cancel && cancel->load(std::memory_order_relaxed) ? end : Capture(from);
    if (at >= end) {
      endedAt = end;
      return false;
    }
    Forget(at);
    PageHead head;
    Load(at + 27 + 255);
    size_t got = (size_t)std::min<uint64_t>(bufferStart + buffer.size() - at, 27 + 255);
    HeadKind kind = HeadOf(buffer.data() + (at - bufferStart), got, end - at, &head);
    if (kind == kOverlongHead) {
      overlong = true;
      endedAt = at;
      return false;
    }
    if (kind == kHead) {
      // The body's checksum follows from the running checksum at its two ends; the header's is its own.
      uint32_t bodyStart = RegisterAt(at + 26), bodyEnd = RegisterAt(at + head.length);
      const uint8_t* h = buffer.data() + (at - bufferStart);
      if ((bodyEnd ^ CrcOverZeros(HeaderChecksum(h) ^ bodyStart, head.length - 26)) == LE32At(h + 22)) {
        page = at;
        next = at + head.length;
        *pos = at;
        *length = (uint32_t)head.length;
        return true;
      }
    }
    from = at + 1;
  }
}

namespace {

// Pages from `pos` on as a decoder meets them, read by their headers while one follows the other, and
// found by their checksums (OggPageFinder) where something else comes between.
class PageWalk {
 public:
  PageWalk(ByteSource& source, uint64_t pos) : source(source), pos(pos) {}
  // The next page; `verified` when its checksum was found to hold. False at the end of the data or at a
  // page header that claims more than it holds (`overlong`, at `endedAt`).
  bool Next(uint64_t* at, PageHead* head, bool* verified) {
    for (;;) {
      if (!finder) {
        HeadKind kind = PageHeadAt(source, pos, head, countPackets);
        if (kind == kOverlongHead) {
          overlong = true;
          endedAt = pos;
          return false;
        }
        if (kind == kNoHead && pos >= source.Size()) {
          endedAt = pos;
          return false;
        }
        if (kind == kHead && ChainGoesOn(source, pos + head->length)) {
          *at = pos;
          *verified = false;
          pos += head->length;
          return true;
        }
        finder.reset(new OggPageFinder(source, pos, source.Size()));
      }
      uint64_t found;
      uint32_t length;
      if (!finder->Next(&found, &length)) {
        overlong = finder->EndedAtOverlongPage();
        endedAt = finder->EndedAt();
        return false;
      }
      HeadOf(finder->PageData(), std::min<size_t>(length, 27 + 255), length, head, countPackets);
      *at = found;
      *verified = true;
      pos = found + length;
      if (ChainGoesOn(source, pos)) finder.reset();
      return true;
    }
  }
  // The page at `at`, taken by its header, turned out damaged: the search goes on from there as the
  // decoder's does.
  void Distrust(uint64_t at) {
    pos = at;
    finder.reset(new OggPageFinder(source, at, source.Size()));
  }
  bool overlong = false;
  uint64_t endedAt = 0;
  bool countPackets = false;   // fill in each page's `packetsEnded`

 private:
  ByteSource& source;
  uint64_t pos;
  std::unique_ptr<OggPageFinder> finder;
};

struct OggLink {
  uint32_t serial = 0;
  int channels = 0;
  uint32_t rate = 0;
  uint64_t headersEnd = 0;   // the end of the page where the comment header ends
  uint32_t longBlock = 0;    // samples of a long block: a packet adds at most half of them
  int packetsEnded = 0;      // the stream's packets that end on the pages read for its headers
};

// The refusal for a link whose first pages open no Vorbis stream, naming what the first one holds.
const char* NoVorbisRefusal(const uint8_t* packet, size_t length) {
  static const struct {
    const char* magic;
    size_t length;
    const char* refusal;
  } kKinds[] = {
      {"\x80theora", 7, "an Ogg file without a Vorbis stream (its first stream holds Theora video)"},
      {"OpusHead", 8, "an Ogg file without a Vorbis stream (its first stream holds Opus audio)"},
      {"\x7F" "FLAC", 5, "an Ogg file without a Vorbis stream (its first stream holds FLAC audio)"},
      {"Speex   ", 8, "an Ogg file without a Vorbis stream (its first stream holds Speex audio)"},
      {"fishead", 7, "an Ogg file without a Vorbis stream (its first stream is a Skeleton index)"},
  };
  for (const auto& kind : kKinds)
    if (length >= kind.length && memcmp(packet, kind.magic, kind.length) == 0) return kind.refusal;
  return "an Ogg file without a Vorbis stream (its first stream is of a kind the decoder does not know)";
}

// The packets of one stream from its whole pages in order, as a decoder's stream layer joins them from
// the pages' segments. A page out of sequence, or one that does not carry on as the packet under way
// needs, makes the stream damaged here (a decoder would lose packets there).
class PacketJoiner {
 public:
  // Calls `take(packet)` for each packet that ends on the page; false when the stream is damaged or
  // `take` says so.
  template <class Take>
  bool Feed(const uint8_t* page, Take take) {
    uint32_t sequence = LE32At(page + 18);
    bool continued = page[5] & 1;
    if ((pages && sequence != nextSequence) || continued != underWay) return false;
    pages++;
    nextSequence = sequence + 1;
    size_t count = page[26], from = 0, length = 0;
    const uint8_t* body = page + 27 + count;
    for (size_t i = 0; i < count; i++) {
      length += page[27 + i];
      if (page[27 + i] == 255) continue;
      ogg_packet packet = ogg_packet();
      packet.b_o_s = packets == 0;
      packet.packetno = packets++;
      if (underWay) joined.append((const char*)body + from, length);
      packet.packet = underWay ? (unsigned char*)&joined[0] : const_cast<unsigned char*>(body + from);
      packet.bytes = (long)(underWay ? joined.size() : length);
      underWay = false;
      if (!take(&packet)) return false;
      joined.clear();
      from += length;
      length = 0;
    }
    if (length) joined.append((const char*)body + from, length);
    underWay = length > 0;
    return true;
  }

 private:
  std::string joined;   // the packet under way, so far
  bool underWay = false;
  uint32_t nextSequence = 0;
  long pages = 0, packets = 0;
};

// The identification and comment headers of the link at `start`, read by libvorbis. The link's first
// pages open its streams, each under a serial number of its own; the first whose packet opens a Vorbis
// stream is the one played (a decoder takes it so), and whole pages of other streams may come between
// its header pages, up to a bound, but a stream opened there at most once (the decoder's rules).
bool ReadOggHeaders(ByteSource& source, uint64_t start, OggLink* link, const char** refusal) {
  const int kOtherStreamPages = 64;
  static const char kDamaged[] = "damaged Ogg Vorbis headers";
  *refusal = kDamaged;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  PacketJoiner joiner;
  bool opened = false, ok = true, opening = true;   // `opening`: still among the first pages of the streams
  int headers = 0, other = 0, openedLate = 0;
  std::vector<uint32_t> serials;
  const char* firstKind = nullptr;
  PageHead head;
  uint64_t pos = start;
  std::unique_ptr<OggPageFinder> finder;
  for (; ok && headers < 2; pos += head.length) {
    const uint8_t* page = WholeOggPage(source, pos, &head);
    if (!page && pos > start) {   // damage between header pages: the next page as a decoder finds it
      if (!finder) finder.reset(new OggPageFinder(source, pos, source.Size()));
      finder->Restart(pos);
      uint64_t found;
      uint32_t length;
      if (finder->Next(&found, &length)) {
        pos = found;
        page = finder->PageData();
        HeadOf(page, std::min<size_t>(length, 27 + 255), length, &head, true);
      }
    }
    ok = page != nullptr;
    if (!ok) break;
    opening = opening && head.begins;
    if (opening) {
      ok = std::find(serials.begin(), serials.end(), head.serial) == serials.end();
      serials.push_back(head.serial);
    } else if (head.begins && head.serial != link->serial) {
      ok = ++openedLate < 2;
    }
    if (!ok) break;
    const uint8_t* body = page + 27 + page[26];
    size_t firstBytes = (size_t)std::min<uint64_t>(head.length - 27 - page[26], 16);
    if (!opened && head.begins && firstBytes >= 7 && body[0] == 1 && memcmp(body + 1, "vorbis", 6) == 0) {
      opened = true;
      link->serial = head.serial;
    } else if (!opened || head.serial != link->serial) {
      if (!opened && !head.begins) break;   // the streams' first pages are over, and none opens Vorbis audio
      if (!firstKind) firstKind = NoVorbisRefusal(body, firstBytes);
      ok = ++other <= kOtherStreamPages;
      continue;
    }
    link->packetsEnded += head.packetsEnded;
    ok = joiner.Feed(page, [&](ogg_packet* packet) {
      return headers == 2 || (vorbis_synthesis_headerin(&info, &comment, packet) == 0 && ++headers > 0);
    });
  }
  if (!opened && firstKind) *refusal = firstKind;
  ok = ok && opened && headers == 2;
  link->channels = info.channels;
  link->rate = (uint32_t)info.rate;
  link->longBlock = ok ? (uint32_t)std::max(0, vorbis_info_blocksize(&info, 1)) : 0;
  link->headersEnd = pos;
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return ok;
}

// Where a link ends, as its decoder meets it.
struct OggLinkEnd {
  bool found = false;      // a whole page of the link with a granule position ends it
  int64_t granule = 0;     // that page's granule position
  uint64_t pageEnd = 0;    // where that page ends; the decoder reads no further
  uint64_t next = 0;       // where a following link may begin
  bool overlong = false;   // a page header claiming more than the data holds ended the search, at `overlongAt`
  uint64_t overlongAt = 0;
  int64_t firstGranule = -1;   // the granule position of the first page that ends audio packets
  int packetsToFirst = 0;      // the audio packets that end up to that page
};

// A page of the link's stream with a granule position: one the link may end at.
bool MayEndLink(const PageHead& head, uint32_t serial) {
  return head.serial == serial && head.granule != -1 && !head.begins;
}

// The pages that may end the link from `from` up to `to`.
std::vector<uint64_t> PagesThatMayEnd(ByteSource& source, uint32_t serial, uint64_t from, uint64_t to) {
  std::vector<uint64_t> mayEnd;
  PageWalk walk(source, from);
  uint64_t at;
  PageHead head;
  bool verified;
  while (walk.Next(&at, &head, &verified) && at < to)
    if (MayEndLink(head, serial)) mayEnd.push_back(at);
  return mayEnd;
}

// The last of the pages at `mayEnd` that is whole ends the link.
bool LastWholePage(ByteSource& source, const std::vector<uint64_t>& mayEnd, OggLinkEnd* end) {
  PageHead head;
  for (size_t i = mayEnd.size(); i-- > 0;) {
    if (!WholeOggPage(source, mayEnd[i], &head)) continue;
    end->found = true;
    end->granule = head.granule;
    end->pageEnd = mayEnd[i] + head.length;
    return true;
  }
  return false;
}

// Walks a link's pages forward from the end of its headers: the link ends at its first whole end-of-stream
// page, or where a whole page begins a stream (the next link of a chained file, whatever its serial
// number), or where the data ends or a page claims more than it holds. Pages of other streams grouped
// with it are passed over, and so is damaged data between pages. Without a whole end-of-stream page the
// link ends at its last whole page with a granule position: the pages that may end it are checked from
// the last backwards, a stretch of a few hundred at a time; the walk keeps the last stretch and marks
// where the others begin, so a long damaged tail is walked once more at most and memory stays small.
OggLinkEnd WalkOggLink(ByteSource& source, const OggLink& link) {
  const size_t kStretch = 256;
  OggLinkEnd end;
  end.next = source.Size();
  std::vector<uint64_t> marks, stretch;   // where earlier stretches begin; the pages of the last one
  stretch.reserve(kStretch);
  int packetsEnded = link.packetsEnded;
  PageWalk walk(source, link.headersEnd);
  walk.countPackets = true;
  uint64_t at;
  PageHead head;
  bool verified;
  while (walk.Next(&at, &head, &verified)) {
    bool ends = head.serial == link.serial && head.ends && head.granule != -1;
    if ((head.begins || ends) && !verified && !WholeOggPage(source, at, &head)) {
      walk.Distrust(at);
      continue;
    }
    if (head.begins) {
      end.next = at;
      break;
    }
    if (head.serial != link.serial) continue;
    // Three header packets open the stream; the first page that ends audio packets tells where it starts.
    if (walk.countPackets && packetsEnded + head.packetsEnded > 3 && head.granule >= 0) {
      end.firstGranule = head.granule;
      end.packetsToFirst = packetsEnded + head.packetsEnded - 3;
      walk.countPackets = false;
    }
    packetsEnded += head.packetsEnded;
    if (!MayEndLink(head, link.serial)) continue;
    if (stretch.size() == kStretch) {
      marks.push_back(stretch.front());
      stretch.clear();
    }
    stretch.push_back(at);
    if (ends) {
      end.found = true;
      end.granule = head.granule;
      end.pageEnd = end.next = at + head.length;
      return end;
    }
  }
  end.overlong = walk.overlong;
  end.overlongAt = walk.endedAt;
  bool found = LastWholePage(source, stretch, &end);
  for (size_t i = marks.size(); !found && i-- > 0;) {
    uint64_t to = i + 1 < marks.size() ? marks[i + 1] : stretch.front();
    found = LastWholePage(source, PagesThatMayEnd(source, link.serial, marks[i], to), &end);
  }
  return end;
}

// The sample frames a link holds: its last granule position less the one its audio starts at. Streams
// cut from a longer recording start late; where, the first page that ends audio packets tells within the
// audio of those packets (each adds at most half a long block, the first none), so the count is never
// short and is exact for a stream that starts at zero.
uint64_t LinkFrames(const OggLink& link, const OggLinkEnd& end) {
  if (!end.found || end.granule <= 0) return 0;
  int64_t start = 0;
  if (end.firstGranule > 0) {
    int64_t mostOnFirstPage = (int64_t)(end.packetsToFirst - 1) * (int64_t)(link.longBlock / 2);
    start = std::max<int64_t>(0, end.firstGranule - mostOnFirstPage);
  }
  return end.granule > start ? (uint64_t)(end.granule - start) : 0;
}

// Channel orders of Vorbis streams of 1 to 8 channels.
const uint8_t kVorbisSpeakers[kMostChannels + 1][kMostChannels] = {
    {},
    {kFrontCenter},
    {kFrontLeft, kFrontRight},
    {kFrontLeft, kFrontCenter, kFrontRight},
    {kFrontLeft, kFrontRight, kBackLeft, kBackRight},
    {kFrontLeft, kFrontCenter, kFrontRight, kBackLeft, kBackRight},
    {kFrontLeft, kFrontCenter, kFrontRight, kBackLeft, kBackRight, kLowFrequency},
    {kFrontLeft, kFrontCenter, kFrontRight, kSideLeft, kSideRight, kBackCenter, kLowFrequency},
    {kFrontLeft, kFrontCenter, kFrontRight, kSideLeft, kSideRight, kBackLeft, kBackRight, kLowFrequency},
};

// The first link that holds audio is the one played (a link of headers alone may come first, as some
// tools write it). It ends at its first whole end-of-stream page, or else at its last whole page with a
// granule position; its frames are counted from the stream's start to that page's claim, and decoding
// stops there, so what follows (copies of pages, damaged pages, other data, later links) costs nothing
// and is counted as ignored. A page header that claims more than the file holds ends the search: a
// decoder would wait there for the rest of its page.
InfoResult OggInfo(Reader& r, sAudioType* out) {
  const int kLinksTried = 8;
  const uint64_t size = r.source.Size();
  OggLink first;
  uint64_t start = 0;
  bool audio = false, overlong = false;
  for (int tried = 0; tried < kLinksTried && !audio; tried++) {
    OggLink link;
    const char* refusal = nullptr;
    if (!ReadOggHeaders(r.source, start, &link, &refusal)) {
      if (tried == 0) return r.Refuse(refusal);
      break;   // what follows a link without audio is no playable link
    }
    if (tried == 0) first = link;
    OggLinkEnd end = WalkOggLink(r.source, link);
    overlong = end.overlong;
    uint64_t frames = LinkFrames(link, end);
    if (frames > 0) {
      audio = true;
      first = link;
      SoundShape& s = r.shape;
      s.frames = frames;
      s.streamStart = start;
      s.streamEnd = end.pageEnd;
      s.ignoredBytes = size - end.pageEnd;
      s.ending = end.overlong ? kEndsAtOverlongPage : s.ignoredBytes ? kEndsBeforeOtherData : kEndsWithFile;
      s.endingAt = end.overlongAt;
    }
    if (end.overlong || end.next >= size) break;
    start = end.next;
  }
  if (!audio && overlong) return r.Refuse("an Ogg page header that claims more than the file holds, before any audio");
  SoundShape& s = r.shape;
  s.coding = kCodingVorbis;
  if (first.channels >= 1 && first.channels <= kMostChannels) {
    memcpy(s.speakers, kVorbisSpeakers[first.channels], sizeof s.speakers);
    s.channels = first.channels;
  }
  return Accept(r, out, (uint32_t)first.channels, AUDIO_S16LSB, first.rate);   // Vorbis decodes to 16-bit samples
}

}  // namespace

namespace {

std::string limitText = "longer than the decoding limit of 3600 s of audio";
uint32_t limitSeconds = 3600;

InfoResult Finish(const Reader& r, InfoResult result, SoundShape* shape) {
  if (shape) {
    *shape = result == kInfoOk ? r.shape : SoundShape();
    shape->refusal = result == kInfoOk ? nullptr : r.refusal ? r.refusal : "a damaged header";
  }
  return result;
}

// What every sound and every piece of music must hold: at most the decoding limit, and at least one
// sample frame at the mixer's rate.
InfoResult Judge(Reader& r, InfoResult result, uint32_t mixerRate) {
  if (result != kInfoOk) return result;
  if (r.shape.frames > (uint64_t)limitSeconds * r.shape.rate) return r.Refuse(limitText.c_str());
  if (ResampledFrames(r.shape.frames, r.shape.rate, std::max<uint32_t>(mixerRate, 1)) < 1)
    return r.Refuse("too few samples to give the mixer one sample frame");
  return kInfoOk;
}

InfoResult SoundKind(Reader& r, sAudioType* out) {
  char magic[4];
  if (r.source.ReadAt(0, magic, 4) != 4) return kInfoUnknown;
  if (memcmp(magic, "FORM", 4) == 0) {
    SetFormat(out, "AIFF");
    return AiffInfo(r, out);
  }
  if (memcmp(magic, "WAVE", 4) == 0 || memcmp(magic, "RIFF", 4) == 0) {
    SetFormat(out, "WAV");
    return WavInfo(r, out);
  }
  if (memcmp(magic, "OggS", 4) == 0) {
    SetFormat(out, "OGG");
    return OggInfo(r, out);
  }
  if (memcmp(magic, "Crea", 4) == 0) {
    SetFormat(out, "VOC");
    return VocInfo(r, out);
  }
  return kInfoUnknown;
}

}  // namespace

uint32_t DecodeLimitSeconds() { return limitSeconds; }

void SetDecodeLimitSeconds(uint32_t seconds) {
  limitSeconds = seconds;
  limitText = "longer than the decoding limit of " + std::to_string(seconds) + " s of audio";
}

uint64_t ResampledFrames(uint64_t frames, uint32_t rate, uint32_t mixerRate) {
  if (rate == mixerRate || rate == 0) return frames;
  unsigned __int128 scaled = (unsigned __int128)frames * mixerRate * 2 + rate;
  unsigned __int128 result = scaled / ((unsigned __int128)rate * 2);
  return result > UINT64_MAX ? UINT64_MAX : (uint64_t)result;
}

InfoResult SoundInfoOf(ByteSource& source, sAudioType* out, SoundShape* shape, uint32_t mixerRate) {
  Reader r(source);
  InfoResult result = SoundKind(r, out);
  if (result == kInfoUnknown) r.refusal = "not a sound file of a kind the decoder knows";
  return Finish(r, Judge(r, result, mixerRate), shape);
}

InfoResult MusicInfoOf(ByteSource& source, sAudioType* out, SoundShape* shape, uint32_t mixerRate) {
  // Module signatures lie in the first 48 bytes; a file shorter than 12 holds no module header.
  Reader r(source);
  uint8_t head[48];
  size_t got = source.ReadAt(0, head, sizeof head);
  if (got < 12) {
    r.refusal = "too short for any music file";
    return Finish(r, kInfoUnknown, shape);
  }
  if (memcmp(head, "OggS", 4) == 0) {
    sAudioType found = *out;
    if (Judge(r, OggInfo(r, &found), mixerRate) != kInfoOk) return Finish(r, kInfoFailed, shape);
    *out = found;
    SetFormat(out, "OGG");
    return Finish(r, kInfoOk, shape);
  }
  if (memcmp(head, "RIFF", 4) == 0 || memcmp(head, "FORM", 4) == 0)   // WAV and AIFF music plays as sounds do
    return Finish(r, Judge(r, SoundKind(r, out), mixerRate), shape);
  if (memcmp(head, "IMPM", 4) == 0) SetFormat(out, "IT");
  else if (got >= 15 && memcmp(head, "Extended Module", 15) == 0) SetFormat(out, "XM");
  else if (got >= 48 && memcmp(head + 44, "SCRM", 4) == 0) SetFormat(out, "S3M");
  else SetFormat(out, "MOD");
  SetSpec(out, 0, 0, 0);
  return Finish(r, kInfoOk, shape);
}

bool ExportFileName(const char* blockname, const char* format, std::string* out) {
  if (!blockname || !format) return false;
  size_t length = strnlen(blockname, 31);
  std::string name(blockname, length);
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos)
    return false;
  size_t formatLength = strnlen(format, 4);
  if (formatLength == 0) return false;
  *out = name + "." + std::string(format, formatLength);
  return true;
}

}  // namespace ydxsound
