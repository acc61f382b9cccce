#pragma once
// Options that take a position in the audio (--skip, --until, --seek), read
// by the codec library's position parser.
#include <CLI/CLI.hpp>

#include <optional>

#include "ape/codec/position.h"

namespace apetool {

// Adds `name` taking a POS; a value the parser refuses is a usage error
// naming the option and why.
CLI::Option* AddPositionOption(CLI::App& parser, const std::string& name, std::optional<ape::Position>& out,
                               const ape::PositionSyntax& syntax, const std::string& description);

}  // namespace apetool
