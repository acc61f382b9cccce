/*
 * Makes PCM signals from a seed, pushes them through Compressor into a file and reads them back
 * through the decoder, so that a test can compare what went in with what came out. Both directions
 * keep the whole audio in memory and hand codec errors back as codes, leaving it to the calling
 * test to judge them. Shell commands run inside a TempDir, whose lifetime bounds the files made
 * there. No state is kept between calls.
 */
#include "tests/codec/codec_test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "ape/common/decompressor.h"
#include "ape/container/ape_info.h"
#include "ape/container/text_convert.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/factory/decoder_factory.h"

namespace ape::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "apetest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string must be writable and path_ is taken from it
  // only afterwards. Without a folder no test can go on, hence the abort.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

const char* SignalName(Signal signal) {
  switch (signal) {
    case Signal::Music: return "Music";
    case Signal::Silence: return "Silence";
    case Signal::SameChannels: return "SameChannels";
    case Signal::Noise: return "Noise";
    case Signal::Extremes: return "Extremes";
  }
  return "?";
}

namespace {
// Appends one sample, lowest byte first. 8-bit samples are shifted to unsigned: -128 becomes 0, 0
// becomes 128 and 127 becomes 255. Any width other than 8 and 16 is written as 3 bytes.
void PutSample(std::vector<uint8_t>* out, int32_t v, int32_t bits) {
  switch (bits) {
    case 8: out->push_back(static_cast<uint8_t>(v + 128)); break;
    case 16:
      out->push_back(static_cast<uint8_t>(v));
      out->push_back(static_cast<uint8_t>(v >> 8));
      break;
    default:
      out->push_back(static_cast<uint8_t>(v));
      out->push_back(static_cast<uint8_t>(v >> 8));
      out->push_back(static_cast<uint8_t>(v >> 16));
  }
}
}  // namespace

std::vector<uint8_t> MakePcm(Signal signal, int32_t bits, int32_t channels, int32_t blocks, uint32_t seed) {
  std::mt19937 rng(seed);
  // For 16 bits the range is -32768 to 32767; the negative end reaches one further, so the two
  // limits are computed apart.
  const int32_t maxValue = (1 << (bits - 1)) - 1;
  const int32_t minValue = -(1 << (bits - 1));
  std::uniform_int_distribution<int32_t> full(minValue, maxValue);
  std::normal_distribution<double> hiss(0.0, 0.01);
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(blocks) * channels * (bits / 8));
  for (int32_t i = 0; i < blocks; ++i) {
    for (int32_t c = 0; c < channels; ++c) {
      int32_t v = 0;
      switch (signal) {
        case Signal::Silence: v = 0; break;
        case Signal::Noise: v = full(rng); break;
        case Signal::Extremes: {
          // Runs of 37 blocks: at blocks 0 to 36 channel 0 is at the maximum and channel 1 at the
          // minimum, at blocks 37 to 73 they swap.
          const bool high = ((i / 37) % 2 == 0) != (c == 1);
          v = high ? maxValue : minValue;
          break;
        }
        case Signal::Music:
        case Signal::SameChannels: {
          const int32_t channel = signal == Signal::SameChannels ? 0 : c;
          const double t = i / 44100.0;
          double x = 0.45 * std::sin(2 * M_PI * (220.0 + 110.0 * channel) * t) +
                     0.25 * std::sin(2 * M_PI * 1375.0 * t + channel) + 0.1 * std::sin(2 * M_PI * 7040.0 * t);
          // The tones add up to at most 0.8 and this slow swell scales them by 0.2 to 1.0, so only
          // the noise could push a value to the limits; the clamp below covers that.
          x *= 0.6 + 0.4 * std::sin(2 * M_PI * 1.5 * t);
          x += hiss(rng);
          v = static_cast<int32_t>(std::lround(x * maxValue));
          if (v > maxValue) v = maxValue;
          if (v < minValue) v = minValue;
          break;
        }
      }
      PutSample(&out, v, bits);
    }
    if (signal == Signal::SameChannels && channels == 2) {
      // Copy channel 0 over channel 1 (the noise differs per draw).
      const size_t bytes = static_cast<size_t>(bits / 8);
      // The block just written takes the last 2 * bytes of out: channel 0 first, channel 1 right
      // after it.
      const size_t at = out.size() - 2 * bytes;
      for (size_t b = 0; b < bytes; ++b) out[at + bytes + b] = out[at + b];
    }
  }
  return out;
}

WaveFormatEx PcmFormat(int32_t bitsPerSample, int32_t channels, int32_t sampleRate) {
  WaveFormatEx format{};
  FillWaveFormatEx(&format, sampleRate, bitsPerSample, channels);
  return format;
}

