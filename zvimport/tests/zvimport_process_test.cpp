// zvimport run as its own process, as a user or a script runs it, against the
// simulated product that it starts itself (--simulate).

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "simulator.h"
#include "support/save_dialog_driver.h"
#include "zvimport_run.h"

namespace {

using zvimport_test::Example;
using zvimport_test::ProcessRun;
using zvimport_test::RunZvimport;
using zvimport_test::TempPath;

// Each test starts zvimport as a child process, lets it end, and judges it by its exit status and
// by the text it printed. Most runs use --simulate, so the printed records line shows what reached
// the simulated company, which is how the refusal tests prove that nothing was imported. The
// company file and new-company tests also load the saved file in the test process, and they delete
// leftovers before they start. User mistakes run through one table of arguments, exit status and
// expected words. The tests share only read-only values, so they can run in any order.
TEST(ZvimportImportTest, ImportsTheSmallExampleIntoTheSimulatedProduct) {
  const ProcessRun run = RunZvimport({L"import", L"--simulate", Example(L"small-import.xml")});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  EXPECT_TRUE(run.has("result 1000: Success")) << run.output();
  EXPECT_TRUE(run.has("records: 25 (25 added now)")) << run.output();
  EXPECT_TRUE(run.has("Customer: 3")) << run.output();
  EXPECT_TRUE(run.has("Invoice: 13")) << run.output();
  // The one AccountAdd joins the new company's two accounts, its name intact.
  EXPECT_TRUE(run.has("accounts: 3 (1 added now)")) << run.output();
  EXPECT_TRUE(run.has("Checking \xE2\x80\x94 Sparkasse")) << run.output();
}

// The output is captured here, so zvimport is not writing to a console. The label given with
// --label stands where the default word Importing would be. Percentages are cut, not rounded: 100
// of 4000 is 2.5 percent and is expected as 2%.
TEST(ZvimportImportTest, ReportsProgressAsPlainLinesWhenNotOnAConsole) {
  const ProcessRun run = RunZvimport(
      {L"import", L"--simulate", L"--label", L"Moving data", Example(L"thousands-of-adds.xml")});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  // Elements submitted out of those the check counted, on stderr; the
  // final line, drawn once the import has returned, says 100%.
  EXPECT_NE(run.err.find("Moving data: 2%, 100 of 4000 elements submitted, "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Moving data: 100%, 4000 of 4000 elements submitted, "), std::string::npos)
      << run.err;
  // The duration differs from run to run, so only the words in front of it are compared.
  EXPECT_NE(run.err.find(", took "), std::string::npos) << run.err;
  // A carriage return would mean that a line is redrawn in place, which garbles a log file; each
  // report has to be a line of its own.
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  // Progress belongs to stderr alone, so that a script reading stdout finds only the result.
  EXPECT_EQ(run.out.find("elements submitted"), std::string::npos) << run.out;
  EXPECT_TRUE(run.has("records: 4000 (4000 added now)")) << run.output();
}

// With --no-check nobody has counted the elements beforehand, so the lines give the share of the
// file read and a bare count, without the "of 4000" that the test above expects.
TEST(ZvimportImportTest, WithoutTheCheckProgressShowsTheLibrarysOwnFigures) {
  const ProcessRun run =
      RunZvimport({L"import", L"--simulate", L"--no-check", Example(L"thousands-of-adds.xml")});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  // The last report comes after the 40th full chunk; percent of the file
  // read stops short of 100, which the final line then says.
  EXPECT_NE(run.err.find("Importing: 2% read, 100 elements"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Importing: 100% read, 4000 elements, "), std::string::npos) << run.err;
}

TEST(ZvimportImportTest, QuietLeavesStderrWithoutProgress) {
  const ProcessRun run =
      RunZvimport({L"import", L"--simulate", L"-q", Example(L"thousands-of-adds.xml")});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  // Compared as a whole and not searched, so one stray line of any kind on stderr fails the test.
  // The result must still be on stdout.
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("result 1000: Success"), std::string::npos) << run.out;
}

TEST(ZvimportImportTest, NoProgressWithoutALabel) {
  const ProcessRun run =
      RunZvimport({L"import", L"--simulate", L"--no-progress", Example(L"small-import.xml")});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  EXPECT_FALSE(run.has("% read")) << run.output();
}

// --text reaches the library through a different export than a plain import does; the mistake
// table below names both. The same example must give the same 25 records either way.
TEST(ZvimportImportTest, ImportsTheDocumentAsText) {
  const ProcessRun run =
      RunZvimport({L"import", L"--text", L"--simulate", Example(L"small-import.xml")});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  EXPECT_TRUE(run.has("result 1000: Success")) << run.output();
  EXPECT_TRUE(run.has("records: 25 (25 added now)")) << run.output();
}

TEST(ZvimportImportTest, DamagedDocumentIsRefusedBeforeAnythingIsImported) {
  const ProcessRun run = RunZvimport({L"import", L"--simulate", Example(L"damaged-cut-off.xml")});
  EXPECT_EQ(run.exitCode, 8u) << run.output();
  EXPECT_TRUE(
      run.has("damaged: byte 103700 (line 240, column 360), in request element 237 "
              "<InvoiceAddRq>: Internal error: Unable to find the end of the xml block."))
      << run.output();
  EXPECT_TRUE(run.has("zvimport: the document is damaged; nothing was imported")) << run.output();
  EXPECT_TRUE(run.has("zvimport: what to do: fix the document where the check says"))
      << run.output();
  // The check stops the run before there is an import result, so not even the start of a result
  // line may appear. The next test, with --no-check, does get one.
  EXPECT_FALSE(run.has("result ")) << run.output();
  EXPECT_TRUE(run.has("records: 0 (0 added now)")) << run.output();
}

// Same document as in the test above, but now the library meets the damage itself. The exit status
// stays 8, so a script can tell a damaged document from other failures whether or not the check
// ran.
TEST(ZvimportImportTest, WithoutTheCheckADamagedDocumentLeavesTheCompanyAsItWas) {
  const ProcessRun run =
      RunZvimport({L"import", L"--simulate", L"--no-check", Example(L"damaged-cut-off.xml")});
  EXPECT_EQ(run.exitCode, 8u) << run.output();
  EXPECT_TRUE(run.has("result 1009: Internal error: Unknown exception")) << run.output();
  // The library reads the whole document before it submits any of it, so
  // the chunks before the cut never reach the company; the library's report
  // names the cause and the place.
  EXPECT_TRUE(run.has("records: 0 (0 added now)")) << run.output();
  EXPECT_TRUE(
      run.has("zvimport: the document is damaged: Internal error: Unable to find the end "
              "of the xml block."))
      << run.output();
  // The place must agree with the one that the check reports for this file: byte, line, column and
  // element are the same in both tests.
  EXPECT_TRUE(run.has("(at byte 103700, line 240, column 360, request element 237 <InvoiceAddRq>)"))
      << run.output();
  // Zero submitted, and not just zero accepted, shows that the product never saw a request and so
  // had nothing to refuse.
  EXPECT_TRUE(run.has("submitted: 0 request elements in 0 chunks; Zentavo accepted 0"))
      << run.output();
}

// The simulated product reports SDK 13.0.0, so asking for 14.0.0 is enough to be refused. The
// document is sound, which leaves the version as the only reason for exit status 6.
TEST(ZvimportImportTest, TooNewARequiredVersionIsRefused) {
  const ProcessRun run = RunZvimport(
      {L"import", L"--simulate", L"--min-version", L"14.0.0", Example(L"small-import.xml")});
  EXPECT_EQ(run.exitCode, 6u) << run.output();
  EXPECT_TRUE(run.has("result 1006: The version of Zentavo that is running is too old.  It"))
      << run.output();
  EXPECT_TRUE(run.has("SDK: version 13.0.0, required 14.0.0: too old")) << run.output();
  EXPECT_TRUE(
      run.has("zvimport: Zentavo's SDK is version 13.0.0, older than the required 14.0.0; "
              "nothing was imported"))
      << run.output();
  EXPECT_TRUE(run.has("what to do: update Zentavo, or lower --min-version")) << run.output();
  EXPECT_TRUE(run.has("records: 0")) << run.output();
}

TEST(ZvimportImportTest, CompanyFileIsLoadedAndSavedBack) {
  const std::wstring companyFile = TempPath(L"zvimport-company.zvw");
  // A file left by an earlier run that failed halfway would be loaded: the "does not exist yet"
  // line would be missing and the counts would start above zero.
  DeleteFileW(companyFile.c_str());
  const ProcessRun first =
      RunZvimport({L"import", L"--company", companyFile, Example(L"small-import.xml")});
  EXPECT_EQ(first.exitCode, 0u) << first.output();
  EXPECT_TRUE(first.has("does not exist yet")) << first.output();
  EXPECT_TRUE(first.has("company saved to")) << first.output();
  // Loading the file here proves what is on disk, independently of what zvimport printed about it.
  std::optional<zsim::Company> saved = zsim::Company::Load(companyFile);
  // Stops the test before an empty optional is dereferenced below.
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->records().size(), 25u);
  // The two accounts of a new company and the one that the example adds.
  EXPECT_EQ(saved->account_count(), 3u);

  // The company now holds data, but no more than 3 accounts, so the check
  // for a new company still lets a second import in; the records add up.
  const ProcessRun second =
      RunZvimport({L"import", L"--company", companyFile, Example(L"small-import.xml")});
  EXPECT_EQ(second.exitCode, 0u) << second.output();
  // 25 records loaded from the file and 25 added by this run. Importing the same document again
  // adds its records again; nothing is merged.
  EXPECT_TRUE(second.has("records: 50 (25 added now)")) << second.output();
  saved = zsim::Company::Load(companyFile);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->records().size(), 50u);
  DeleteFileW(companyFile.c_str());
}

// A user's mistakes: each gets its own exit status and words that name it.
struct MistakeCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::wstring> arguments;
  // In this table 2 stands for a wrong command line, 3 for a file that cannot be used, 4 for a
  // library that cannot be loaded or lacks an export, and 12 for a crash.
  DWORD exitCode;
  // Each of these must appear somewhere in the output; their order does not matter.
  std::vector<std::string> said;
};

class ZvimportMistakeTest : public testing::TestWithParam<MistakeCase> {};

TEST_P(ZvimportMistakeTest, SaysWhatIsWrong) {
  const MistakeCase& c = GetParam();
  const ProcessRun run = RunZvimport(c.arguments);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output();
  for (const std::string& text : c.said) EXPECT_TRUE(run.has(text)) << text << "\n" << run.output();
  // Whatever the mistake, the output must not hold the library's success result as well.
  EXPECT_FALSE(run.has("result 1000")) << run.output();
}

// This DLL loads but lacks the three exports that the table names for it, one for each way into
// the library. The message test uses it too, for a command that needs none of them.
const std::wstring kPartialDll = zb_test::BinPath(L"zvimport_partial_bridge.dll");

// Rows differ from a working command line in one point, so that the expected words can only come
// from that point. The export names are C++ names as MSVC decorates them, with the parameter types
// encoded: changing a parameter in the library changes the string expected here.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, ZvimportMistakeTest,
    testing::Values(
        MistakeCase{"MissingFile",
                    {L"import", L"--simulate", Example(L"no-such-document.xml")},
                    3,
                    {"zvimport: cannot read", "no-such-document.xml", "not found"}},
        MistakeCase{"MissingFileForText",
                    {L"import", L"--text", L"--simulate", Example(L"no-such-document.xml")},
                    3,
                    {"zvimport: cannot read", "no-such-document.xml"}},
        MistakeCase{"UnknownOption",
                    {L"import", L"--simulte", Example(L"small-import.xml")},
                    2,
                    {"unknown option '--simulte'"}},
        MistakeCase{"UnknownCommand", {L"imprt"}, 2, {"unknown command 'imprt'"}},
        MistakeCase{"OptionOfAnotherCommand",
                    {L"check", L"--simulate", Example(L"small-import.xml")},
                    2,
                    {"--simulate does not apply to 'check'"}},
        MistakeCase{"BadVersion",
                    {L"import", L"--min-version", L"13.x", Example(L"small-import.xml")},
                    2,
                    {"--min-version wants a version like 13.0.0"}},
        MistakeCase{"NoFile", {L"import", L"--simulate"}, 2, {"import needs a FILE"}},
        MistakeCase{"DllThatCannotBeLoaded",
                    {L"import", L"--simulate", L"--dll", zb_test::BinPath(L"no-such.dll"),
                     Example(L"small-import.xml")},
                    4,
                    {"cannot load the library", "no-such.dll"}},
        // A crash is never taken for success.
        MistakeCase{
            "DllThatCrashes",
            {L"import", L"--no-check", L"--simulate", L"--dll",
             zb_test::BinPath(L"zvimport_crashing_bridge.dll"), Example(L"small-import.xml")},
            12,
            {"zvimport: crashed (exception 0xC0000005)"}},
        MistakeCase{"DllWithoutTheFileExport",
                    {L"import", L"--simulate", L"--dll", kPartialDll, Example(L"small-import.xml")},
                    4,
                    {"lacks the export ?ExportFileToDesktop@@YAHFFFPA_W000P6GXHK@ZPAPA_W@Z"}},
        MistakeCase{"DllWithoutTheTextExport",
                    {L"import", L"--text", L"--simulate", L"--dll", kPartialDll,
                     Example(L"small-import.xml")},
                    4,
                    {"lacks the export ?ExportXMLToDesktop@@YAHFFFPA_W000PAPA_W@Z"}},
        MistakeCase{"DllWithoutTheCompanyExport",
                    {L"new-company", L"--simulate", L"--dll", kPartialDll},
                    4,
                    {"lacks the export ?CreateNewCompanyFile@@YAHXZ"}},
        MistakeCase{
            "CompanyFileOfAnotherKind",
            {L"import", L"--company", Example(L"small-import.xml"), Example(L"small-import.xml")},
            3,
            {"is not a company file that the simulator saved"}}),
    [](const testing::TestParamInfo<MistakeCase>& info) { return std::string(info.param.name); });

