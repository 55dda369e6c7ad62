// The test data generators: each container is written field by field from its published layout.
#include "SoundAssets.h"
#include <vorbis/vorbisenc.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace ydxsnd {

namespace {

// Appends the low byte first and keeps only the low 16 bits of v, so 0x1234 becomes the bytes 34
// 12.
void LE16(std::string& s, unsigned v) {
  s += (char)(v & 0xFF);
  s += (char)((v >> 8) & 0xFF);
}
// Writes the low half before the high half, so 0x11223344 becomes 44 33 22 11.
void LE32(std::string& s, uint32_t v) {
  LE16(s, v & 0xFFFF);
  LE16(s, v >> 16);
}
// Writes the high byte first, so 0x1234 becomes 12 34.
void BE16(std::string& s, unsigned v) {
  s += (char)((v >> 8) & 0xFF);
  s += (char)(v & 0xFF);
}
void BE32(std::string& s, uint32_t v) {
  BE16(s, v >> 16);
  BE16(s, v & 0xFFFF);
}
// Copies text, then cuts or zero-fills it to exactly length bytes. Text longer than length is
// truncated.
void Pad(std::string& s, size_t length, const char* text = "") {
  std::string field(text);
  field.resize(length, '\0');
  s += field;
}

// Square wave sample values, loud enough to be told from silence after mixing.
int Square(int i, int period = 32) { return (i / (period / 2)) % 2 ? 1 : -1; }

// Samples are interleaved frame by frame, and every channel of a frame carries the same value.
std::string Pcm(int bits, int channels, int frames, bool bigEndian) {
  std::string data;
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) {
      // With the default period of 32, the wave flips sign every 16 frames.
      int v = Square(i);
      if (bits == 8) {
        // An 8-bit sample is ±96. Signed it is stored as 0x60 or 0xA0; offset by 128 it becomes
        // 224 or 32.
        data += (char)(bigEndian ? v * 96 : 128 + v * 96);   // AIFF is signed, WAV unsigned
      } else if (bigEndian) {
        // 16-bit samples are ±20000. They are cast through int16_t so the negative value keeps its
        // two's-complement bit pattern.
        BE16(data, (unsigned)(int16_t)(v * 20000));
      } else {
        LE16(data, (unsigned)(int16_t)(v * 20000));
      }
    }
  return data;
}

// A 4-byte tag and a little-endian size that counts the body alone, followed by the body. Nothing
// is appended after the body.
std::string Chunk(const char* tag, const std::string& body) {
  std::string s(tag, 4);
  LE32(s, (uint32_t)body.size());
  return s + body;
}

// Builds the 16-byte PCM format body, with format tag 1. For 16-bit stereo at 44100 Hz the byte
// rate is 176400 and the block align is 4.
std::string FmtChunk(int bits, int channels, int rate) {
  std::string fmt;
  LE16(fmt, 1);
  LE16(fmt, channels);
  LE32(fmt, rate);
  LE32(fmt, rate * channels * bits / 8);
  LE16(fmt, channels * bits / 8);
  LE16(fmt, bits);
  return Chunk("fmt ", fmt);
}

// The RIFF size counts "WAVE" plus all chunks, so it equals the file length minus 8.
std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  LE32(s, (uint32_t)(4 + chunks.size()));
  return s + "WAVE" + chunks;
}

// The 80-bit IEEE extended form of a whole number (AIFF's sample rate).
std::string Extended(uint32_t value) {
  // Scans down from bit 31 to the highest set bit. For 8000 (0x1F40) that is bit 12, so the
  // exponent field is 16383 + 12 and the mantissa's top word is 0xFA000000.
  int exponent = 31;
  while (exponent > 0 && !(value & (1u << exponent))) exponent--;
  // The shift puts the leading 1 at bit 63, as the extended format stores it explicitly. A value
  // of 0 stops the scan at exponent 0 with a zero mantissa.
  uint64_t mantissa = (uint64_t)value << (63 - exponent);
  std::string s;
  BE16(s, 16383 + exponent);
  BE32(s, (uint32_t)(mantissa >> 32));
  BE32(s, (uint32_t)mantissa);
  return s;
}

// The 20-byte signature is followed by the header size 26 (20 + 2 + 2 + 2), the version 0x010A,
// and a check word.
std::string VocHeader() {
  std::string s = "Creative Voice File\x1A";
  LE16(s, 26);
  LE16(s, 0x010A);
  // The check word is the complement of the version plus 0x1234, masked to 16 bits, which gives
  // 0x1129.
  LE16(s, (unsigned)(~0x010A + 0x1234) & 0xFFFF);
  return s;
}

// Writes the type byte, then a 24-bit little-endian length, then the body. Lengths of 16 MiB or
// more lose their high bits.
void VocBlock(std::string& s, int type, const std::string& body) {
  s += (char)type;
  s += (char)(body.size() & 0xFF);
  s += (char)((body.size() >> 8) & 0xFF);
  s += (char)((body.size() >> 16) & 0xFF);
  s += body;
}

}  // namespace

// Uncompressed PCM with the square wave, in a fmt chunk followed by a data chunk.
std::string Wav(int bits, int channels, int rate, int frames) {
  return Riff(FmtChunk(bits, channels, rate) + Chunk("data", Pcm(bits, channels, frames, false)));
}

// A LIST chunk comes before fmt and a cue chunk comes after it, so a reader must skip chunks it
// does not use. The literal holds NULs, so its length of 15 is given explicitly, and one more NUL
// makes a 16-byte body.
std::string WavWithExtraChunks(int rate) {
  return Riff(Chunk("LIST", std::string("INFOISFT\x04\0\0\0ydx", 15) + '\0') + FmtChunk(16, 1, rate) +
              Chunk("cue ", std::string(4, '\0')) + Chunk("data", Pcm(16, 1, 256, false)));
}