int32_t EncodeFile(const std::string& path, const std::vector<uint8_t>& pcm, const WaveFormatEx& format,
                   const EncoderOptions& options, const std::vector<uint8_t>* header,
                   const std::vector<uint8_t>& terminating, bool unknownLength, size_t chunk) {
  Compressor compressor;
  // A length of -1 announces unknown length, and a header size of -1 with a null pointer asks for
  // no stored header. An empty header vector is different: it passes size 0.
  int32_t result = compressor.Start(path.c_str(), &format, unknownLength ? -1 : static_cast<int64_t>(pcm.size()),
                                    options, header != nullptr ? header->data() : nullptr,
                                    header != nullptr ? static_cast<int32_t>(header->size()) : -1);
  if (result != 0) return result;
  // One more than the size makes a single pass of the loop and keeps the step above zero even for
  // empty audio.
  if (chunk == 0) chunk = pcm.size() + 1;
  for (size_t at = 0; at < pcm.size(); at += chunk) {
    const size_t n = std::min(chunk, pcm.size() - at);
    result = compressor.AddData(pcm.data() + at, static_cast<int32_t>(n));
    if (result != 0) return result;
  }
  // All terminating bytes are also counted as WAV bytes, so the last two arguments are equal.
  return compressor.Finish(terminating.empty() ? nullptr : terminating.data(),
                           static_cast<int32_t>(terminating.size()), static_cast<int32_t>(terminating.size()));
}

Decoded DecodeFile(const std::string& path, int32_t start, int32_t finish, int32_t chunkBlocks) {
  Decoded out;
  std::unique_ptr<WideChar[]> name = Utf8ToWide(path.c_str());
  int32_t error = 0;
  auto* info = new ApeInfo(&error, name.get());
  if (error != 0) {
    delete info;
    out.openError = error;
    return out;
  }
  std::unique_ptr<Decompressor> decoder(CreateDecompressor(info, start, finish, &error));
  if (decoder == nullptr) {
    // The info object is deleted here only when creation failed without an error code; with a code
    // set it must not be touched again.
    if (error == 0) delete info;
    out.openError = error != 0 ? error : -1;
    return out;
  }
  const auto headerBytes = static_cast<int32_t>(decoder->GetInfo(InfoId::WavHeaderBytes));
  out.header.resize(static_cast<size_t>(headerBytes));
  decoder->GetInfo(InfoId::WavHeaderData, InfoFromPointer(out.header.data()), headerBytes);
  const auto blockAlign = static_cast<int32_t>(decoder->GetInfo(InfoId::BlockAlign));
  std::vector<uint8_t> buffer(static_cast<size_t>(chunkBlocks) * blockAlign);
  for (;;) {
    int32_t got = 0;
    const int32_t result = decoder->GetData(buffer.data(), chunkBlocks, &got);
    // An error does not end the loop, only a call that yields no blocks does. Audio after a
    // damaged frame is thus still collected, and the last error is the one kept.
    if (result != 0) out.lastResult = result;
    if (got <= 0) break;
    out.pcm.insert(out.pcm.end(), buffer.begin(), buffer.begin() + static_cast<size_t>(got) * blockAlign);
  }
  const auto terminatingBytes = static_cast<int32_t>(decoder->GetInfo(InfoId::WavTerminatingBytes));
  out.terminating.resize(static_cast<size_t>(terminatingBytes));
  decoder->GetInfo(InfoId::WavTerminatingData, InfoFromPointer(out.terminating.data()),
                   terminatingBytes);
  if (auto* frames = dynamic_cast<FrameDecompressor*>(decoder.get())) out.failedFrames = frames->FailedFrames();
  return out;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string opened again: a'b becomes 'a'\''b'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

ShellRun RunShell(const TempDir& dir, const std::string& command) {
  ShellRun run;
#ifndef _WIN32
  const std::string out = dir.Path(".stdout"), err = dir.Path(".stderr");
  // The parentheses make the redirections cover the whole command, also when it is a list or a
  // pipeline. If cd fails, the command is not run.
  const std::string full = "cd " + ShellQuote(dir.path()) + " && (" + command + ") >" + ShellQuote(out) + " 2>" +
                           ShellQuote(err) + " </dev/null";
  const int raw = std::system(full.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto o = ReadFileBytes(out), e = ReadFileBytes(err);
  run.out.assign(o.begin(), o.end());
  run.err.assign(e.begin(), e.end());
  // Removed so that a later ListDir of the folder shows only what the command itself left.
  std::remove(out.c_str());
  std::remove(err.c_str());
#else
  (void)dir;
  (void)command;
  run.err = "no POSIX shell here";
#endif
  return run;
}

// A file that cannot be opened gives an empty vector, just as an empty file does; FileExists tells
// the two apart.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The order of the names is unspecified, so callers sort before comparing more than one.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace ape::test