// The command waits in a Save dialog until someone answers it, so the process is started without
// waiting and a driver plays the user.
TEST(ZvimportNewCompanyTest, NamesTheFileItCreated) {
  const std::wstring chosen = TempPath(L"zvimport-new-company");
  // The name is typed without an extension; the file made must carry .zvw, and the output must
  // name it in that form.
  const std::wstring made = chosen + L".zvw";
  // Without this a file from an earlier run could satisfy the load at the end.
  DeleteFileW(made.c_str());
  zvimport_test::ZvimportProcess running({L"new-company", L"--simulate"});
  // Needs the id of the running process, so it comes after the start, and it must be at work
  // before Wait, since the process cannot end while its dialog is open.
  zb_test::SaveDialogDriver user(chosen, 0, 20000, running.id());
  const ProcessRun run = running.Wait();
  user.Finish();
  EXPECT_TRUE(user.sawDialog());
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  EXPECT_TRUE(run.has("result 1000: Success")) << run.output();
  const std::wstring said = L"created the company file '" + made + L"'";
  // The path is narrowed one character at a time, which is exact for ASCII characters.
  EXPECT_NE(run.out.find(std::string(said.begin(), said.end())), std::string::npos) << run.output();
  EXPECT_TRUE(zsim::Company::Load(made));
  DeleteFileW(made.c_str());
}

