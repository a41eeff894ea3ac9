// zvimport-check: the offline document check on its own, for systems without
// the product or the DLL. Usage: zvimport-check [check] [--json] FILE
// It cuts, screens and reads every piece as zvimport's check does, through a
// window of the file as zvimport reads it; only the conversion of a code
// page other than UTF-8 is left to the Windows program, so here each byte of
// such a document is taken as one character.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "checksummed_source.h"
#include "exit_codes.h"
#include "outcome.h"
#include "platform/failures.h"
#include "report_json.h"
#include "request_check.h"
#include "segmentation/xml_chunker_input.h"

namespace {

// The file read a window at a time, as the Windows program reads it, so that
// a document of any size is checked in the same memory.
class FileSource : public zb::XmlWindowedChunkerInput {
 public:
  FileSource(std::FILE* file, int64_t size) : XmlWindowedChunkerInput(size), file_(file) {}

 private:
  std::string_view FillWindow(int64_t offset) override {
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) Fail();
    const auto wanted =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kWindowBytes), Size() - offset));
    const size_t read = std::fread(window_.get(), 1, wanted, file_);
    if (read == 0) Fail();
    return std::string_view(window_.get(), read);
  }
  [[noreturn]] static void Fail() {
    throw zb::NarrowFailure{"Internal error: Unable to read input file."};
  }

  static constexpr size_t kWindowBytes = size_t{1} << 20;
  std::FILE* file_;
  std::unique_ptr<char[]> window_{new char[kWindowBytes]};
};

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "check") == 0) first = 2;
  bool json = false;
  if (argc > first && std::strcmp(argv[first], "--json") == 0) {
    json = true;
    ++first;
  }
  if (argc - first != 1 || std::strcmp(argv[first], "--help") == 0) {
    std::cerr << "usage: zvimport-check [check] [--json] FILE\n"
                 "Reads a ZVXML request document as an import would and reports its encoding,\n"
                 "header, request elements and chunks, or where and why an import would stop.\n"
                 "Exit status: 0 sound, 8 damaged, 2 usage error, 3 file unreadable.\n";
    return zvimport::kExitUsage;
  }
  const char* path = argv[first];
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file) {
    std::cerr << "zvimport-check: cannot open '" << path << "': " << std::strerror(errno) << "\n";
    return zvimport::kExitUnreadable;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    std::cerr << "zvimport-check: cannot read '" << path << "': " << std::strerror(errno) << "\n";
    return zvimport::kExitUnreadable;
  }
  FileSource bytes(file.get(), static_cast<int64_t>(std::ftell(file.get())));
  zvimport::ChecksummedSource document(bytes);
  const zvimport::CheckReport report = zvimport::CheckRequestDocument(document);
  if (document.failed()) {
    std::cerr << "zvimport-check: cannot read '" << path << "' to its end\n";
    return zvimport::kExitUnreadable;
  }
  const zvimport::Outcome outcome =
      report.failure ? zvimport::DamagedDocumentOutcome(path) : zvimport::Outcome{};
  if (json) {
    zvimport::JsonObject object = zvimport::CheckJson(report, path);
    zvimport::AddOutcome(object, outcome);
    std::cout << object.Text() << "\n";
  } else {
    std::cout << zvimport::FormatCheckReport(report, path);
    if (report.failure) std::cout << "what to do: " << outcome.nextStep << "\n";
  }
  return outcome.exit;
}
