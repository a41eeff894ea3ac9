// Documents through the exports as a host hands them over: damage anywhere
// in a document is refused before any of it reaches the product, and every
// character of a request file arrives as the encoding it declares writes it.

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com_apartment.h"
#include "platform/scoped_resource.h"
#include "segmentation/request_file_opener.h"
#include "segmentation/xml_chunker.h"
#include "support/bridge_dll.h"
#include "support/import_endings.h"
#include "support/product_test.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace {

using zb_test::AddRequestsDocument;
using zb_test::CustomerAdd;
using zb_test::NumberedCustomers;
using zb_test::RecordsOf;
using zb_test::TempFile;
using zb_test::Utf8;

wchar_t kLabel[] = L"Importing";

int ExportFile(const zb_test::BridgeDll& dll, const std::wstring& path) {
  std::wstring copy = path;
  wchar_t* responses = nullptr;
  const zb::RequiredVersion& v = zb_test::kImportVersion;
  const int result = dll.exportFileToDesktop(v.first, v.second, v.third, nullptr, nullptr, &copy[0],
                                             kLabel, nullptr, &responses);
  SysFreeString(responses);
  return result;
}

int ExportText(const zb_test::BridgeDll& dll, const std::wstring& text) {
  std::wstring copy = text;
  wchar_t* responses = nullptr;
  const zb::RequiredVersion& v = zb_test::kImportVersion;
  const int result = dll.exportXmlToDesktop(v.first, v.second, v.third, nullptr, nullptr, &copy[0],
                                            kLabel, &responses);
  SysFreeString(responses);
  return result;
}

// |text| in code page |codePage|; every character must have its bytes there.
std::string Encoded(const std::wstring& text, UINT codePage) {
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                      nullptr, codePage == CP_UTF8 ? nullptr : &lossy);
  EXPECT_FALSE(lossy) << "code page " << codePage << " lacks a character of the test";
  return bytes;
}

std::string Utf16Bytes(const std::wstring& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const wchar_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// The document's line after its |n|th request element starts at the
// returned offset (0: the block's first line).
size_t AfterElement(const std::wstring& document, int n) {
  size_t at = document.find(L"onError = \"stopOnError\">\r\n");
  at = document.find(L"\r\n", at) + 2;
  for (int i = 0; i < n; ++i) at = document.find(L"</CustomerAddRq>\r\n", at) + 18;
  return at;
}

std::wstring Inserted(const std::wstring& document, int afterElement, const std::wstring& what) {
  std::wstring damaged = document;
  damaged.insert(AfterElement(document, afterElement), what);
  return damaged;
}

// Whether the library's own chunker fails somewhere in |document|, read
// to the end as an import reads it.
bool ChunkerRefuses(const std::string& document) {
  zb::XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()));
  zb::XmlChunker chunker(source);
  try {
    chunker.ReadHeader();
    while (chunker.GetNextChunk()) {
    }
  } catch (const zb::NarrowFailure&) {
    return true;
  }
  return false;
}

class WholeDocumentImportTest : public zb_test::ProductTest {
 protected:
  void SetUp() override {
    ProductTest::SetUp();
    ASSERT_TRUE(dll_.loaded());
  }

  // The product saw the export's readiness check and nothing else: no
  // session, no query, no chunk of the document.
  void ExpectNothingSubmitted() {
    EXPECT_EQ(Operations(), zb_test::kReadinessOperations);
    EXPECT_TRUE(sim().company().records().empty());
  }

  zb_test::BridgeDll dll_;
};

struct DamageRow {
  const char* name;
  std::wstring document;
  bool textToo;  // a host's text can hold it as well (no NUL)
  // Damage that only the chunker's rules make damage (a stray closing tag):
  // refused wherever the chunker refuses it.
  bool asTheChunkerJudges;
};

std::vector<DamageRow> DamageRows() {
  const std::wstring many = AddRequestsDocument(NumberedCustomers(250));
  const std::wstring more = AddRequestsDocument(NumberedCustomers(400));
  return {
      {"NUL after element 240 of 250", Inserted(many, 240, std::wstring(1, L'\0')), false, false},
      {"data ending inside element 301", more.substr(0, AfterElement(more, 300) + 40), true, false},
      {"self-closing element after element 240", Inserted(many, 240, L"  <CustomerAddRq/>\r\n"),
       true, false},
      {"stray closing tag after element 1", Inserted(many, 1, L"</Stray>"), true, true},
      {"stray closing tag after element 150", Inserted(many, 150, L"</Stray>"), true, true},
  };
}