// Every field comes from f, even inconsistent ones. The byte rate is rate times blockAlign, and
// f.extra is appended after the 16 fixed bytes as given.
std::string WavOf(const WavFields& f, const std::string& data) {
  std::string fmt;
  LE16(fmt, (unsigned)f.encoding);
  LE16(fmt, (unsigned)f.channels);
  LE32(fmt, (uint32_t)f.rate);
  LE32(fmt, (uint32_t)f.rate * (uint32_t)f.blockAlign);
  LE16(fmt, (unsigned)f.blockAlign);
  LE16(fmt, (unsigned)f.bits);
  return Riff(Chunk("fmt ", fmt + f.extra) + Chunk("data", data));
}

std::string WavAdpcm(bool ms, int channels, int rate, int blocks, int blockAlign, int samplesPerBlock) {
  // Each channel's block header takes 7 bytes in Microsoft ADPCM and 4 in IMA ADPCM.
  const int headerBytes = ms ? 7 : 4;
  // Only a non-positive blockAlign is replaced; the default is 256 bytes per channel.
  if (blockAlign <= 0) blockAlign = 256 * channels;
  // Only a negative count is derived: two samples per data byte plus the header samples. Mono at
  // 256 bytes gives (256 − 4) × 2 + 1 = 505 for IMA and (256 − 7) × 2 + 2 = 500 for MS. Zero is
  // kept.
  if (samplesPerBlock < 0) samplesPerBlock = (blockAlign - headerBytes * channels) * 2 / channels + (ms ? 2 : 1);
  std::string extra;
  if (ms) {
    // These seven coefficient pairs follow samplesPerBlock and the count 7 in the format's extra
    // bytes. Each value is written as a 16-bit two's-complement word.
    static const int kCoefficients[7][2] = {{256, 0},  {512, -256}, {0, 0},     {192, 64},
                                            {240, 0}, {460, -208}, {392, -232}};
    LE16(extra, (unsigned)samplesPerBlock);
    LE16(extra, 7);
    for (const auto& pair : kCoefficients) {
      LE16(extra, (unsigned)(int16_t)pair[0]);
      LE16(extra, (unsigned)(int16_t)pair[1]);
    }
  } else {
    LE16(extra, (unsigned)samplesPerBlock);
  }
  // Each block: its header per channel (predictor, step, first samples), then a square wave's codes.
  std::string data;
  for (int b = 0; b < blocks; b++) {
    std::string block;
    for (int c = 0; c < channels; c++) {
      if (ms) {
        // In MS mode nothing else is appended inside this loop, so inserting at c lays the
        // predictors out in channel order. The value b % 7 cycles through the seven coefficient
        // sets from block to block.
        block.insert((size_t)c, 1, (char)(b % 7));   // predictors come first, one per channel
      } else {
        LE16(block, 0);
        // b % 89 keeps the index within 0..88.
        block += (char)(b % 89);   // step index
        block += '\0';
      }
    }
    // Each of the three MS header fields is written for every channel before the next field
    // starts: the step 16 first, then two zero samples.
    if (ms)
      for (int field = 0; field < 3; field++)
        for (int c = 0; c < channels; c++) LE16(block, field == 0 ? 16 : 0);   // step, then two samples
    // Fills the rest of the block with two alternating code bytes. The pattern depends on the
    // byte's position, so each block carries the same wave.
    for (int i = (int)block.size(); i < blockAlign; i++) block += (char)(Square(i, 16) > 0 ? 0x17 : 0x9F);
    // Cuts the block to blockAlign in case the headers alone are longer than it.
    data += block.substr(0, (size_t)blockAlign);
  }
  std::string fmt;
  LE16(fmt, ms ? 2 : 0x11);
  LE16(fmt, (unsigned)channels);
  LE32(fmt, (uint32_t)rate);
  // The average byte rate is rate × blockAlign / samplesPerBlock, worked in 64 bits; a zero count
  // is treated as 1. For 22050 Hz, 256 and 505 this gives 11177.
  LE32(fmt, (uint32_t)((uint64_t)rate * (uint64_t)blockAlign / (uint64_t)(samplesPerBlock > 0 ? samplesPerBlock : 1)));
  LE16(fmt, (unsigned)blockAlign);
  // Four bits per sample, for both ADPCM kinds.
  LE16(fmt, 4);
  // The size of the extra bytes, which fmt + extra appends right after this field.
  LE16(fmt, (unsigned)extra.size());
  std::string fact;
  // The fact chunk records the total sample frames: blocks × samplesPerBlock.
  LE32(fact, (uint32_t)(blocks * samplesPerBlock));
  return Riff(Chunk("fmt ", fmt + extra) + Chunk("fact", fact) + Chunk("data", data));
}

// The COMM body is 18 bytes: channels, frame count, bits, and the 10-byte extended rate.
std::string Aiff(int bits, int channels, int rate, int frames) {
  std::string comm;
  BE16(comm, channels);
  BE32(comm, frames);
  BE16(comm, bits);
  comm += Extended(rate);
  std::string ssnd;
  // The SSND offset and block size are both zero, so the samples start right after them.
  BE32(ssnd, 0);
  BE32(ssnd, 0);
  // Samples are big-endian, and 8-bit samples are signed.
  ssnd += Pcm(bits, channels, frames, true);
  std::string body = "AIFF";
  body += "COMM";
  BE32(body, (uint32_t)comm.size());
  body += comm;
  body += "SSND";
  BE32(body, (uint32_t)ssnd.size());
  body += ssnd;
  std::string s = "FORM";
  // The FORM size counts everything after it, including "AIFF".
  BE32(s, (uint32_t)body.size());
  return s + body;
}

// Signed 8-bit mono samples, uncompressed.
std::string Svx8(int rate, int samples) { return Svx8Coded(rate, 0, Pcm(8, 1, samples, true)); }

