/*
 * Lists, edits and exports the tag items of an APE file, and prepares tag text from assignments
 * and CUE sheets. EditApeTag is the centre: it checks the options, then either reads the tag
 * straight from the file or, when ChangesTag says so, changes it in memory through an
 * ApeTagEditor. On the edit path removals come before sets, CheckExports runs on the changed tag
 * before Save, and WriteExports runs after it. ListApeTag is the same call with default options. A
 * failure ends the job with a JobResult that puts the path before the reason.
 */
#include "ape/codec/tag_job.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "ape/codec/console.h"
#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_tag.h"
#include "ape/container/ape_tag_editor.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/file_io.h"
#include "ape/container/text_convert.h"
#include "ape/output/output_file.h"
#include "cue/reader/cue_document.h"
#include "cue/reader/cue_text.h"

namespace ape {
namespace {

JobResult Error(const std::string& path, const std::string& message) {
  JobResult result;
  result.status = kJobError;
  result.message = path + ": " + message;
  return result;
}

// Folds ASCII letters alone, so "Title" equals "TITLE", while the bytes of other UTF-8 characters
// must match exactly. Folding never changes a length, which is why different sizes can be rejected
// first.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::unique_ptr<WideChar[]> Wide(const std::string& name) { return Utf8ToWide(name.c_str()); }

std::string NameOf(const ApeTagField* field) { return WideToUtf8(field->GetName()).get(); }

TagItemListing::Type TypeOf(const ApeTagField* field) {
  const int32_t type = field->GetFlags() & TagItemType::Mask;
  if (type == TagItemType::Binary) return TagItemListing::Type::Binary;
  if (type == TagItemType::Locator) return TagItemListing::Type::Locator;
  // Untyped items (all of a version 1000 tag's) that are no text are data.
  return field->IsText() ? TagItemListing::Type::Text : TagItemListing::Type::Binary;
}

const char* KindName(ApeTag::Kind kind) {
  switch (kind) {
    case ApeTag::Kind::Ape2000: return "APE 2000";
    case ApeTag::Kind::Ape1000: return "APE 1000";
    case ApeTag::Kind::Id3v1: return "ID3v1";
    case ApeTag::Kind::None: break;
  }
  return "none";
}

// The caller passes kind and hasId3v1 because their source differs: the tag itself when only
// reading, the editor after a save.
void List(ApeTag& tag, ApeTag::Kind kind, bool hasId3v1, TagListing* listing) {
  listing->kind = KindName(kind);
  listing->hasId3v1 = hasId3v1;
  listing->items.clear();
  for (int32_t i = 0; i < tag.GetFieldCount(); ++i) {
    const ApeTagField* field = tag.GetField(i);
    TagItemListing item;
    item.name = NameOf(field);
    item.type = TypeOf(field);
    item.readOnly = field->IsReadOnly();
    const auto size = static_cast<size_t>(field->GetValueSize());
    if (item.type == TagItemListing::Type::Binary) {
      const BinaryItemParts parts = SplitBinaryItem(field->GetValue(), size);
      item.fileName = parts.fileName;
      // For a file name "a.jpg", a zero byte and 100 bytes of data, size is 106 and the data
      // starts at 6, which leaves 100.
      item.dataBytes = static_cast<int64_t>(size - parts.dataOffset);
    } else {
      item.values = SplitTextValues(field->GetValue(), size);
    }
    listing->items.push_back(std::move(item));
  }
}

// The bytes an export writes: a binary item's data, a text item's values
// one per line (a single value exactly as it is in a file; on standard
// output text ends with a line end, as a line printed does).
std::string ExportBytes(const ApeTagField* field, bool toStandardOutput) {
  const auto size = static_cast<size_t>(field->GetValueSize());
  if (TypeOf(field) == TagItemListing::Type::Binary) {
    const BinaryItemParts parts = SplitBinaryItem(field->GetValue(), size);
    return std::string(field->GetValue() + parts.dataOffset, size - parts.dataOffset);
  }
  std::string out;
  const std::vector<std::string> values = SplitTextValues(field->GetValue(), size);
  // Line ends go between values, not after the last: "A" and "B" give "A\nB", and on standard
  // output the next step makes that "A\nB\n". An empty text there becomes a lone line end.
  for (size_t i = 0; i < values.size(); ++i) out += (i > 0 ? "\n" : "") + values[i];
  if (toStandardOutput && (out.empty() || out.back() != '\n')) out += '\n';
  return out;
}

// Everything the exports need is checked before anything is written.
std::string CheckExports(ApeTag& tag, const std::string& path, const TagEditOptions& options) {
  // Names are looked up in the tag as it stands in memory, so an item set by the same job can be
  // exported and one it removed is reported as missing.
  for (const auto& [name, target] : options.exports) {
    if (tag.FindField(Wide(name).get()) < 0) return "no item '" + name + "' to export";
    OutputPolicy policy;
    policy.replaceExisting = options.replaceExports;
    const std::string problem = CheckOutputTarget(target, policy, {path});
    if (!problem.empty()) return problem;
  }
  return "";
}

// Relies on CheckExports having passed for the same tag, since the index from FindField is used
// without a test. Targets are written in order, so a failure at the second leaves the first one in
// place.
std::string WriteExports(ApeTag& tag, const TagEditOptions& options) {
  for (const auto& [name, target] : options.exports) {
    const std::string bytes = ExportBytes(tag.GetField(tag.FindField(Wide(name).get())), target == "-");
    OutputPolicy policy;
    policy.replaceExisting = options.replaceExports;
    std::string error;
    std::unique_ptr<OutputFile> out = OpenOutput(target, policy, &error);
    if (!out) return error;
    // Commit is reached only after the whole write has succeeded.
    if (!out->Write(bytes.data(), bytes.size()) || !out->Commit()) return out->Error();
  }
  return "";
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  FILE* in = OpenForReading(path.c_str());
  if (in == nullptr) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    bytes->append(chunk, got);
    // Tested after every chunk, so an oversized or endless input stops at most one chunk past the
    // limit instead of filling memory.
    if (bytes->size() > static_cast<size_t>(kMaxTagFieldAreaBytes)) {
      std::fclose(in);
      *error = path + ": larger than a tag holds (16 MiB)";
      return false;
    }
  }
  // fread returns 0 at the end and on an error alike; ferror tells which, and has to be asked
  // while the stream is still open.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) *error = path + ": cannot read: " + std::strerror(errno);
  return !failed;
}

// The value's bytes and flags for one set item, from all of its values.
struct NewItem {
  std::string name;
  std::vector<std::string> values;
  // The path of the file to read, not its bytes; EditApeTag loads it when it stores the item.
  std::string binary;
  bool isBinary = false;
};

// Merges text values by name, keeping the order and spelling of the first use: Artist=A, Title=T,
// ARTIST=B gives Artist with A and B, then Title with T. Binary items follow unmerged, since
// CheckTagEditOptions refuses repeated ones.
std::vector<NewItem> GroupNewItems(const TagEditOptions& options) {
  std::vector<NewItem> items;
  for (const auto& [name, value] : options.setText) {
    // Looked up afresh for every pair, because emplace_back may move the items and leave an older
    // pointer dangling.
    NewItem* item = nullptr;
    for (NewItem& existing : items) {
      if (!existing.isBinary && SameName(existing.name, name)) item = &existing;
    }
    if (item == nullptr) item = &items.emplace_back(NewItem{name, {}, {}, false});
    item->values.push_back(value);
  }
  for (const auto& [name, file] : options.setBinary) items.push_back(NewItem{name, {}, file, true});
  return items;
}

// The last component of a path, with either separator.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Exports do not count as a change, so a job that only exports takes the reading path and needs no
// write access to the APE file.
bool ChangesTag(const TagEditOptions& options) {
  return options.removeAll || !options.remove.empty() || !options.setText.empty() || !options.setBinary.empty();
}

std::string CheckTagEditOptions(const TagEditOptions& options) {
  auto check = [](const std::string& name) -> std::string {
    const char* problem = TagItemNameProblem(name);
    return problem == nullptr ? "" : "invalid item name '" + name + "': " + problem;
  };
  for (const auto& [name, value] : options.setText) {
    if (std::string problem = check(name); !problem.empty()) return problem;
    // A throwaway field with no flags lets ApeTagField judge whether the bytes are text. Zero
    // bytes are refused separately because a zero byte separates the values of one stored item, so
    // one inside a value would split it.
    ApeTagField probe(u"probe", value.data(), static_cast<int32_t>(value.size()), 0);
    if (!probe.IsText() || value.find('\0') != std::string::npos) {
      return "the value of '" + name + "' is not UTF-8 text (use --set-binary for data)";
    }
  }
  for (const auto& [name, file] : options.setBinary) {
    if (std::string problem = check(name); !problem.empty()) return problem;
    for (const auto& [textName, value] : options.setText) {
      if (SameName(name, textName)) return "'" + name + "' is set both as text and as binary data";
    }
  }
  // Text values under one name are joined, but a binary item holds a single file, so a second one
  // is an error. With j below i, each pair is compared once.
  for (size_t i = 0; i < options.setBinary.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (SameName(options.setBinary[i].first, options.setBinary[j].first)) {
        return "'" + options.setBinary[i].first + "' is set twice as binary data";
      }
    }
  }
  return "";
}