TEST_F(WholeDocumentImportTest, DamageAfterTheFirstChunksSubmitsNothing) {
  for (const DamageRow& row : DamageRows()) {
    SCOPED_TRACE(row.name);
    const std::string bytes = Utf8(row.document);
    const bool damaged = !row.asTheChunkerJudges || ChunkerRefuses(bytes);
    for (const bool fromFile : {true, false}) {
      if (!fromFile && !row.textToo) continue;
      SCOPED_TRACE(fromFile ? "file" : "text");
      Start();
      int result = 0;
      if (fromFile) {
        TempFile file(bytes);
        result = ExportFile(dll_, file.path());
      } else {
        result = ExportText(dll_, row.document);
      }
      if (damaged) {
        EXPECT_EQ(result, 1009);
        ExpectNothingSubmitted();
      } else {
        EXPECT_EQ(result, 1000);
      }
    }
  }
}

// Each declared encoding read on a machine whose ANSI code page is 1252: the
// product receives the very characters.
TEST_F(WholeDocumentImportTest, EveryCharacterArrivesAsItsDeclarationWritesIt) {
  if (GetACP() != 1252) GTEST_SKIP() << "written for an ANSI code page of 1252";
  const struct {
    const char* label;
    UINT codePage;  // the bytes written
    std::wstring name;
  } kRows[] = {
      {"windows-1251", 1251, L"\u041F\u0435\u0442\u0440\u043E\u0432"},  // Петров
      {"ISO-8859-2", 28592, L"\u0141\u00F3d\u017A \u017Elu\u0165ou\u010Dk\u00FD"},
      {"Shift_JIS", 932, L"\u6771\u4EAC\u5546\u4E8B \uFF76\uFF80\uFF76\uFF85"},
      {"KOI8-R", 20866, L"\u041F\u0435\u0442\u0440\u043E\u0432\u0430"},
      // Read as windows-1252, as browsers do: 0x80 is the euro sign.
      {"ISO-8859-1", 1252, L"\u20AC 5 M\u00FCller"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.label);
    Start();
    const std::vector<std::wstring> adds = {CustomerAdd(1, row.name), CustomerAdd(2),
                                            CustomerAdd(3, row.name + L" 3")};
    const std::wstring document = AddRequestsDocument(
        adds, L"<?xml version=\"1.0\" encoding=\"" +
                  std::wstring(row.label, row.label + strlen(row.label)) + L"\"?>");
    TempFile file(Encoded(document, row.codePage));
    EXPECT_EQ(ExportFile(dll_, file.path()), 1000);
    EXPECT_EQ(sim().company().records(), RecordsOf(adds));
  }
}

// The host's text is wide already: whatever its declaration names, it
// arrives as it is.
TEST_F(WholeDocumentImportTest, TheTextImportIgnoresTheDeclaredEncoding) {
  Start();
  const std::vector<std::wstring> adds = {
      CustomerAdd(1, L"\u041F\u0435\u0442\u0440\u043E\u0432 \u00E9")};
  EXPECT_EQ(ExportText(dll_, AddRequestsDocument(
                                 adds, L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>")),
            1000);
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));
}

// A legacy exporter's file: the UTF-8 declaration, but windows-1252 bytes in
// one request of 200. It imports whole, in the ANSI code page.
TEST_F(WholeDocumentImportTest, ADeclaredUtf8FileThatIsNotImportsWholeInTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "written for an ANSI code page of 1252";
  Start();
  std::vector<std::wstring> adds = NumberedCustomers(200);
  adds[150] = CustomerAdd(151, L"Ren\u00E9");
  const std::wstring document =
      AddRequestsDocument(adds, L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  TempFile file(Encoded(document, 1252));
  EXPECT_EQ(ExportFile(dll_, file.path()), 1000);
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));
}

// UTF-16 files with a byte order mark: the product receives the same chunks
// as from the same document saved as UTF-8.
TEST_F(WholeDocumentImportTest, AUtf16FileImportsAsItsUtf8Twin) {
  std::vector<std::wstring> adds = NumberedCustomers(250);
  adds[7] = CustomerAdd(8, L"\u041F\u0435\u0442\u0440\u043E\u0432 \u6771\u4EAC \U0001F680");
  const std::wstring document =
      AddRequestsDocument(adds, L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>");

  Start();
  TempFile twin("\xEF\xBB\xBF" + Utf8(document));
  ASSERT_EQ(ExportFile(dll_, twin.path()), 1000);
  const std::vector<std::wstring> expected = Submissions();
  ASSERT_EQ(expected.size(), 1u + 3u);
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));

  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    Start();
    TempFile file(Utf16Bytes(document, bigEndian));
    EXPECT_EQ(ExportFile(dll_, file.path()), 1000);
    EXPECT_EQ(Submissions(), expected);
  }
}