std::string Svx8Coded(int rate, int compression, const std::string& samples) {
  std::string header;
  // The one-shot length is given in bytes, which is the same as samples for 8-bit data.
  BE32(header, (uint32_t)samples.size());   // one-shot part
  BE32(header, 0);                   // no repeat part
  BE32(header, 0);
  BE16(header, (unsigned)rate);
  header += '\1';                    // one octave
  header += (char)compression;
  // Volume 1.0 in 16.16 fixed point.
  BE32(header, 0x10000);             // full volume
  std::string body = "8SVX";
  body += "VHDR";
  BE32(body, (uint32_t)header.size());
  body += header;
  body += "BODY";
  // The BODY size is the unpadded length, while the FORM size includes the pad byte.
  BE32(body, (uint32_t)samples.size());
  body += samples;
  if (samples.size() % 2) body += '\0';   // chunks keep an even length
  std::string s = "FORM";
  BE32(s, (uint32_t)body.size());
  return s + body;
}

std::string AiffWithChunkPointingBack() {
  std::string aiff = Aiff(16, 1, 8000, 100);
  // 12 bytes of FORM header and type, 8 of COMM header and 18 of COMM body, so the insertion point
  // is offset 38.
  const size_t afterComm = 12 + 8 + 18;
  // Stepping 0xFFFFFFF8 bytes on from the end of this chunk's header wraps round to its own start.
  return aiff.substr(0, afterComm) + "JUNK" + std::string("\xFF\xFF\xFF\xF8", 4) + aiff.substr(afterComm);
}

namespace {

// An 8-bit data block: rate code, no packing, the samples.
void Voc8Block(std::string& s, int rate, int channels, int samples) {
  std::string body;
  // The time constant is 256 − 1000000 / rate; at 8000 Hz that is 131.
  body += (char)(256 - 1000000 / rate);
  body += '\0';
  body += Pcm(8, channels, samples, false);
  VocBlock(s, 1, body);
}

// The fields of a "new format" block ahead of its samples.
std::string VocNewFields(int channels, int rate, int bits = 16, int codec = 4) {
  // 12 bytes: rate, bits, channels, codec, then four reserved zero bytes.
  std::string body;
  LE32(body, (uint32_t)rate);
  body += (char)bits;
  body += (char)channels;
  LE16(body, (unsigned)codec);   // 4: 16-bit signed PCM
  LE32(body, 0);
  return body;
}

}  // namespace

std::string Voc8(int rate, int samples) {
  std::string s = VocHeader();
  Voc8Block(s, rate, 1, samples);
  // A zero type byte ends the block list.
  s += '\0';
  return s;
}

std::string Voc16(int channels, int rate, int samples) {
  std::string s = VocHeader();
  // Block type 9 carries its own rate, bits, channels and codec ahead of the samples.
  VocBlock(s, 9, VocNewFields(channels, rate) + Pcm(16, channels, samples, false));
  s += '\0';
  return s;
}

std::string VocCoded(int codec, int bits, int channels, int rate, const std::string& samples) {
  std::string s = VocHeader();
  // The samples are used as given; the bytes must already match the codec and bits named here.
  VocBlock(s, 9, VocNewFields(channels, rate, bits, codec) + samples);
  s += '\0';
  return s;
}

std::string Voc8Stereo(int rate, int samples) {
  std::string s = VocHeader();
  std::string extended;
  // At 8000 Hz, (256000000 + 8000) / 16000 is 16000 in integer division, so 49536 is stored.
  LE16(extended, 65536 - (256000000 + rate) / (rate * 2));   // time constant of the two channels' joint rate, rounded as sox does
  extended += '\0';                                // not packed
  extended += '\1';                                // stereo
  // This block comes before the data block, so its stereo setting and rate apply to the 8-bit
  // block that follows.
  VocBlock(s, 8, extended);
  Voc8Block(s, rate, 2, samples);
  s += '\0';
  return s;
}

std::string Voc16AsSox(int channels, int rate, int samples, const std::string& lastBytes) {
  std::string s = Voc16(channels, rate, samples);
  // Overwrites the last 8 sample bytes, just before the terminator. A lastBytes shorter than 8
  // shortens the file.
  s.replace(s.size() - 9, 8, lastBytes.substr(0, 8));
  // Bytes 27 to 29 are the first block's 24-bit length, right after the 26-byte header and the
  // type byte. The length is shortened by 8, so the replaced bytes lie past the block's declared
  // end.
  uint32_t length = ((uint8_t)s[27] | (uint8_t)s[28] << 8 | (uint8_t)s[29] << 16) - 8;
  for (int i = 0; i < 3; i++) s[27 + i] = (char)(length >> (8 * i));
  return s;
}

std::string VocContinued(int rate, int samples, int pieces) {
  std::string pcm = Pcm(16, 1, samples, false);
  // Each piece is rounded to an even size so it holds whole 16-bit samples. With 100 samples (200
  // bytes) in 3 pieces the step is 66, giving blocks of 66, 66, 66 and 2 bytes.
  size_t step = (pcm.size() / (size_t)pieces + 1) & ~(size_t)1;
  std::string s = VocHeader();
  VocBlock(s, 9, VocNewFields(1, rate) + pcm.substr(0, step));
  // Pieces after the first are type 2 blocks, which carry samples only and continue the type 9
  // block.
  for (size_t at = step; at < pcm.size(); at += step) VocBlock(s, 2, pcm.substr(at, step));
  s += '\0';
  return s;
}

// A chord that changes every quarter second over soft noise: a decoder works on it as on music.
float MusicSample(long i, int channel, int rate, uint32_t* noise) {
  static const double kRoots[] = {220.0, 246.9, 261.6, 293.7, 329.6, 196.0, 174.6, 164.8};
  // The root moves to the next of eight entries every rate / 4 samples and wraps after two
  // seconds.
  double root = kRoots[(i / (rate / 4)) % 8], t = (double)i / rate;
  *noise = *noise * 1664525u + 1013904223u;
  // The amplitudes add up to at most 0.5, so samples stay well inside ±1. (noise >> 8) / 2^23 − 1
  // spans [−1, 1).
  return (float)(0.2 * std::sin(2 * M_PI * root * t + channel) + 0.15 * std::sin(2 * M_PI * root * 1.25 * t) +
                 0.1 * std::sin(2 * M_PI * root * 1.5 * t) + 0.05 * ((double)(*noise >> 8) / 8388608.0 - 1.0));
}

