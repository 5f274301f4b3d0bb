// Every PNG of the conformance suite through the conversion service: the
// valid ones in all seven formats against libpng, the corrupt ones refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_check.h"
#include "service_support.h"
#include "support/png_oracle.h"
#include "support/pngsuite_dir.h"

namespace {

// Splits the suite's list by verdict: files marked valid go to the shared check against libpng,
// and the others must be refused under each format name, raw and compressed. Each test reads the
// list afresh and skips if it yields no entry. A listed file that cannot be read ends its test at
// once.
const std::string kSuiteDir = test_support::pngsuite_dir();

struct SuiteFile {
  std::string name;
  bool valid;
};

// The suite's own list: name, then "decode" or "reject".
std::vector<SuiteFile> suite_files() {
  std::vector<SuiteFile> files;
  // The file name is appended directly, so kSuiteDir must end with a separator. If the open fails,
  // the reads below fail too and the result stays empty.
  std::ifstream list(kSuiteDir + "EXPECTED.tsv");
  std::string line;
  std::getline(list, line);  // column names
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    SuiteFile f;
    std::string expect;
    if (std::getline(fields, f.name, '\t') && std::getline(fields, expect, '\t')) {
      // Any word other than "decode" puts the file among those that must be refused.
      f.valid = expect == "decode";
      files.push_back(f);
    }
  }
  return files;
}

TEST(PngSuiteConversion, ValidFilesConvertInEveryFormat) {
  const std::vector<SuiteFile> files = suite_files();
  if (files.empty()) GTEST_SKIP() << "PNG suite not found at " << kSuiteDir;
  for (const SuiteFile& f : files) {
    if (!f.valid) continue;
    SCOPED_TRACE(f.name);
    std::vector<unsigned char> png;
    ASSERT_TRUE(png_oracle::read_file(kSuiteDir + f.name, png));
    service_test::check_png_conversions(png);
  }
}

TEST(PngSuiteConversion, CorruptFilesAreRefused) {
  const std::vector<SuiteFile> files = suite_files();
  if (files.empty()) GTEST_SKIP() << "PNG suite not found at " << kSuiteDir;
  for (const SuiteFile& f : files) {
    if (f.valid) continue;
    SCOPED_TRACE(f.name);
    std::vector<unsigned char> png;
    ASSERT_TRUE(png_oracle::read_file(kSuiteDir + f.name, png));
    for (const char* name : service_test::kFormatNames) {
      for (int32_t compressed : {0, 1}) {
        // Force 1 stops the alpha switch, so RGB888 is tried as RGB888 and not as RGB888A.
        const service_test::Result r = service_test::convert(png, name, 1, compressed);
        EXPECT_EQ(r.length, 0u) << name;
        EXPECT_TRUE(r.out_null) << name;
      }
    }
  }
}

}  // namespace
