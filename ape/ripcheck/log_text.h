#pragma once
// The text of a log file as UTF-8 lines: UTF-16 with a byte-order mark in
// either order (as Exact Audio Copy writes it), UTF-16 without one when every
// other byte of the start is zero, UTF-8 with or without a mark; line ends
// CR LF, LF or CR.
#include <string>
#include <vector>

namespace ape {

std::vector<std::string> LogLines(const std::string& bytes);

}  // namespace ape