std::string OggVorbis(int channels, int rate, double seconds, float quality, unsigned serial, bool music) {
  // Seeding the noise with the serial makes output with the same arguments repeat exactly.
  uint32_t noise = serial;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  ogg_stream_state os;
  ogg_page og;
  ogg_packet op, comment, code;
  std::string out;
  auto page = [&]() {
    out.append((const char*)og.header, og.header_len);
    out.append((const char*)og.body, og.body_len);
  };
  vorbis_info_init(&vi);
  // Returns an empty string when the encoder rejects the channel, rate and quality combination.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) return "";
  vorbis_comment_init(&vc);
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_init(&os, (int)serial);
  // The three header packets are flushed onto their own pages, so the first audio data starts on a
  // fresh page.
  vorbis_analysis_headerout(&vd, &vc, &op, &comment, &code);
  ogg_stream_packetin(&os, &op);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  while (ogg_stream_flush(&os, &og)) page();
  long total = (long)(seconds * rate), done = 0;
  bool eos = false;
  while (!eos) {
    // Feeds the encoder at most 1024 frames at a time. Once all frames are written, n drops to
    // zero.
    long n = total - done < 1024 ? total - done : 1024;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, (int)n);
      for (long i = 0; i < n; i++)
        for (int c = 0; c < channels; c++)
          buffer[c][i] = music ? MusicSample(done + i, c, rate, &noise)
                               : 0.4f * (float)std::sin(2 * M_PI * 440.0 * (double)(done + i) / rate);
      vorbis_analysis_wrote(&vd, (int)n);
      done += n;
    } else {
      // Writing zero frames tells the encoder the input has ended, so it can emit the final
      // packets with end-of-stream set.
      vorbis_analysis_wrote(&vd, 0);
    }
    // Each block the analysis yields can produce several packets. The packets are paged out as
    // pages fill, and the loop watches for the end-of-stream page.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, NULL);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          page();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // If ending the input produced no end-of-stream page, the remaining packets are flushed and
    // the loop stops.
    if (n <= 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) page();
      eos = true;
    }
  }
  // Released in reverse order of initialisation.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::string ModModule() {
  const int sampleWords = 64;
  std::string s;
  Pad(s, 20, "ydx square");
  // 31 sample headers of 30 bytes each; only the first describes a real sample. Lengths are
  // counted in 16-bit words.
  for (int i = 0; i < 31; i++) {
    Pad(s, 22, i == 0 ? "square" : "");
    BE16(s, i == 0 ? sampleWords : 0);
    s += '\0';                      // finetune
    s += (char)(i == 0 ? 64 : 0);   // volume
    BE16(s, 0);                     // loop start
    // An empty sample gets a repeat length of 1, and sample 1 loops over its whole 64 words.
    BE16(s, i == 0 ? sampleWords : 1);
  }
  s += (char)1;     // song length
  s += (char)127;
  // All 128 order entries are zero, so the single song position plays pattern 0.
  Pad(s, 128);      // order table: pattern 0
  s += "M.K.";
  for (int row = 0; row < 64; row++)
    for (int channel = 0; channel < 4; channel++) {
      // A note cell is 4 bytes: the sample number's high nibble with the period's top 4 bits, the
      // period's low byte, the sample's low nibble in the top of byte 3, and zero effects.
      if (row == 0 && channel == 0) {
        const int period = 428, sample = 1;
        s += (char)((sample & 0xF0) | (period >> 8));
        s += (char)(period & 0xFF);
        s += (char)((sample & 0x0F) << 4);
        s += '\0';
      } else {
        Pad(s, 4);
      }
    }
  // 128 signed bytes of ±100 make the 64 words declared above.
  for (int i = 0; i < sampleWords * 2; i++) s += (char)(Square(i) * 100);
  return s;
}

std::string XmModule() {
  // The 17-byte id, a 20-byte name, 0x1A, a 20-byte tracker name and the version put the
  // header-size field at offset 60.
  std::string s = "Extended Module: ";
  Pad(s, 20, "ydx empty");
  s += '\x1A';
  Pad(s, 20, "ydx generator");
  LE16(s, 0x0104);
  // 276 = the 4-byte size field + eight 16-bit fields + 256 order bytes.
  LE32(s, 276);   // header size, counted from this field
  LE16(s, 1);     // song length
  LE16(s, 0);     // restart
  LE16(s, 4);     // channels
  LE16(s, 1);     // patterns
  LE16(s, 1);     // instruments
  LE16(s, 1);     // linear frequency table
  LE16(s, 6);     // tempo
  LE16(s, 125);   // BPM
  Pad(s, 256);    // orders
  // 9 = the 4-byte length + the packing byte + the 2-byte row count + the 2-byte packed size.
  LE32(s, 9);     // pattern header
  s += '\0';
  LE16(s, 64);
  LE16(s, 0);     // no packed data: every row empty
  // 263 = 29 bytes up to the sample count + 4 for the sample-header size + 208 bytes of note map,
  // envelopes and settings + 22 reserved bytes.
  LE32(s, 263);   // instrument header with one sample
  Pad(s, 22, "square");
  s += '\0';
  LE16(s, 1);
  // 40 = three 32-bit fields + six single bytes + a 22-byte name.
  LE32(s, 40);    // sample header size
  Pad(s, 96);     // every note plays sample 0
  Pad(s, 48);     // volume envelope points
  Pad(s, 48);     // panning envelope points
  Pad(s, 14);     // envelope counts, sustain and loop points, types, vibrato
  LE16(s, 0);     // fade-out
  Pad(s, 22);
  const int sampleLength = 32;
  LE32(s, sampleLength);
  LE32(s, 0);
  LE32(s, sampleLength);   // loop over the whole sample
  s += (char)64;           // volume
  s += '\0';
  s += (char)1;            // forward loop, 8-bit
  s += (char)128;          // centred
  s += '\0';
  s += '\0';
  Pad(s, 22, "square");
  int previous = 0;        // samples are stored as differences
  for (int i = 0; i < sampleLength; i++) {
    int value = Square(i, 16) * 100;
    // A drop from 100 to −100 stores −200, which the char cast wraps to 56. Summing modulo 256
    // restores the values.
    s += (char)(value - previous);
    previous = value;
  }
  return s;
}

