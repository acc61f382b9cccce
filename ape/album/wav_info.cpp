/*
 * Maps APE tag items to INFO ids and builds the bytes that stand before a WAV file's PCM. The
 * header is put together in memory, low byte first, by small append helpers. The LIST entries are
 * built before the rest, because their total size goes into the RIFF size, which in turn decides
 * between RIFF and RF64 before the first byte is written.
 */
#include "ape/album/wav_info.h"

#include "ape/container/ape_tag_writer.h"

namespace ape {
namespace {
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}
void PutId(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}
}  // namespace

WavInfoTexts InfoTextsOfItems(const std::vector<std::pair<std::string, std::string>>& items) {
  static const struct {
    const char* item;
    const char* id;
  } kFields[] = {{TagItemName::kTitle, "INAM"}, {TagItemName::kArtist, "IART"}, {TagItemName::kAlbum, "IPRD"},
                 {TagItemName::kTrack, "ITRK"}, {TagItemName::kYear, "ICRD"},   {TagItemName::kGenre, "IGNR"},
                 {TagItemName::kComment, "ICMT"}};
  WavInfoTexts texts;
  // The table sets the order of the texts, not the items; of several items with one name the first
  // is taken.
  for (const auto& field : kFields) {
    for (const auto& [name, value] : items) {
      if (name != field.item) continue;
      // find gives npos when there is no slash, so "3/12" becomes "3" and a plain "3" stays whole.
      texts.emplace_back(field.id, name == TagItemName::kTrack ? value.substr(0, value.find('/')) : value);
      break;
    }
  }
  return texts;
}

std::vector<uint8_t> WavHeaderWithInfo(const WaveFormatEx& format, uint64_t dataBytes, const WavInfoTexts& info) {
  std::vector<uint8_t> list;
  for (const auto& [id, text] : info) {
    if (id.size() != 4 || text.empty()) continue;
    PutId(list, id.c_str());
    // The stored size counts the closing zero but not the pad byte: "AB" is stored as 3 and takes
    // 4 bytes, so that the next chunk starts at an even offset.
    Put32(list, static_cast<uint32_t>(text.size() + 1));
    list.insert(list.end(), text.begin(), text.end());
    list.push_back(0);
    if ((text.size() + 1) % 2 == 1) list.push_back(0);
  }
  const uint32_t listChunk = list.empty() ? 0 : static_cast<uint32_t>(8 + 4 + list.size());
  const uint64_t pad = dataBytes % 2;
  // Past what the RIFF size holds, the sizes go into a ds64 chunk (RF64)
  // and the 32-bit ones read all ones.
  const uint64_t riffBytes = 4 + (8 + 16) + listChunk + 8 + dataBytes + pad;
  // Without tags, 4294967258 bytes of PCM give a RIFF size of 4294967294, which fits; two bytes
  // more give 4294967296 and need RF64.
  const bool rf64 = riffBytes > 0xFFFFFFFFu;

  std::vector<uint8_t> out;
  out.reserve(44 + 36 + listChunk);
  PutId(out, rf64 ? "RF64" : "RIFF");
  Put32(out, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(riffBytes));
  PutId(out, "WAVE");
  if (rf64) {
    PutId(out, "ds64");
    Put32(out, 28);
    // riffBytes leaves out the ds64 chunk itself, which adds its 8-byte header and 28 bytes.
    Put64(out, riffBytes + 36);
    Put64(out, dataBytes);
    Put64(out, format.nBlockAlign != 0 ? dataBytes / format.nBlockAlign : 0);
    Put32(out, 0);  // no table of other chunks' sizes
  }
  PutId(out, "fmt ");
  Put32(out, 16);
  Put16(out, format.wFormatTag);
  Put16(out, format.nChannels);
  Put32(out, format.nSamplesPerSec);
  Put32(out, format.nAvgBytesPerSec);
  Put16(out, format.nBlockAlign);
  Put16(out, format.wBitsPerSample);
  if (listChunk > 0) {
    PutId(out, "LIST");
    Put32(out, listChunk - 8);
    PutId(out, "INFO");
    out.insert(out.end(), list.begin(), list.end());
  }
  PutId(out, "data");
  Put32(out, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes));
  return out;
}

}  // namespace ape
