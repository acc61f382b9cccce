/*
 * Binds a position option to ape::ParsePosition through a CLI11 callback.
 */
#include "tools/position_option.h"

namespace apetool {

CLI::Option* AddPositionOption(CLI::App& parser, const std::string& name, std::optional<ape::Position>& out,
                               const ape::PositionSyntax& syntax, const std::string& description) {
  return parser
      .add_option_function<std::string>(
          name,
          [&out, syntax, name](const std::string& text) {
            // Runs during parsing and writes through a reference, so `out` must still exist then.
            // A refused value throws before `out` is changed.
            ape::Position position;
            const std::string why = ape::ParsePosition(text, syntax, &position);
            if (!why.empty()) throw CLI::ValidationError(name, name + ": " + why);
            out = position;
          },
          description)
      ->type_name("POS")
      ->allow_extra_args(false);
}

}  // namespace apetool