std::string S3mStub() {
  std::string s;
  // The 28-byte name, 0x1A and type 16, then 14 bytes of padding, put "SCRM" at offset 44. The
  // whole stub is 96 bytes.
  Pad(s, 28, "ydx stub");
  s += '\x1A';
  s += (char)16;
  Pad(s, 14);
  s += "SCRM";
  Pad(s, 48);
  return s;
}

std::string ItStub() {
  // 4 + 26 + 162 bytes, 192 in all.
  std::string s = "IMPM";
  Pad(s, 26, "ydx stub");
  Pad(s, 162);
  return s;
}

// ---- MPEG-1 ----

namespace {

// Packs bits most significant first into bytes. A byte reaches the bytes string only once all 8 of
// its bits are in, so a partial byte stays pending until Align.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      current = (uint8_t)(current << 1 | ((value >> i) & 1));
      if (++used == 8) Flush();
    }
  }
  // Takes a string of '0' and '1' characters, most significant bit first.
  void Code(const char* bits) {
    for (; *bits; bits++) Put(*bits == '1', 1);
  }
  void Align() {
    while (used) Put(0, 1);
  }
  // Start codes must sit on a byte boundary, so pending bits are zero-padded before the 00 00 01
  // prefix.
  void StartCode(uint8_t code) {
    Align();
    bytes += std::string("\0\0\1", 3);
    bytes += (char)code;
  }
  // Complete only after Align or StartCode; bits still pending are not in it.
  std::string bytes;
 private:
  // Called only when 8 bits have accumulated.
  void Flush() {
    bytes += (char)current;
    current = 0;
    used = 0;
  }
  uint8_t current = 0;
  int used = 0;
};

// Indexed by the DC difference's size in bits, 0 to 8. Sizes above 8 would read past the end.
const char* kLumaSize[] = {"100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110"};
const char* kChromaSize[] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110"};

// One intra block holding only its DC difference: size code, the difference's bits, end of block.
void DcBlock(BitWriter& w, int difference, bool luma) {
  // size is the number of bits in the magnitude; −5 gives magnitude 5 and size 3.
  int magnitude = difference < 0 ? -difference : difference, size = 0;
  while ((1 << size) <= magnitude) size++;
  w.Code(luma ? kLumaSize[size] : kChromaSize[size]);
  // A negative difference is stored as itself plus 2^size − 1, so −5 is written as 2, or 010 in 3
  // bits.
  if (size) w.Put((uint32_t)(difference > 0 ? difference : difference + (1 << size) - 1), size);
  // End-of-block code, so the block has no AC coefficients.
  w.Code("10");
}

void Picture(BitWriter& w, int number, int width, int height, int y, int cb, int cr) {
  w.StartCode(0x00);
  // The temporal reference keeps only 10 bits.
  w.Put(number & 0x3FF, 10);
  w.Put(1, 3);        // intra picture
  w.Put(0xFFFF, 16);  // no buffer delay given
  w.Put(0, 1);
  // One slice per row of 16-pixel macroblocks. A 320 × 240 picture has 20 columns and 15 rows.
  int columns = (width + 15) / 16, rows = (height + 15) / 16;
  for (int row = 0; row < rows; row++) {
    // The slice start code numbers the row, counting from 1.
    w.StartCode((uint8_t)(row + 1));
    w.Put(8, 5);   // quantiser scale
    w.Put(0, 1);
    for (int column = 0; column < columns; column++) {
      // A macroblock address increment of 1: no macroblocks are skipped.
      w.Code("1");   // address increment 1
      w.Code("1");   // intra
      // The DC predictors restart at 128 in every slice; after the first macroblock nothing changes.
      bool first = column == 0;
      // Once the first luma block sets the predictor to y, every later block of the slice has a
      // zero difference.
      for (int block = 0; block < 4; block++) DcBlock(w, first && block == 0 ? y - 128 : 0, true);
      DcBlock(w, first ? cb - 128 : 0, false);
      DcBlock(w, first ? cr - 128 : 0, false);
    }
  }
}

std::string VideoStream(int width, int height, int frames, int y, int cb, int cr, std::vector<size_t>* pictureStarts) {
  BitWriter w;
  w.StartCode(0xB3);
  // Width and height each get 12 bits, so they cannot exceed 4095.
  w.Put(width, 12);
  w.Put(height, 12);
  w.Put(1, 4);        // square pixels
  w.Put(3, 4);        // 25 pictures a second
  // 2875 units of 400 bit/s make 1,150,000 bit/s.
  w.Put(2875, 18);    // 1.15 Mbit/s
  // Marker bit.
  w.Put(1, 1);
  w.Put(20, 10);      // buffer size
  w.Put(0, 3);        // not constrained, default matrices
  // Group of pictures header.
  w.StartCode(0xB8);
  // The drop-frame flag, followed by hours, minutes, a marker bit, seconds and pictures.
  w.Put(0, 1);        // time code 00:00:00.00
  w.Put(0, 5);
  w.Put(0, 6);
  w.Put(1, 1);
  w.Put(0, 6);
  w.Put(0, 6);
  w.Put(1, 1);        // closed group
  // broken_link is 0.
  w.Put(0, 1);
  for (int i = 0; i < frames; i++) {
    w.Align();
    // Alignment before recording makes each start the byte offset of that picture's start code.
    if (pictureStarts) pictureStarts->push_back(w.bytes.size());
    Picture(w, i, width, height, y, cb, cr);
  }
  // Sequence end code.
  w.StartCode(0xB7);
  return w.bytes;
}

