#pragma once
// apetool tag's work: listing an APE file's tag, and editing it in place
// (set, remove, clear) with items exported to files.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ape/codec/job_result.h"

namespace ape {

// One item of a tag as it is shown.
struct TagItemListing {
  enum class Type { Text, Binary, Locator };
  std::string name;
  Type type = Type::Text;
  std::vector<std::string> values;  // text and locator items: each value
  std::string fileName;             // binary items: the file name stored before the data
  int64_t dataBytes = 0;            // binary items: the bytes after it
  bool readOnly = false;
};

struct TagListing {
  std::string kind = "none";  // "APE 2000", "APE 1000", "ID3v1" or "none"
  bool hasId3v1 = false;      // an ID3v1 tag ends the file (behind an APE tag, or alone)
  std::vector<TagItemListing> items;
};

// What to do to a file's tag. The steps run in this order: remove every
// item (and an ID3v1 tag), remove the named items, set items, write the
// tag, export items of the result.
struct TagEditOptions {
  bool removeAll = false;
  std::vector<std::string> remove;
  // Text items, NAME and VALUE in UTF-8. Several values for one name
  // (compared without regard to ASCII case) make one item holding them
  // all; a name given only an empty value removes the item.
  std::vector<std::pair<std::string, std::string>> setText;
  // Binary items: NAME and the file whose bytes it holds, stored as its
  // file name, a zero byte and the bytes.
  std::vector<std::pair<std::string, std::string>> setBinary;
  // NAME and the file it goes to ("-": standard output): a binary item's
  // data, a text item's values one per line (on standard output with a
  // final line end, as a line of text).
  std::vector<std::pair<std::string, std::string>> exports;
  bool replaceExports = false;  // existing export files are replaced
  // An edited file keeps its access and modification times.
  bool keepTime = false;
  // How long to wait for another editor of the file to finish.
  uint32_t lockTimeoutMs = 10000;
};

// Whether the options change the tag; without changes the file is only
// read and may be read-only.
bool ChangesTag(const TagEditOptions& options);

// The options' own mistakes (item names a tag cannot hold, a name set
// both as text and as binary data): "" or the first one, to report before
// any file is touched. A name both removed and set is no mistake: the
// removes run first.
std::string CheckTagEditOptions(const TagEditOptions& options);

// An export path for one of several files: "%f" stands for the file's path
// without its extension, "%%" for "%".
std::string ExpandExportPath(const std::string& pattern, const std::string& file);

// Text items for a new file's tag from NAME=VALUE pairs (UTF-8): names
// checked, several values of one name joined into one item (zero bytes
// between them), a name given only an empty value kept with an empty value
// (which removes an item it would replace). "" or the first problem.
std::string TextItemsFromAssignments(const std::vector<std::pair<std::string, std::string>>& assignments,
                                     std::vector<std::pair<std::string, std::string>>* items);

// A CUE sheet's file as the text of a Cuesheet item: UTF-8, a byte-order
// mark dropped, UTF-16 with one converted, anything that is not UTF-8
// taken as the system code page (Windows-1252 elsewhere), as the sheet
// reader judges sheets. False with the reason in *error (the path named)
// for a file that is no text or larger than the reader takes.
bool ReadCueSheetItem(const std::string& path, std::string* text, std::string* error);

// Reads the tag of an APE file into *listing. Errors name the path.
JobResult ListApeTag(const char* path, TagListing* listing);

// Applies the options to an APE file's tag in place and fills *listing
// with the tag as it is afterwards. Everything is checked before the tag is
// written: a refused change (a read-only item, a file that cannot be edited
// safely, an export target that may not be written, a missing item to
// export) leaves the file as it was. The audio's bytes are never written.
JobResult EditApeTag(const char* path, const TagEditOptions& options, TagListing* listing);

}  // namespace ape
