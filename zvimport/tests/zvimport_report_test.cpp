// What zvimport tells from the library's import report: the requests the
// product refused, the counts, and one set of --json keys for every outcome.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "simulator.h"
#include "support/file_bytes.h"
#include "zvimport_run.h"

namespace {

using zb_test::ReadBytes;
using zvimport_test::Customers;
using zvimport_test::End;
using zvimport_test::Example;
using zvimport_test::Header;
using zvimport_test::ProcessRun;
using zvimport_test::RunZvimport;
using zvimport_test::TempDocument;
using zvimport_test::TempPath;

// Documents with one request that the product refuses are built here and imported, and the tests
// compare what zvimport reports with what the company then holds. With continueOnError the rest
// goes in and the exit status is 10; with stopOnError the import ends at the refusal with status
// 9. The refused request is well-formed XML, so it passes the check and fails only in the product,
// whose sentence is this constant. The last test reads the member names out of the JSON and
// requires the same list for each outcome in its table.
const std::string kNoAdd = "The request holds no CustomerAdd element.";

// |count| customer adds, of which request |refused| holds no add.
std::string DocumentRefusing(int count, int refused, bool continues) {
  std::string header = Header();
  if (continues) {
    const std::string stop = "onError = \"stopOnError\"";
    // Depends on Header() spelling the attribute exactly this way, blanks included. If it changes,
    // find returns npos and replace throws std::out_of_range.
    header.replace(header.find(stop), stop.size(), "onError = \"continueOnError\"");
  }
  // The odd request takes the place of a customer and does not add one, so ids stay equal to
  // positions: for 250 and 51 that is 50 customers, the refused one, and 199 more.
  return header + Customers(1, refused - 1) + "\n<CustomerAddRq requestID = \"" +
         std::to_string(refused) + "\"><Oops/></CustomerAddRq>" + Customers(refused + 1, count) +
         End();
}

// The names of the top-level members of one JSON object, in order.
std::vector<std::string> TopLevelKeys(const std::string& json) {
  // A small scanner that only tracks strings and nesting. For {"a":{"b":1},"c":"d"} it returns a
  // and c: b lies at depth 2, and d is not followed by a colon.
  std::vector<std::string> keys;
  int depth = 0;
  bool inString = false;
  std::string text;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        // Takes the character after a backslash as it is, so an escaped quote does not end the
        // string. Brackets inside strings are passed over in the same way and leave the depth
        // alone.
        text += json[++i];
      } else if (c == '"') {
        inString = false;
        // A string is a name only if a colon follows at once, so this relies on JSON written
        // without blanks before the colon.
        if (depth == 1 && i + 1 < json.size() && json[i + 1] == ':') keys.push_back(text);
      } else {
        text += c;
      }
    } else if (c == '"') {
      inString = true;
      text.clear();
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return keys;
}