// Silent mono Layer II at 48 kHz, 64 kbit/s: 192-byte frames whose bit allocations are all zero.
std::string SilentAudioFrame() {
  std::string frame("\xFF\xFD\x44\xC0", 4);
  // All bytes after the header are zero, which makes every bit allocation zero.
  frame.resize(192, '\0');
  return frame;
}

// Layer II frame `index` of a tone carried in the lowest subband alone (0 to rate / 64 Hz), which the
// decoder's synthesis filter turns back into that tone: 64 kbit/s a channel (allocation table A, 27
// subbands), 15-bit samples under one scale factor of about 0.8 per frame. Frames are padded so the
// stream keeps its bit rate at 44100 Hz.
std::string ToneFrame(int rate, int channels, double tone, int index) {
  // One slot byte per frame is 144 × bit rate / sample rate, worked here as slotBytes × 1000 /
  // rate. Mono at 48000 Hz gives exactly 192 bytes.
  const int bitrate = 64000 * channels, slotBytes = 144 * bitrate / 1000;
  const int rateCode = rate == 44100 ? 0 : rate == 48000 ? 1 : 2;
  // Frame k ends at offset(k + 1). At 44100 Hz mono each frame spans 208.98 bytes, so lengths
  // alternate between 208 and 209 and the average stays exact.
  auto offset = [&](int64_t k) { return (int64_t)slotBytes * 1000 * k / rate; };
  const int64_t length = offset(index + 1) - offset(index), plain = (int64_t)slotBytes * 1000 / rate;
  BitWriter w;
  w.Put(0xFFFD, 16);                                // MPEG-1 Layer II, no checksum
  w.Put(channels == 2 ? 8 : 4, 4);                   // 128 or 64 kbit/s
  w.Put((uint32_t)rateCode, 2);
  // The padding bit is set when this frame is one byte longer than the truncated plain length.
  w.Put(length > plain ? 1 : 0, 1);                  // padding
  w.Put(0, 1);
  w.Put(channels == 2 ? 0 : 3, 2);                   // stereo or one channel
  w.Put(0, 6);
  const int kSubbands = 27, allocation = 14, sampleBits = 15;   // 32767 levels
  for (int sb = 0; sb < kSubbands; sb++)
    for (int c = 0; c < channels; c++) w.Put(sb == 0 ? allocation : 0, sb < 11 ? 4 : sb < 23 ? 3 : 2);
  // Selection code 2: one scale factor covers all three parts of the frame.
  for (int c = 0; c < channels; c++) w.Put(2, 2);    // one scale factor for the frame's three parts
  for (int c = 0; c < channels; c++) w.Put(4, 6);
  for (int group = 0; group < 12; group++)           // 12 groups of 3 samples, the channels in turn
    for (int c = 0; c < channels; c++)
      for (int k = 0; k < 3; k++) {
        // A frame holds 36 samples per subband, spaced 32 / rate seconds apart, and they continue
        // across frames through index × 36.
        double t = (double)((int64_t)index * 36 + group * 3 + k) * 32 / rate;   // subband samples: rate / 32
        // 16384 codes zero. The 0.9 × 16383 amplitude keeps codes within 1..32767.
        w.Put((uint32_t)(16384 + lround(0.9 * 16383 * sin(2 * M_PI * tone * t))), sampleBits);
      }
  w.Align();
  std::string frame = w.bytes;
  // Zero-fills the packed bits up to the frame's byte length.
  frame.resize((size_t)length, '\0');
  return frame;
}

// The 33-bit time is split into 3, 15 and 15 bits, each followed by a marker bit. The lead nibble
// fills the top 4 bits of the first byte.
void TimeStamp(std::string& s, int lead, uint64_t t) {
  s += (char)(lead << 4 | ((t >> 29) & 0x0E) | 1);
  s += (char)((t >> 22) & 0xFF);
  s += (char)(((t >> 14) & 0xFE) | 1);
  s += (char)((t >> 7) & 0xFF);
  s += (char)(((t << 1) & 0xFE) | 1);
}

std::string PackHeader(uint64_t scr) {
  std::string s("\0\0\1\xBA", 4);
  TimeStamp(s, 2, scr);
  // 5000 units of 50 bytes make 250,000 bytes a second.
  const uint32_t muxRate = 2000000 / 400;   // in 50-byte units per second, generous
  // The mux rate sits between marker bits: 22 bits spread over 3 bytes.
  s += (char)(0x80 | ((muxRate >> 15) & 0x7F));
  s += (char)((muxRate >> 7) & 0xFF);
  s += (char)(((muxRate << 1) & 0xFE) | 1);
  return s;
}

std::string SystemHeader(bool video, bool audio) {
  std::string body;
  const uint32_t rateBound = 2000000 / 400;
  body += (char)(0x80 | ((rateBound >> 15) & 0x7F));
  body += (char)((rateBound >> 7) & 0xFF);
  body += (char)(((rateBound << 1) & 0xFE) | 1);
  // The audio bound sits in the top 6 bits; the fixed and constrained flags are zero.
  body += (char)((audio ? 1 : 0) << 2);
  // The locked flags are clear, a marker bit is set, and the low 5 bits are the video bound.
  body += (char)(0x20 | (video ? 1 : 0));
  body += '\xFF';
  // Each stream entry is the stream id, then 2 bits, the scale flag and a 13-bit bound.
  if (video) body += std::string("\xE0\xE0\x2E", 3);   // buffer bound 46 x 1024 bytes
  if (audio) body += std::string("\xC0\xC0\x20", 3);   // buffer bound 32 x 128 bytes
  std::string s("\0\0\1\xBB", 4);
  // Header length, counting the bytes after this field.
  BE16(s, (unsigned)body.size());
  return s + body;
}