std::string ExpandExportPath(const std::string& pattern, const std::string& file) {
  std::string stem = file;
  const size_t slash = stem.find_last_of("/\\");
  const size_t dot = stem.rfind('.');
  // The dot must belong to the last component and not be its first character after a separator.
  // "music/a.b.ape" becomes "music/a.b", while "a.b/song" (dot 1, slash 3) and "dir/.ape" (dot 4,
  // slash 3) stay whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) stem.resize(dot);
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Pairs are consumed from left to right, so "%%f" gives a literal "%f" and not the stem. A "%"
    // before any other character, or at the end, is copied as it is.
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'f') {
      out += stem;
      ++i;
    } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string TextItemsFromAssignments(const std::vector<std::pair<std::string, std::string>>& assignments,
                                     std::vector<std::pair<std::string, std::string>>* items) {
  TagEditOptions check;
  check.setText = assignments;
  // Runs before the list is cleared, so *items keeps its old content when a problem is returned.
  if (std::string problem = CheckTagEditOptions(check); !problem.empty()) return problem;
  items->clear();
  for (const NewItem& item : GroupNewItems(check)) {
    const std::vector<uint8_t> joined = JoinTextValues(item.values);
    items->emplace_back(item.name, std::string(joined.begin(), joined.end()));
  }
  return "";
}