// The second pass cuts the chunks where the first pass found them: the
// product receives, request for request, what the chunker reading the
// document once would hand out, from a file in each of its encodings and
// from the host's text: around the chunk edges, and with chunks that cross
// the file's read windows of 1 MiB.
TEST_F(WholeDocumentImportTest, TheProductReceivesTheChunksOfOneReading) {
  // Blanks after each add make its request some 12 KB long.
  std::vector<std::wstring> long101 = NumberedCustomers(101);
  for (std::wstring& add : long101) add += std::wstring(12000, L' ');
  // Characters of every UTF-8 length in every element, which the ANSI code
  // page lacks, some of them last in the request, next to a chunk's edge.
  std::vector<std::wstring> foreign;
  std::vector<std::wstring> foreignRecords;
  for (int i = 1; i <= 250; ++i) {
    foreignRecords.push_back(
        CustomerAdd(i, L"\U0001F600 Kunde " + std::to_wstring(i) + L" \u00E9\u20AC\U0001F600"));
    foreign.push_back(foreignRecords.back() + std::wstring(static_cast<size_t>(i % 8), L'x') +
                      L"\u00E9\u20AC\U0001F600");
  }
  struct Row {
    const char* name;
    std::vector<std::wstring> adds;
    std::vector<std::wstring> records;  // the adds of the records they make
    bool inAnsi;                        // the ANSI code page has every character
  };
  const Row rows[] = {
      {"1 element", NumberedCustomers(1), NumberedCustomers(1), true},
      {"100 elements", NumberedCustomers(100), NumberedCustomers(100), true},
      {"101 elements", NumberedCustomers(101), NumberedCustomers(101), true},
      {"250 elements", NumberedCustomers(250), NumberedCustomers(250), true},
      {"101 elements of 12 KB", long101, NumberedCustomers(101), true},
      {"250 elements with characters of every UTF-8 length", foreign, foreignRecords, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring document = AddRequestsDocument(row.adds);
    const std::string utf8 = Utf8(document);
    std::vector<std::wstring> chunks;
    {
      zb::XmlBufferChunkerInput source(utf8.data(), static_cast<int32_t>(utf8.size()));
      zb::XmlChunker chunker(source);
      chunker.ReadHeader();
      while (const std::optional<zb::RequestChunk> chunk = chunker.GetNextChunk()) {
        std::wstring wide(chunk->size(), L'\0');
        wide.resize(static_cast<size_t>(
            MultiByteToWideChar(CP_UTF8, 0, chunk->data(), static_cast<int>(chunk->size()),
                                &wide[0], static_cast<int>(wide.size()))));
        chunks.push_back(wide);
      }
    }
    ASSERT_EQ(chunks.size(), (row.adds.size() + 99) / 100);
    const auto submittedChunks = [&] {
      std::vector<std::wstring> submitted = Submissions();
      // The account query of the empty-company check comes first.
      if (!submitted.empty()) submitted.erase(submitted.begin());
      return submitted;
    };
    struct Road {
      const char* name;
      std::optional<std::string> fileBytes;  // none: the host's text
    };
    const Road roads[] = {{"ANSI file", row.inAnsi ? Encoded(document, CP_ACP) : std::string()},
                          {"UTF-8 file", "\xEF\xBB\xBF" + utf8},
                          {"UTF-16 file", Utf16Bytes(document, false)},
                          {"text", std::nullopt}};
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      if (!row.inAnsi && road.name == std::string("ANSI file")) continue;
      Start();
      if (road.fileBytes) {
        TempFile file(*road.fileBytes);
        ASSERT_EQ(ExportFile(dll_, file.path()), 1000);
      } else {
        ASSERT_EQ(ExportText(dll_, document), 1000);
      }
      EXPECT_EQ(submittedChunks(), chunks);
      EXPECT_EQ(sim().company().records(), RecordsOf(row.records));
    }
  }
}