std::string Packet(uint8_t stream, const std::string& data, int64_t pts) {
  std::string body;
  // Without a time stamp, a single 0x0F byte stands where the stamp would be.
  if (pts >= 0) TimeStamp(body, 2, (uint64_t)pts);
  else body += '\x0F';
  body += data;
  std::string s("\0\0\1", 3);
  s += (char)stream;
  // The 16-bit length covers the stamp and the data, so data here must stay well under 64 KiB.
  BE16(s, (unsigned)body.size());
  return s + body;
}

// One access unit to multiplex: its time, its stream id, its bytes and the PTS given to its first
// packet.
struct Unit {
  uint64_t time;   // 90 kHz
  uint8_t stream;
  std::string data;
  int64_t pts;
};

std::string Multiplex(std::vector<Unit> units, bool video, bool audio) {
  std::string out;
  bool first = true;
  // Stable merge by time, video first on equal times so the stream opens with the sequence header.
  std::vector<Unit> sorted;
  // Repeatedly takes the earliest remaining unit. The strict comparison keeps the lower index on
  // ties, so input order settles equal times. This is quadratic in the unit count.
  while (!units.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < units.size(); i++)
      if (units[i].time < units[best].time) best = i;
    sorted.push_back(units[best]);
    units.erase(units.begin() + (long)best);
  }
  for (const Unit& u : sorted) {
    // Each pack's clock reference is 9000 ticks (0.1 s) before the unit's time, and never below
    // zero.
    uint64_t scr = u.time > 9000 ? u.time - 9000 : 0;
    out += PackHeader(scr);
    // Only the first pack carries the system header.
    if (first) out += SystemHeader(video, audio);
    first = false;
    // Data is split into packets of at most 2000 bytes; only the first packet of a unit carries
    // the PTS.
    for (size_t at = 0; at < u.data.size(); at += 2000)
      out += Packet(u.stream, u.data.substr(at, 2000), at == 0 ? u.pts : -1);
  }
  // Program end code.
  out += std::string("\0\0\1\xB9", 4);
  return out;
}

// Audio frames in packets of 8, each packet stamped with its first frame's time.
std::vector<Unit> AudioUnits(int audioFrames, int rate = 48000, const std::function<std::string(int)>& frame = {}) {
  std::vector<Unit> units;
  const int perPacket = 8;
  for (int f = 0; f < audioFrames; f += perPacket) {
    std::string data;
    for (int k = f; k < audioFrames && k < f + perPacket; k++) data += frame ? frame(k) : SilentAudioFrame();
    // Each frame holds 1152 samples. At 48000 Hz, 8 frames span 17280 ticks. The 9000-tick start
    // matches the video's.
    uint64_t time = 9000 + (uint64_t)f * 1152 * 90000 / (uint64_t)rate;
    // Audio stream id 0xC0; the PTS equals the unit time.
    units.push_back({time, 0xC0, data, (int64_t)time});
  }
  return units;
}

}  // namespace

std::string MpegVideo(int width, int height, int frames, int y, int cb, int cr) {
  return VideoStream(width, height, frames, y, cb, cr, NULL);
}

namespace {

// Pictures multiplexed with the given audio units; picture i goes out with its own time stamp, the
// headers ride with the first picture.
std::string SystemStream(int width, int height, int frames, int y, int cb, int cr, std::vector<Unit> audio) {
  std::vector<size_t> starts;
  std::string video = VideoStream(width, height, frames, y, cb, cr, &starts);
  std::vector<Unit> units;
  for (int i = 0; i < frames; i++) {
    // The first unit starts at byte 0 so it also carries the sequence and group headers. The last
    // unit runs to the end, so it carries the sequence end code.
    size_t from = i == 0 ? 0 : starts[i];
    size_t to = i + 1 < frames ? starts[i + 1] : video.size();
    // 3600 ticks per picture at 25 pictures a second.
    uint64_t time = 9000 + (uint64_t)i * 90000 / 25;
    units.push_back({time, 0xE0, video.substr(from, to - from), (int64_t)time});
  }
  bool withAudio = !audio.empty();
  units.insert(units.end(), audio.begin(), audio.end());
  return Multiplex(units, true, withAudio);
}

}  // namespace

std::string MpegSystem(int width, int height, int frames, int y, int cb, int cr, bool withAudio) {
  return SystemStream(width, height, frames, y, cb, cr,
                      withAudio ? AudioUnits(frames * 48000 / 25 / 1152 + 2) : std::vector<Unit>());
}

// Rounds up; one second at 44100 Hz is 38.28 frames, so 39.
int ToneFrames(int rate, double seconds) { return (int)ceil(seconds * rate / 1152); }

std::string MpegTone(int rate, int channels, double seconds, double tone) {
  auto frame = [=](int k) { return ToneFrame(rate, channels, tone, k); };
  std::vector<Unit> audio = AudioUnits(ToneFrames(rate, seconds), rate, frame);
  // A fixed 320 × 240 picture runs for as many 25 Hz pictures as the tone lasts, rounded up.
  return SystemStream(320, 240, (int)ceil(seconds * 25), 120, 100, 170, audio);
}

std::string Mp2Tone(int rate, int channels, double seconds, double tone) {
  std::string stream;
  // Frames are concatenated with no system layer around them.
  for (int k = 0; k < ToneFrames(rate, seconds); k++) stream += ToneFrame(rate, channels, tone, k);
  return stream;
}

// Silent 48 kHz frames with no video stream and no video bound.
std::string MpegAudioOnly(int audioFrames) { return Multiplex(AudioUnits(audioFrames), false, true); }

