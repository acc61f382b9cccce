// Writes the plug-in tests' files into a folder, for the pipeline tests:
// NAME.ape of every version family and NAME.pcm, the PCM it decodes to.
#include <cstdio>
#include <exception>

#include "gst_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    for (const gst_test::FixtureKind& kind : gst_test::VersionFamilies()) {
      const gst_test::Fixture f = gst_test::MakeFixtureIn(argv[1], kind);
      ape::test::WriteFileBytes(std::string(argv[1]) + "/" + kind.name + ".pcm", f.pcm);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