TEST(ZvimportReportTest, ContinueOnErrorEndsInTenAndListsTheRefusedRequest) {
  const TempDocument document(L"refused-51.xml", DocumentRefusing(250, 51, true));
  const std::wstring company = TempPath(L"refused-51.zvw");
  const std::wstring refusals = TempPath(L"refused-51.jsonl");
  // zvimport would load a company file left from an earlier run, and the record count would no
  // longer be 249.
  DeleteFileW(company.c_str());
  const ProcessRun run = RunZvimport(
      {L"import", L"--json", L"--company", company, L"--refusals", refusals, document.path()});
  EXPECT_EQ(run.exitCode, 10u) << run.output();
  // Ends where the status code's value begins, so the test does not depend on it. The same text
  // must open both the entry in the JSON list and the line in the refusals file.
  const std::string refused =
      "{\"index\":51,\"name\":\"CustomerAddRs\",\"request_id\":\"51\","
      "\"status_code\":\"";
  // 250 elements make chunks of 100, 100 and 50. All three are submitted and one request is
  // refused, which leaves 249. The library's result is still 1000, so ok and exit_code carry the
  // news of the refusal.
  for (const std::string& member :
       {std::string("\"ok\":false"), std::string("\"result\":1000"),
        std::string("\"reason\":\"request_refused\""), std::string("\"elements_submitted\":250"),
        std::string("\"elements_accepted\":249"), std::string("\"chunks_submitted\":3"),
        std::string("\"refused_requests\":[" + refused), std::string("\"exit_code\":10"),
        std::string("\"records\":249")}) {
    EXPECT_NE(run.out.find(member), std::string::npos) << member << "\n" << run.out;
  }
  // Exactly the one request, with the product's own words.
  const size_t list = run.out.find("\"refused_requests\":[");
  // Going on with npos would make substr throw.
  ASSERT_NE(list, std::string::npos);
  const std::string tail = run.out.substr(list);
  EXPECT_NE(tail.find("\"status_message\":\"" + kNoAdd + "\"}]"), std::string::npos) << tail;
  EXPECT_NE(run.err.find("imported, but Zentavo refused 1 requests; the company holds the rest"),
            std::string::npos)
      << run.err;

  const std::string lines = ReadBytes(refusals);
  EXPECT_EQ(lines.find(refused), 0u) << lines;
  // The first line feed is also the last byte, so the file holds exactly one line. An empty file
  // would slip through here, as npos equals size() - 1, but the line above catches it.
  EXPECT_EQ(lines.find('\n'), lines.size() - 1) << lines;
  EXPECT_NE(lines.find("\"status_message\":\"" + kNoAdd + "\"}\n"), std::string::npos) << lines;
  DeleteFileW(company.c_str());
  DeleteFileW(refusals.c_str());

  // On the terminal: the summary in place of "Success", and the request.
  const ProcessRun text = RunZvimport({L"import", L"--simulate", document.path()});
  EXPECT_EQ(text.exitCode, 10u) << text.output();
  EXPECT_NE(text.out.find("result 1000: imported, but Zentavo refused 1 requests; the company "
                          "holds the rest\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("refused: request element 51 (CustomerAddRs, requestID 51): status "),
            std::string::npos)
      << text.out;
  // This run has a fresh simulated company, so the 249 records are all new and not added to those
  // of the run above.
  EXPECT_NE(text.out.find("records: 249 (249 added now)"), std::string::npos) << text.out;
}

// Request 151 lies in the second chunk, 101 to 200. That chunk was submitted whole, hence 200
// submitted, but the product stopped inside it after 50 requests, hence 150 accepted. The third
// chunk is never sent. The index counts from the start of the document, not of the chunk.
TEST(ZvimportReportTest, StopOnErrorNamesTheRequestAndCountsWhatWentIn) {
  const TempDocument document(L"refused-151.xml", DocumentRefusing(250, 151, false));
  const ProcessRun run = RunZvimport({L"import", L"--json", L"--simulate", document.path()});
  EXPECT_EQ(run.exitCode, 9u) << run.output();
  for (const std::string& member :
       {std::string("\"result\":1009"), std::string("\"message\":\"Internal error: " + kNoAdd),
        std::string("\"reason\":\"request_refused\""), std::string("\"elements_submitted\":200"),
        std::string("\"elements_accepted\":150"), std::string("\"chunks_submitted\":2"),
        std::string("\"refusal\":{\"chunk\":2,\"index\":151,\"name\":\"CustomerAddRs\","
                    "\"request_id\":\"151\""),
        std::string("\"status_message\":\"" + kNoAdd + "\"}"), std::string("\"status\":null"),
        std::string("\"records\":150")}) {
    EXPECT_NE(run.out.find(member), std::string::npos) << member << "\n" << run.out;
  }
  EXPECT_NE(run.err.find("zvimport: Zentavo refused request element 151 (CustomerAddRs, "
                         "requestID 151): " +
                         kNoAdd),
            std::string::npos)
      << run.err;

  // Without --json no probe follows: nothing there speaks of the company.
  const ProcessRun text = RunZvimport({L"import", L"--simulate", document.path()});
  EXPECT_EQ(text.exitCode, 9u) << text.output();
  EXPECT_NE(text.out.find("why: Internal error: " + kNoAdd), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("submitted: 200 request elements in 2 chunks; Zentavo accepted 150"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("not new and empty"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("company: "), std::string::npos) << text.out;
}

TEST(ZvimportReportTest, JsonHasTheSameKeysForEveryExitStatus) {
  const TempDocument damaged(L"keys-damaged.xml", Header() + Customers(1, 3) + "\n<Cus");
  const TempDocument refusing(L"keys-refusing.xml", DocumentRefusing(5, 2, false));
  const TempDocument continuing(L"keys-continuing.xml", DocumentRefusing(5, 2, true));
  // One row for each exit status. The row without --simulate expects 6, so it needs a machine on
  // which the product is not available.
  const struct {
    const char* name;
    std::vector<std::wstring> arguments;
    DWORD exit;
  } kRuns[] = {
      {"imported", {L"--simulate", Example(L"small-import.xml")}, 0},
      {"unreadable", {L"--simulate", Example(L"no-such-document.xml")}, 3},
      {"no library",
       {L"--simulate", L"--dll", L"Z:\\no-such.dll", Example(L"small-import.xml")},
       4},
      {"no product", {Example(L"small-import.xml")}, 6},
      {"damaged", {L"--simulate", damaged.path()}, 8},
      {"refused", {L"--simulate", refusing.path()}, 9},
      {"refused and went on", {L"--simulate", continuing.path()}, 10},
  };
  std::vector<std::string> expected;
  for (const auto& row : kRuns) {
    SCOPED_TRACE(row.name);
    std::vector<std::wstring> arguments = {L"import", L"--json"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const ProcessRun run = RunZvimport(arguments);
    EXPECT_EQ(run.exitCode, row.exit) << run.output();
    // The whole object is one line that ends the output, so a script can read it as a single
    // record.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    const std::vector<std::string> keys = TopLevelKeys(run.out);
    if (expected.empty()) {
      expected = keys;
      // Checked once, on the first run, whose names become the model for the rest. A new member in
      // the JSON means raising this number.
      EXPECT_EQ(keys.size(), 19u) << run.out;
    }
    // Compares the order as well as the names.
    EXPECT_EQ(keys, expected) << run.out;
  }
}

}  // namespace