TEST_F(WholeDocumentImportTest, RefusesWhatCannotBeReadBeforeSubmittingAnything) {
  const std::wstring document = AddRequestsDocument(NumberedCustomers(5));
  const struct {
    const char* name;
    std::string bytes;
  } kRows[] = {
      {"ISO-2022-JP declared",
       Utf8(AddRequestsDocument(NumberedCustomers(5),
                                L"<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>"))},
      {"UTF-32 byte order mark", std::string("\xFF\xFE\0\0", 4) + Utf8(document)},
      // Without a mark, UTF-16 reads as bytes, and its NULs are damage.
      {"UTF-16 without a byte order mark", Utf16Bytes(document, false).substr(2)},
      {"UTF-16 with an unpaired surrogate",
       Utf16Bytes(AddRequestsDocument({CustomerAdd(1, L"x\xD83Dy")}), false)},
      {"UTF-8 byte order mark and a windows-1252 byte",
       "\xEF\xBB\xBF" + Encoded(document, 1252) + "<!-- \xE9 -->"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    Start();
    std::string bytes = row.bytes;
    if (std::string(row.name).find("windows-1252") != std::string::npos) {
      // The byte inside the first element, where the product would get it.
      bytes = "\xEF\xBB\xBF" + Utf8(AddRequestsDocument({CustomerAdd(1, L"Ren#")}));
      bytes[bytes.find('#')] = '\xE9';
    }
    TempFile file(bytes);
    EXPECT_EQ(ExportFile(dll_, file.path()), 1009);
    ExpectNothingSubmitted();
  }
}

// The impersonation level that a pipe's server is given for the client
// connected to |pipe|; none when the system does not tell.
std::optional<SECURITY_IMPERSONATION_LEVEL> ClientLevel(HANDLE pipe) {
  std::optional<SECURITY_IMPERSONATION_LEVEL> result;
  if (!ImpersonateNamedPipeClient(pipe)) return result;
  HANDLE raw = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &raw)) {
    const zb::ScopedKernelHandle token(raw);
    SECURITY_IMPERSONATION_LEVEL level{};
    DWORD size = 0;
    if (GetTokenInformation(token.get(), TokenImpersonationLevel, &level, sizeof level, &size)) {
      result = level;
    }
  }
  RevertToSelf();
  return result;
}

// Whether the system gives a pipe's server no more than a client asked for
// with its quality of service flags; Wine, for one, gives full
// impersonation whatever the client asked.
bool SystemKeepsTheClientsLevel(const std::wstring& name) {
  zb::ScopedFileHandle pipe(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
  if (!pipe.valid()) return false;
  zb::ScopedFileHandle client(CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                          nullptr));
  if (!client.valid()) return false;
  if (!ConnectNamedPipe(pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
    return false;
  }
  const std::optional<SECURITY_IMPERSONATION_LEVEL> level = ClientLevel(pipe.get());
  return level && *level <= SecurityIdentification;
}

// A named pipe at the request path: the library connects, sees no file on a
// disk, and reads nothing; its server may learn who connected but not act
// as them (where the system tells the level). zvimport opens the request
// file with the same opener.
TEST_F(WholeDocumentImportTest, ARequestPathThatNamesAPipeIsRefused) {
  Start();
  const std::wstring name = L"\\\\.\\pipe\\zb-request-" + std::to_wstring(GetCurrentProcessId());
  const std::string document = Utf8(AddRequestsDocument(NumberedCustomers(3)));
  constexpr int kClients = 2;  // the export, then the opener on its own
  std::vector<zb::ScopedFileHandle> instances;
  for (int i = 0; i < kClients; ++i) {
    instances.emplace_back(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                            PIPE_TYPE_BYTE | PIPE_WAIT, kClients, 65536, 65536, 0,
                                            nullptr));
    ASSERT_TRUE(instances.back().valid());
  }
  int connected = 0;
  std::vector<SECURITY_IMPERSONATION_LEVEL> levels;
  std::thread server([&] {
    for (zb::ScopedFileHandle& pipe : instances) {
      // A client that came, or came and went, before the server waited for
      // it connected too.
      if (!ConnectNamedPipe(pipe.get(), nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NO_DATA) {
          ++connected;
          continue;
        }
        if (error != ERROR_PIPE_CONNECTED) continue;
      }
      ++connected;
      DWORD written = 0;
      WriteFile(pipe.get(), document.data(), static_cast<DWORD>(document.size()), &written,
                nullptr);
      if (const std::optional<SECURITY_IMPERSONATION_LEVEL> level = ClientLevel(pipe.get())) {
        levels.push_back(*level);
      }
    }
  });
  EXPECT_EQ(ExportFile(dll_, name), 1009);
  const zb::OpenedRequestFile opened = zb::OpenRequestFile(name.c_str(), FILE_SHARE_READ);
  EXPECT_EQ(opened.outcome, zb::RequestFileOpening::NotAFile);
  EXPECT_FALSE(opened.file.valid());
  server.join();
  // Both reached the pipe: the refusal is the opener's, not a wrong name.
  EXPECT_EQ(connected, kClients);
  if (SystemKeepsTheClientsLevel(name + L"-probe")) {
    EXPECT_EQ(levels.size(), static_cast<size_t>(kClients));
    for (const SECURITY_IMPERSONATION_LEVEL level : levels) {
      EXPECT_LE(level, SecurityIdentification);
    }
  }
  ExpectNothingSubmitted();
}

}  // namespace
