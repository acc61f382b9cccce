// Token streams of tricky lines, with the warnings the scanner gives and the
// lines it counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cue/reader/cue_scanner.h"

namespace {

// A copy of all that one scan gave, so it can still be compared after the scanner has stopped.
struct ScanResult {
  std::vector<std::string> tokens;
  std::vector<std::string> warnings;  // "LINE: message"
  int32_t lines = 0;
};

// Reads the scanner's current value, so it has to be called after cue_yylex and before the next
// call. The word is looked up before the switch for any code, line ends included. Keywords come
// out under a fixed name whatever their case in the input; the WORD, STRING and UNKNOWN tokens
// show their text.
std::string TokenText(int code) {
  const std::string word = cue::CueScannerWord(cue_yylval.word).text;
  switch (code) {
    case CUE_TOKEN_NEWLINE: return "NEWLINE";
    case CUE_TOKEN_WORD: return "WORD(" + word + ")";
    case CUE_TOKEN_STRING: return "STRING(" + word + ")";
    case CUE_TOKEN_UNKNOWN: return "UNKNOWN(" + word + ")";
    case CUE_TOKEN_REM: return "REM";
    case CUE_TOKEN_CATALOG: return "CATALOG";
    case CUE_TOKEN_CDTEXTFILE: return "CDTEXTFILE";
    case CUE_TOKEN_FILE: return "FILE";
    case CUE_TOKEN_FLAGS: return "FLAGS";
    case CUE_TOKEN_INDEX: return "INDEX";
    case CUE_TOKEN_ISRC: return "ISRC";
    case CUE_TOKEN_PERFORMER: return "PERFORMER";
    case CUE_TOKEN_POSTGAP: return "POSTGAP";
    case CUE_TOKEN_PREGAP: return "PREGAP";
    case CUE_TOKEN_SONGWRITER: return "SONGWRITER";
    case CUE_TOKEN_COMPOSER: return "COMPOSER";
    case CUE_TOKEN_ARRANGER: return "ARRANGER";
    case CUE_TOKEN_MESSAGE: return "MESSAGE";
    case CUE_TOKEN_TITLE: return "TITLE";
    case CUE_TOKEN_TRACK: return "TRACK";
    // A code not listed above becomes text such as "?300", so it shows up as a plain mismatch in
    // the token list.
    default: return "?" + std::to_string(code);
  }
}

// Runs one input through the whole cycle of start, tokens and stop. Warnings and the line number
// are fetched before StopCueScanner, while the scan they belong to is still open.
ScanResult Scan(const std::string& input) {
  ScanResult result;
  // EXPECT instead of ASSERT, because the ASSERT macros return without a value and cannot stand in
  // a function that returns one.
  EXPECT_TRUE(cue::StartCueScanner(input.data(), input.size()));
  // Code 0 is the end of the input. The limit of 1000 tokens keeps a scanner that never reaches
  // its end from hanging the test; the longest list in the table, AllKeywords, has 32.
  for (int code; (code = cue_yylex()) != 0 && result.tokens.size() < 1000;) result.tokens.push_back(TokenText(code));
  for (const cue::CueDiagnostic& w : cue::CueScannerWarnings())
    result.warnings.push_back(std::to_string(w.line) + ": " + w.message);
  // The scanner's line number starts at 1 and has moved past the last line by now: "TRACK 01
  // AUDIO\n" leaves it at 2, which gives 1 line, and an empty input leaves it at 1, which gives 0.
  result.lines = cue::CueScannerLine() - 1;
  cue::StopCueScanner();
  return result;
}

struct TokenCase {
  const char* name;
  // A std::string, so that an input can hold zero bytes. Such cases must pass their length:
  // without the 23, the text of ControlCharactersDropped would end after "TITLE A".
  std::string input;
  std::vector<std::string> tokens;
  std::vector<std::string> warnings;
  int32_t lines;
};

// This string and the next must stay above the table, which is built from them: objects at
// namespace scope in one source file are initialised in the order they are written.
const std::string k100(100, 'x');
// A quoted value far longer than the scanner's first buffer.
const std::string kHuge(40000, 'y');

// Any input that is not empty ends in NEWLINE, with or without a final line end. STRING loses its
// quotes, while a quoted first word is UNKNOWN and keeps them. A dropped control character still
// separates bare words, so A, 0x00, B gives two words, but inside quotes a, 0x00, b gives the
// single string ab.
const TokenCase kTokenCases[] = {
    {"TrackLine", "TRACK 01 AUDIO\n", {"TRACK", "WORD(01)", "WORD(AUDIO)", "NEWLINE"}, {}, 1},
    {"IndexTimeIsOneWord", "INDEX 01 00:32:15", {"INDEX", "WORD(01)", "WORD(00:32:15)", "NEWLINE"}, {}, 1},
    {"QuotedKeptWhole", "TITLE \"" + k100 + "\"", {"TITLE", "STRING(" + k100 + ")", "NEWLINE"}, {}, 1},
    {"BareWordKeptWhole", "TITLE " + k100, {"TITLE", "WORD(" + k100 + ")", "NEWLINE"}, {}, 1},
    {"QuotedLongerThanBuffer", "TITLE \"" + kHuge + "\"\n", {"TITLE", "STRING(" + kHuge + ")", "NEWLINE"}, {}, 1},
    {"RemGenre", "REM GENRE Rock", {"REM", "WORD(GENRE)", "WORD(Rock)", "NEWLINE"}, {}, 1},
    {"RemDate", "REM DATE 1999", {"REM", "WORD(DATE)", "WORD(1999)", "NEWLINE"}, {}, 1},
    // A keyword in any case, as the first word of a line only; a longer word
    // is no keyword.
    {"KeywordsFirstOnTheLineInAnyCase", "Track TRACKS TRACK title TITLE\nTRACKS 1\ntrack 02 audio\n",
     {"TRACK", "WORD(TRACKS)", "WORD(TRACK)", "WORD(title)", "WORD(TITLE)", "NEWLINE", "UNKNOWN(TRACKS)",
      "WORD(1)", "NEWLINE", "TRACK", "WORD(02)", "WORD(audio)", "NEWLINE"},
     {},
     3},
    {"AllKeywords",
     "rem\ncatalog\nCDTEXTFILE\nFile\nflags\nindex\nisrc\nperformer\npostgap\npregap\nsongwriter\ncomposer\n"
     "arranger\nmessage\ntitle\ntrack\n",
     {"REM", "NEWLINE", "CATALOG", "NEWLINE", "CDTEXTFILE", "NEWLINE", "FILE", "NEWLINE", "FLAGS", "NEWLINE",
      "INDEX", "NEWLINE", "ISRC", "NEWLINE", "PERFORMER", "NEWLINE", "POSTGAP", "NEWLINE", "PREGAP", "NEWLINE",
      "SONGWRITER", "NEWLINE", "COMPOSER", "NEWLINE", "ARRANGER", "NEWLINE", "MESSAGE", "NEWLINE", "TITLE",
      "NEWLINE", "TRACK", "NEWLINE"},
     {},
     16},
    {"UnknownCommandAndWords", "8A0B7E0B MODE1 007", {"UNKNOWN(8A0B7E0B)", "WORD(MODE1)", "WORD(007)", "NEWLINE"}, {}, 1},
    {"QuotedCommandIsUnknown", "\"odd\" line", {"UNKNOWN(\"odd\")", "WORD(line)", "NEWLINE"}, {}, 1},
    {"CrLfCountsOneLine", "A\r\nB\r\n", {"UNKNOWN(A)", "NEWLINE", "UNKNOWN(B)", "NEWLINE"}, {}, 2},
    {"LoneCarriageReturnEndsALine", "A\rB\n", {"UNKNOWN(A)", "NEWLINE", "UNKNOWN(B)", "NEWLINE"}, {}, 2},
    {"CarriageReturnsOnly", "FILE A WAVE\rTRACK 1 AUDIO\rINDEX 1 99",
     {"FILE", "WORD(A)", "WORD(WAVE)", "NEWLINE", "TRACK", "WORD(1)", "WORD(AUDIO)", "NEWLINE", "INDEX", "WORD(1)",
      "WORD(99)", "NEWLINE"},
     {},
     3},
    {"BlankLines", "\n\r\n \t\r", {"NEWLINE", "NEWLINE", "NEWLINE"}, {}, 3},
    {"UnquotedFileName", "FILE track01.wav WAVE", {"FILE", "WORD(track01.wav)", "WORD(WAVE)", "NEWLINE"}, {}, 1},
    {"PunctuationBelongsToWords", "FILE C:\\x/y-z_w.ape", {"FILE", "WORD(C:\\x/y-z_w.ape)", "NEWLINE"}, {}, 1},
    {"HighBytesBelongToWords", "TITLE caf\xe9 x", {"TITLE", "WORD(caf\xe9)", "WORD(x)", "NEWLINE"}, {}, 1},
    {"QuotedHoldsColonBlanksTabsHighBytes", "TITLE \"a: b\t\xe9\"", {"TITLE", "STRING(a: b\t\xe9)", "NEWLINE"}, {}, 1},
    {"TextRightAfterAQuote", "TITLE \"a\"b", {"TITLE", "STRING(a)", "WORD(b)", "NEWLINE"}, {}, 1},
    {"EmptyQuoted", "TITLE \"\"", {"TITLE", "STRING()", "NEWLINE"}, {}, 1},
    // An unclosed quote runs to the line end, also at a carriage return.
    {"UnclosedQuoteRunsToTheLineEnd", "TITLE \"open end  \nTITLE \"a\rX",
     {"TITLE", "STRING(open end)", "NEWLINE", "TITLE", "STRING(a)", "NEWLINE", "UNKNOWN(X)", "NEWLINE"},
     {"1: the quote is not closed before the line end", "2: the quote is not closed before the line end"},
     3},
    {"BlanksAndTabsSkipped", " \t TITLE\t\"a\" \n", {"TITLE", "STRING(a)", "NEWLINE"}, {}, 1},
    {"NoFinalLineEnd", "TITLE x", {"TITLE", "WORD(x)", "NEWLINE"}, {}, 1},
    // Control characters are dropped, one warning per line naming each.
    {"ControlCharactersDropped", std::string("TITLE A\0B\x01\x01 C\nINDEX\x10 1\x1a", 23),
     {"TITLE", "WORD(A)", "WORD(B)", "WORD(C)", "NEWLINE", "INDEX", "WORD(1)", "NEWLINE"},
     {"1: unusable characters 0x00, 0x01 dropped", "2: unusable characters 0x10, 0x1A dropped"},
     2},
    {"ZeroByteInQuotesDropped", std::string("TITLE \"a\0b\"", 11), {"TITLE", "STRING(ab)", "NEWLINE"},
     {"1: unusable character 0x00 dropped"}, 1},
    {"EmptyInput", "", {}, {}, 0},
};

class TokenStream : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenStream, GivesTokensWarningsAndLineCount) {
  const TokenCase& c = GetParam();
  // Lists are compared whole, so an extra token or warning fails the case just as a lacking one
  // does.
  ScanResult result = Scan(c.input);
  EXPECT_EQ(result.tokens, c.tokens);
  EXPECT_EQ(result.warnings, c.warnings);
  EXPECT_EQ(result.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Scanner, TokenStream, ::testing::ValuesIn(kTokenCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The end of one input leaves nothing behind for the next, even when a token
// was cut off by the end.
TEST(Scanner, NextInputStartsFromItsBeginning) {
  // This input ends inside an open quote, the state most likely to leak. If it did, TRACK would be
  // read as part of a string; the checks on the second scan also catch a warning or a line count
  // carried over.
  ScanResult first = Scan("TITLE \"never closed");
  EXPECT_EQ(first.tokens, (std::vector<std::string>{"TITLE", "STRING(never closed)", "NEWLINE"}));
  ScanResult second = Scan("TRACK 02 AUDIO\n");
  EXPECT_EQ(second.tokens, (std::vector<std::string>{"TRACK", "WORD(02)", "WORD(AUDIO)", "NEWLINE"}));
  EXPECT_TRUE(second.warnings.empty());
  EXPECT_EQ(second.lines, 1);
}

// Every argument of a line follows its command in the word table, so that
// a line's action finds them by the command's index and their count.
TEST(Scanner, ArgumentsFollowTheirCommandInTheWordTable) {
  const std::string input = "FILE \"a b.ape\" WAVE\nTRACK 01 AUDIO\n";
  // Drives the scanner directly instead of through Scan, because the indexes in cue_yylval are
  // needed and Scan keeps the text alone.
  ASSERT_TRUE(cue::StartCueScanner(input.data(), input.size()));
  std::vector<std::pair<int32_t, std::string>> words;
  // Line ends are left out and take no place in the table either: TRACK gets index 3, right after
  // WAVE at 2. Indexes run on across lines, and a command takes a slot like its arguments, so
  // those of TRACK are found at 4 and 5.
  for (int code; (code = cue_yylex()) != 0;)
    if (code != CUE_TOKEN_NEWLINE) words.push_back({cue_yylval.word, cue::CueScannerWord(cue_yylval.word).text});
  // The words were copied into the vector as strings, so stopping the scanner before the
  // comparison does no harm.
  cue::StopCueScanner();
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {0, "FILE"}, {1, "a b.ape"}, {2, "WAVE"}, {3, "TRACK"}, {4, "01"}, {5, "AUDIO"}};
  EXPECT_EQ(words, expected);
}

}  // namespace