bool ReadCueSheetItem(const std::string& path, std::string* text, std::string* error) {
  std::string raw;
  if (!ReadWholeFile(path, &raw, error)) return false;
  // ReadWholeFile applies the larger limit of a tag; this tighter one is for the sheet's raw
  // bytes, before decoding changes their number.
  if (raw.size() > cue::kMaxCueSheetBytes) {
    *error = path + ": larger than a CUE sheet may be (1 MiB)";
    return false;
  }
  const cue::CueSheetText decoded = cue::DecodeSheetBytes(raw);
  *text = cue::SheetTextToUtf8(decoded.bytes, decoded.IsUtf8());
  // Tested after decoding, since UTF-16 input is full of zero bytes that are gone by now. *text is
  // already filled at this point, so callers may use it only when the result is true.
  if (text->find('\0') != std::string::npos ||
      !ApeTagField(u"probe", text->data(), static_cast<int32_t>(text->size()), 0).IsText()) {
    *error = path + ": not a text file";
    return false;
  }
  return true;
}

JobResult ListApeTag(const char* path, TagListing* listing) {
  return EditApeTag(path, TagEditOptions{}, listing);
}

JobResult EditApeTag(const char* path, const TagEditOptions& options, TagListing* listing) {
  if (const std::string problem = CheckTagEditOptions(options); !problem.empty()) return Error(path, problem);

  if (!ChangesTag(options)) {
    // Reading only: the file may be read-only.
    std::unique_ptr<FileIo> io(CreatePlatformFileIo());
    if (!io || io->Open(CommandLineNameToWide(path).get()) != 0) {
      return Error(path, std::string("cannot open: ") + std::strerror(errno));
    }
    ApeFileInfo info;
    // The reader and the tag both work through the pointer that io owns; io is declared before
    // them and so outlives them.
    ApeHeaderReader reader(io.get());
    // A file whose APE header cannot be analyzed is an error here, even if a tag could be found in
    // it.
    if (reader.Analyze(&info) != 0) return Error(path, reader.LastFailureText());
    ApeTag tag(io.get());
    List(tag, tag.GetKind(), tag.HasId3Tag(), listing);
    if (const std::string problem = CheckExports(tag, path, options); !problem.empty()) return Error(path, problem);
    if (const std::string problem = WriteExports(tag, options); !problem.empty()) return Error(path, problem);
    return JobResult{};
  }

  ApeTagEditor editor;
  ApeTagEditor::Options editorOptions;
  editorOptions.lockTimeoutMs = options.lockTimeoutMs;
  editorOptions.keepTime = options.keepTime;
  std::string error;
  if (!editor.Open(path, editorOptions, &error)) return Error(path, "cannot edit the tag: " + error);
  ApeTag& tag = editor.Tag();
  // The edit works on the items held in memory, so one that could not be read back would be
  // missing from the result. With removeAll nothing old is kept, and the gap does not matter.
  if (!editor.TagReadWhole() && !options.removeAll) {
    return Error(path,
                 "cannot edit the tag: it holds items that cannot be read back (damaged, repeated or more than "
                 "256); --remove-all replaces it");
  }

  // Comes first so that the items set below go into an empty tag. Unlike the named removals and
  // the sets, it does not ask whether an item is read-only.
  if (options.removeAll) {
    tag.ClearFields();
    editor.DropId3v1();
  }
  for (const std::string& name : options.remove) {
    const int32_t index = tag.FindField(Wide(name).get());
    // A name the tag does not have is no error, so the same options can be applied to files with
    // different items.
    if (index < 0) continue;
    // Returning from here, or from any step before Save, drops changes that exist only in memory.
    if (tag.GetField(index)->IsReadOnly()) return Error(path, "the item '" + NameOf(tag.GetField(index)) + "' is read-only");
    tag.RemoveField(index);
  }
  for (const NewItem& item : GroupNewItems(options)) {
    // A replaced item keeps the spelling of its name.
    const int32_t index = tag.FindField(Wide(item.name).get());
    const std::string name = index >= 0 ? NameOf(tag.GetField(index)) : item.name;
    if (index >= 0 && tag.GetField(index)->IsReadOnly()) return Error(path, "the item '" + name + "' is read-only");
    // Left empty, it stands for removal, which happens for a text item whose one value is empty.
    // Two empty values join to a single zero byte and are stored, and an empty binary file still
    // yields its name and a zero byte.
    std::vector<uint8_t> value;
    int32_t flags = TagItemType::Text;
    if (item.isBinary) {
      std::string data;
      if (!ReadWholeFile(item.binary, &data, &error)) return Error(path, error);
      value = BinaryItemValue(FileNameOf(item.binary), std::vector<uint8_t>(data.begin(), data.end()));
      flags = TagItemType::Binary;
    } else if (!(item.values.size() == 1 && item.values[0].empty())) {
      value = JoinTextValues(item.values);
    }
    if (value.empty()) {
      if (index >= 0) tag.RemoveField(index);
      continue;
    }
    // Needed besides the limit in ReadWholeFile: a file of exactly that size passes there, but its
    // stored name and zero byte push the value over. It also keeps the cast to int32_t in range.
    if (value.size() > static_cast<size_t>(kMaxTagFieldAreaBytes)) {
      return Error(path, "the item '" + name + "' is larger than a tag holds (16 MiB)");
    }
    if (tag.StoreField(Wide(name).get(), value.data(), static_cast<int32_t>(value.size()), flags) != 0) {
      return Error(path, "cannot add '" + name + "': a tag holds at most " + std::to_string(ApeTag::kMaxFields) +
                             " items");
    }
  }

  // Last chance to refuse: a missing item or a bad target found here leaves the file unchanged.
  if (const std::string problem = CheckExports(tag, path, options); !problem.empty()) return Error(path, problem);
  // The editor's reason says what failed and which tag the file holds.
  if (!editor.Save(&error)) return Error(path, error);
  // The tag is on disk from here on. If an export then fails, the job returns an error although
  // the edit stands and *listing shows it.
  List(tag, editor.Kind(), editor.HasId3v1(), listing);
  if (const std::string problem = WriteExports(tag, options); !problem.empty()) return Error(path, problem);
  return JobResult{};
}

}  // namespace ape