TEST(ZvimportMessageTest, PrintsTheLibrarysMessages) {
  const ProcessRun known = RunZvimport({L"message", L"1006"});
  EXPECT_EQ(known.exitCode, 0u) << known.output();
  EXPECT_TRUE(
      known.has("1006: The version of Zentavo that is running is too old.  It does not "
                "have the required SDK functionality."))
      << known.output();
  // The -1 must be read as a code to look up and not as an option. A code without a message gives
  // exit status 1.
  const ProcessRun unknown = RunZvimport({L"message", L"-1"});
  EXPECT_EQ(unknown.exitCode, 1u) << unknown.output();
  EXPECT_TRUE(unknown.has("-1: (no message")) << unknown.output();
  // The partial DLL has GetErrorInfo, which is all this command needs.
  const ProcessRun partial = RunZvimport({L"message", L"--dll", kPartialDll, L"1000"});
  // Status 1, as for the unknown code above, and not the 4 that import and new-company give with
  // this DLL: the missing exports do not matter here.
  EXPECT_EQ(partial.exitCode, 1u) << partial.output();
}

TEST(ZvimportCheckTest, NamesTheElementWhereTheDamagedExampleStops) {
  const ProcessRun run = RunZvimport({L"check", Example(L"damaged-cut-off.xml")});
  EXPECT_EQ(run.exitCode, 8u) << run.output();
  EXPECT_TRUE(
      run.has("damaged: Internal error: Unable to find the end of the xml block.  Perhaps "
              "the file is incomplete or corrupt."))
      << run.output();
  EXPECT_TRUE(run.has("found at byte 103700 (line 240, column 360) in request element 237"))
      << run.output();
  // The two places fit together: byte 103700 lies 359 bytes after the element's start at 103341,
  // which is column 360 when the first column is 1.
  EXPECT_TRUE(
      run.has("request element 237 <InvoiceAddRq> begins at byte 103341 (line 240, "
              "column 1)"))
      << run.output();
  // The library reads the whole document before it submits any of it.
  EXPECT_TRUE(run.has("an import with --no-check submits nothing")) << run.output();
}

TEST(ZvimportCheckTest, CountsTheElementsAndChunksOfASoundDocument) {
  const ProcessRun run = RunZvimport({L"check", Example(L"thousands-of-adds.xml")});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  EXPECT_TRUE(run.has("UTF-8 (declared in the XML declaration)")) << run.output();
  EXPECT_TRUE(run.has("<ZVXMLMsgsRq onError = \"stopOnError\">")) << run.output();
  // Chunks hold up to 100 request elements, so 4000 fill exactly 40.
  EXPECT_TRUE(run.has("request elements: 4000 in 40 chunks")) << run.output();
  EXPECT_TRUE(run.has("CustomerAddRq: 599")) << run.output();
}

TEST(ZvimportCheckTest, NeedsNoProductAndNoLibrary) {
  const ProcessRun run = RunZvimport({L"check", Example(L"small-import.xml")});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  // FindWindowA looks through the top-level windows of the desktop by class name, so a window of
  // this class left open by another program fails the test as well.
  EXPECT_EQ(FindWindowA("KoruFrame", nullptr), nullptr);
}

}  // namespace
