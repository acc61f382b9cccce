// Token streams of tricky lines, with what the scanner echoes and counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cue/cue_scanner.h"

namespace {

struct ScanResult {
  std::vector<std::string> tokens;
  std::string echo;
  int32_t lines = 0;
};

std::string TokenText(int code) {
  switch (code) {
    case CUE_TOKEN_NUMBER: return "NUMBER(" + std::to_string(cue_yylval.number) + ")";
    case CUE_TOKEN_NEWLINE: return "NEWLINE";
    case CUE_TOKEN_STRING: return "STRING(" + std::string(cue_yylval.text) + ")";
    case CUE_TOKEN_PERFORMER: return "PERFORMER";
    case CUE_TOKEN_FILE: return "FILE";
    case CUE_TOKEN_INDEX: return "INDEX";
    case CUE_TOKEN_TRACK: return "TRACK";
    case CUE_TOKEN_AUDIO: return "AUDIO";
    case CUE_TOKEN_COLON: return "COLON";
    case CUE_TOKEN_TITLE: return "TITLE";
    case CUE_TOKEN_ISRC: return "ISRC";
    case CUE_TOKEN_CATALOG: return "CATALOG";
    default: return "?" + std::to_string(code);
  }
}

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  int c;
  while ((c = std::fgetc(file)) != EOF) text += static_cast<char>(c);
  return text;
}

ScanResult Scan(const std::string& input) {
  std::FILE* in = std::tmpfile();
  std::FILE* echo = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  ScanResult result;
  cue::SetCueScannerEcho(echo);
  EXPECT_TRUE(cue::StartCueScanner(in));
  for (int code; (code = cue_yylex()) != 0 && result.tokens.size() < 1000;)
    result.tokens.push_back(TokenText(code));
  cue::SetCueScannerEcho(nullptr);
  result.echo = ReadAll(echo);
  result.lines = cue::CueScannerLine();
  std::fclose(in);
  std::fclose(echo);
  return result;
}

struct TokenCase {
  const char* name;
  std::string input;
  std::vector<std::string> tokens;
  std::string echo;
  int32_t lines;
};

const std::string k100(100, 'x');
const std::string k64(64, 'x');
// A quoted value far longer than the scanner's first buffer.
const std::string kHuge(40000, 'y');

const TokenCase kTokenCases[] = {
    {"TrackLine", "TRACK 01 AUDIO\n", {"TRACK", "NUMBER(1)", "AUDIO", "NEWLINE"}, "", 1},
    {"IndexTime", "INDEX 01 00:32:15",
     {"INDEX", "NUMBER(1)", "NUMBER(0)", "COLON", "NUMBER(32)", "COLON", "NUMBER(15)"}, "", 0},
    {"QuotedCutTo64", "\"" + k100 + "\"", {"STRING(" + k64 + ")"}, "", 0},
    {"BareWordCutTo64", k100, {"STRING(" + k64 + ")"}, "", 0},
    {"QuotedLongerThanBuffer", "TITLE \"" + kHuge + "\"\n",
     {"TITLE", "STRING(" + std::string(64, 'y') + ")", "NEWLINE"}, "", 1},
    {"RemGenre", "REM GENRE Rock", {"STRING(REM)", "STRING(GENRE)", "STRING(Rock)"}, "", 0},
    {"RemDate", "REM DATE 1999", {"STRING(REM)", "STRING(DATE)", "NUMBER(1999)"}, "", 0},
    {"KeywordsUpperCaseWholeWords", "Track TRACKS TRACK title TITLE",
     {"STRING(Track)", "STRING(TRACKS)", "TRACK", "STRING(title)", "TITLE"}, "", 0},
    {"AllKeywords", "PERFORMER FILE INDEX TRACK AUDIO TITLE ISRC CATALOG",
     {"PERFORMER", "FILE", "INDEX", "TRACK", "AUDIO", "TITLE", "ISRC", "CATALOG"}, "", 0},
    {"MixedDigitsAndLetters", "8A0B7E0B MODE1 007",
     {"STRING(8A0B7E0B)", "STRING(MODE1)", "NUMBER(7)"}, "", 0},
    {"HugeNumberSaturates", "99999999999", {"NUMBER(2147483647)"}, "", 0},
    {"CrLfCountsOneLine", "A\r\nB\r\n", {"STRING(A)", "NEWLINE", "STRING(B)", "NEWLINE"}, "", 2},
    {"LoneCarriageReturnEchoed", "A\rB\n", {"STRING(A)", "STRING(B)", "NEWLINE"}, "\r", 1},
    {"UnquotedFileName", "track01.wav", {"STRING(track01)", "STRING(wav)"}, ".", 0},
    {"PunctuationEchoed", "C:\\x/y-z_w", {"STRING(C)", "COLON", "STRING(x)", "STRING(y)",
                                          "STRING(z)", "STRING(w)"}, "\\/-_", 0},
    {"HighBytesOutsideQuotesEchoed", "caf\xe9 x", {"STRING(caf)", "STRING(x)"}, "\xe9", 0},
    {"QuotedHoldsColonBlanksCrHighBytes", "\"a: b\r\xe9\"", {"STRING(a: b\r\xe9)"}, "", 0},
    {"EmptyQuoted", "\"\"", {"STRING()"}, "", 0},
    {"UnclosedQuoteEchoedThenWords", "\"open end\n",
     {"STRING(open)", "STRING(end)", "NEWLINE"}, "\"", 1},
    {"BlanksAndTabsSkipped", " \t TITLE\t\"a\" \n", {"TITLE", "STRING(a)", "NEWLINE"}, "", 1},
    {"NoFinalLineEnd", "TITLE x", {"TITLE", "STRING(x)"}, "", 0},
    {"NulByteEchoed", std::string("A\0B", 3), {"STRING(A)", "STRING(B)"}, std::string(1, '\0'), 0},
    {"EmptyInput", "", {}, "", 0},
};

class TokenStream : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenStream, GivesTokensEchoAndLineCount) {
  const TokenCase& c = GetParam();
  ScanResult result = Scan(c.input);
  EXPECT_EQ(result.tokens, c.tokens);
  EXPECT_EQ(result.echo, c.echo);
  EXPECT_EQ(result.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Scanner, TokenStream, ::testing::ValuesIn(kTokenCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The end of one input leaves nothing behind for the next, even when a token
// was cut off by the end.
TEST(Scanner, NextInputStartsFromItsBeginning) {
  ScanResult first = Scan("TITLE \"never closed");
  EXPECT_EQ(first.tokens, (std::vector<std::string>{"TITLE", "STRING(never)", "STRING(closed)"}));
  ScanResult second = Scan("TRACK 02 AUDIO\n");
  EXPECT_EQ(second.tokens, (std::vector<std::string>{"TRACK", "NUMBER(2)", "AUDIO", "NEWLINE"}));
  EXPECT_EQ(second.lines, 1);
}

}  // namespace