bool Save(const std::string& path, const std::string& bytes) {
  // Returns false if opening, writing or closing fails. The file is closed even when the write
  // falls short.
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::vector<std::string> OggPages(const std::string& ogg) {
  std::vector<std::string> pages;
  // A page header is 27 bytes with the segment count at offset 26. The page's length is the
  // header, the lacing values and their sum.
  for (size_t at = 0; at + 27 <= ogg.size();) {
    size_t segments = (unsigned char)ogg[at + 26], length = 27 + segments;
    // Lacing values past the end of the input are not read; a truncated last page is cut to the
    // bytes that remain.
    for (size_t i = 0; i < segments && at + 27 + i < ogg.size(); i++) length += (unsigned char)ogg[at + 27 + i];
    pages.push_back(ogg.substr(at, length));
    at += length;
  }
  return pages;
}

std::string OggPage(uint32_t serial, uint32_t sequence, int flags, uint64_t granule, const std::string& packet) {
  std::string page = "OggS";
  page += '\0';
  page += (char)flags;
  // The granule position is 64-bit little-endian at offset 6.
  for (int i = 0; i < 8; i++) page += (char)(granule >> (8 * i));
  LE32(page, serial);
  LE32(page, sequence);
  LE32(page, 0);   // the checksum, set below
  // One lacing value of 255 for each full 255 bytes, then the remainder. 300 bytes give 255 and
  // 45; exactly 255 bytes give 255 and 0, so the packet still ends on this page.
  std::string lacing(packet.size() / 255, '\xff');
  lacing += (char)(packet.size() % 255);
  page += (char)lacing.size();
  return ResealOggPages({page + lacing + packet});
}

std::string ResealOggPages(const std::vector<std::string>& pages) {
  std::string out;
  // Each page is copied, so the CRC libogg computes is stored into the copy, which is then
  // appended.
  for (std::string page : pages) {
    ogg_page og;
    size_t header = 27 + (unsigned char)page[26];
    og.header = (unsigned char*)&page[0];
    og.header_len = (long)header;
    og.body = (unsigned char*)&page[0] + header;
    og.body_len = (long)(page.size() - header);
    ogg_page_checksum_set(&og);
    out += page;
  }
  return out;
}

namespace {

uint64_t PageGranule(const std::string& page) {
  uint64_t granule = 0;
  // Reads the 64-bit little-endian granule at offset 6.
  for (int i = 7; i >= 0; i--) granule = granule << 8 | (uint8_t)page[6 + i];
  return granule;
}

std::string Repeat(const std::string& bytes, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; i++) out += bytes;
  return out;
}

}  // namespace

std::string StartingLate(const std::string& ogg, uint64_t frames) {
  std::vector<std::string> pages = OggPages(ogg);
  for (std::string& page : pages) {
    uint64_t granule = PageGranule(page);
    // Every other page has its granule moved forward by frames, so the stream appears to begin
    // that many samples in.
    if (granule == 0 || granule == ~0ull) continue;   // header pages, and pages where no packet ends
    granule += frames;
    for (int i = 0; i < 8; i++) page[6 + i] = (char)(granule >> (8 * i));
  }
  return ResealOggPages(pages);
}

std::string ClaimingTooMuch(const std::string& ogg, size_t at) {
  std::vector<std::string> pages = OggPages(ogg);
  std::string& page = pages[at];
  // Sets the segment count and all 255 lacing values to 255 but keeps the old body, so the page
  // claims 65025 body bytes. The pages are joined without resealing, so this page keeps its old
  // CRC.
  page = page.substr(0, 26) + '\xff' + std::string(255, '\xff') + page.substr(27 + (uint8_t)page[26]);
  std::string out;
  for (const std::string& p : pages) out += p;
  return out;
}

std::string WithFakeHeaders(const std::string& ogg, size_t bytes) {
  std::vector<std::string> pages = OggPages(ogg);
  // Each fake page copies the last page's first 26 bytes, sets a count of 16 lacing values of 255
  // and has no body: 43 bytes that claim 4080.
  std::string fake = pages.back().substr(0, 26) + '\x10' + std::string(16, '\xff'), out;
  // bytes / 43 fakes go just before the second-to-last page; 1000 bytes give 23 copies.
  for (size_t i = 0; i < pages.size(); i++) out += (i + 2 == pages.size() ? Repeat(fake, bytes / fake.size()) : "") + pages[i];
  return out;
}

std::string WithoutEndOfStream(const std::string& ogg) {
  std::vector<std::string> pages = OggPages(ogg);
  // Byte 5 is the header-type flags; clearing bit 4 removes the end-of-stream mark from the last
  // page.
  pages.back()[5] &= ~4;
  return ResealOggPages(pages);
}

std::string AfterTheoraVideo(const std::string& ogg) {
  std::vector<std::string> pages = OggPages(ogg);
  // Serial 7's first page (flags 2, beginning of stream) comes before the Vorbis stream's first
  // page, and its second page follows it. All later Vorbis pages come after both.
  std::string out = OggPage(7, 0, 2, 0, "\x80theora" + std::string(35, '\3')) + pages[0] +
                    OggPage(7, 1, 0, 0, "\x81theora" + std::string(20, '\0'));
  for (size_t i = 1; i < pages.size(); i++) out += pages[i];
  return out;
}

std::string OpusOnly() {
  // Serial 9: a beginning-of-stream page holding a 19-byte head packet, then an end-of-stream page
  // at granule 960 holding a 3-byte packet.
  return OggPage(9, 0, 2, 0, std::string("OpusHead\1\2\0\0\x80\xbb\0\0\0\0\0", 19)) + OggPage(9, 1, 4, 960, "\xfc\xff\xfe");
}

std::string WithFact(std::string wav, uint32_t frames) {
  // Skips the 4-byte tag and 4-byte size of the first "fact" chunk to reach its frame count.
  size_t at = wav.find("fact") + 8;
  for (int i = 0; i < 4; i++) wav[at + i] = (char)(frames >> (8 * i));
  return wav;
}

std::string VocWithTexts(int blocks, bool first) {
  // Each copy is a 5-byte block: a type byte, a 24-bit length of 1 and one body byte.
  std::string voc = Voc8(8000, 100), texts = Repeat(std::string("\x05\x01\0\0T", 5), (size_t)blocks);
  // Either right after the 26-byte header, before the data block, or after the data in place of
  // the terminator, which is then added back.
  return first ? voc.substr(0, 26) + texts + voc.substr(26) : voc.substr(0, voc.size() - 1) + texts + '\0';
}

}  // namespace ydxsnd
