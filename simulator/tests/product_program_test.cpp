// The separate product's pieces that need no second process: its command
// line, its journal file's lines, and what its window and --print say.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "company_listing.h"
#include "journal_file.h"
#include "product_options.h"
#include "product_window.h"

namespace zsim {
namespace {

// One command line that must parse: row names it in the failure trace, and holds looks only at the
// options the case is about.
struct OptionsCase {
  const char* row;
  std::vector<std::wstring> arguments;
  std::function<bool(const ProductOptions&)> holds;
};

// The rows also fix the spellings taken: /RegServer works with a dash and in lower case, and a
// value is the next argument or, for a refusal's code, follows an equals sign. A refusal without
// that sign takes no value.
std::vector<OptionsCase> SoundCommandLines() {
  return {
      {"nothing: run on a new company",
       {},
       [](const ProductOptions& o) {
         return o.command == ProductCommand::Run && !o.company && !o.startedByCom;
       }},
      {"/RegServer in any case and with a dash",
       {L"-regserver"},
       [](const ProductOptions& o) { return o.command == ProductCommand::RegisterServer; }},
      {"/RegServer replacing another server's registration",
       {L"/RegServer", L"--force"},
       [](const ProductOptions& o) {
         return o.command == ProductCommand::RegisterServer && o.force;
       }},
      {"/UnregServer",
       {L"/UnregServer"},
       [](const ProductOptions& o) { return o.command == ProductCommand::UnregisterServer; }},
      {"started by COM",
       {L"-Embedding"},
       [](const ProductOptions& o) { return o.command == ProductCommand::Run && o.startedByCom; }},
      {"company and journal",
       {L"--company", L"C:\\books.zvw", L"--journal", L"j.txt"},
       [](const ProductOptions& o) {
         return o.company == std::wstring(L"C:\\books.zvw") && o.journal == std::wstring(L"j.txt");
       }},
      {"print",
       {L"--print", L"a b.zvw"},
       [](const ProductOptions& o) {
         return o.command == ProductCommand::Print && o.company == std::wstring(L"a b.zvw");
       }},
      {"wait",
       {L"--wait", L"7"},
       [](const ProductOptions& o) { return o.command == ProductCommand::Wait && o.seconds == 7; }},
      {"close",
       {L"--close"},
       [](const ProductOptions& o) { return o.command == ProductCommand::Close; }},
      {"version with negative and extreme parts",
       {L"--version", L"-32768.32767.0"},
       [](const ProductOptions& o) {
         // -32768 and 32767 are the ends of the range of a short; the leading minus sign must not
         // make the value look like another option.
         return o.faults.version == std::array<short, 3>{-32768, 32767, 0};
       }},
      {"failing version read with its code",
       {L"--fail-version-read", L"3", L"--version-failure", L"0x80040155"},
       [](const ProductOptions& o) {
         return o.faults.failVersionComponent == 3 &&
                o.faults.versionFailure == static_cast<HRESULT>(0x80040155L);
       }},
      {"refusals without a code fail with E_FAIL",
       {L"--refuse-service", L"--refuse-application", L"--refuse-connect", L"--refuse-session",
        L"--refuse-make-company-file"},
       [](const ProductOptions& o) {
         const Faults& f = o.faults;
         return f.createServiceFailure == E_FAIL && f.createApplicationFailure == E_FAIL &&
                f.connectFailure == E_FAIL && f.startSessionFailure == E_FAIL &&
                f.makeCompanyFileFailure == E_FAIL;
       }},
      {"a refusal with a hexadecimal and one with a decimal code",
       {L"--refuse-connect=0x8001FFFF", L"--refuse-session=-2147467259"},
       [](const ProductOptions& o) {
         // The decimal code is E_FAIL written as a signed number: 0x80004005 is 2147500037, and
         // less 4294967296 that is -2147467259.
         return o.faults.connectFailure == static_cast<HRESULT>(0x8001FFFFL) &&
                o.faults.startSessionFailure == E_FAIL;
       }},
      {"failing submission with all its details",
       {L"--fail-submission", L"4", L"--submission-failure", L"0x80045555",
        L"--submission-description", L"Out of paper", L"--no-error-info"},
       [](const ProductOptions& o) {
         const Faults& f = o.faults;
         return f.failSubmissionNumber == 4 &&
                f.submissionFailure == static_cast<HRESULT>(0x80045555L) &&
                f.submissionDescription == L"Out of paper" && !f.submissionErrorInfo;
       }},
      {"empty ticket, fast mode, dying",
       {L"--empty-ticket", L"--fast", L"--die-in-submission", L"12"},
       [](const ProductOptions& o) {
         return o.faults.emptyTicket && o.faults.fastMode && o.dieInSubmission == 12;
       }},
      {"stalls in a submission, in Connect and in StartSession",
       {L"--stall-in-submission", L"3", L"600", L"--stall-in-connect", L"2", L"--stall-in-session",
        L"0"},
       [](const ProductOptions& o) {
         // Stalls are given in seconds and kept in milliseconds: 600 becomes 600000 and 2 becomes
         // 2000. The submission option takes two values, first which submission, then how long,
         // while the other two take only the time; a time of 0 is allowed.
         const Faults& f = o.faults;
         return f.stallSubmissionNumber == 3 && f.stallSubmissionMilliseconds == 600000 &&
                f.stallConnectMilliseconds == 2000 && f.stallStartSessionMilliseconds == 0;
       }},
      {"help",
       {L"--help"},
       [](const ProductOptions& o) { return o.command == ProductCommand::Help; }},
  };
}

TEST(ProductCommandLineTest, SoundCommandLines) {
  for (const OptionsCase& row : SoundCommandLines()) {
    SCOPED_TRACE(row.row);
    const ProductCommandLine parsed = ParseProductCommandLine(row.arguments);
    EXPECT_EQ(parsed.error, L"");
    EXPECT_TRUE(row.holds(parsed.options));
  }
}

TEST(ProductCommandLineTest, FaultsThatNoOptionNamesStayAsTheInProcessProductHasThem) {
  const Faults defaults;
  // The option given has nothing to do with faults. Version and description are compared with a
  // default Faults, so they follow a change of the defaults; the other three must be exactly no
  // failure and no fast mode.
  const Faults parsed = ParseProductCommandLine({L"--company", L"x.zvw"}).options.faults;
  EXPECT_EQ(parsed.version, defaults.version);
  EXPECT_EQ(parsed.failSubmissionNumber, 0u);
  EXPECT_EQ(parsed.connectFailure, S_OK);
  EXPECT_EQ(parsed.submissionDescription, defaults.submissionDescription);
  EXPECT_FALSE(parsed.fastMode);
}

TEST(ProductCommandLineTest, UnsoundCommandLinesAreRefusedWithAReason) {
  // Several values lie just past a limit: 32768 is one more than a short holds, 86401 one second
  // more than a day, 4 one past the three version parts, and 0x1FFFFFFFF needs 33 bits. The codes
  // 12 and 0x00000001 are positive, which in an HRESULT means success, so they cannot serve as
  // failures. Submissions count from 1, so 0 is refused.
  const struct {
    std::vector<std::wstring> arguments;
    const wchar_t* reason;
  } rows[] = {
      {{L"--company"}, L"--company needs a value"},
      {{L"--bogus"}, L"unknown option '--bogus'"},
      {{L"--version", L"13.0"}, L"invalid value '13.0' for --version"},
      {{L"--version", L"13.0.32768"}, L"invalid value '13.0.32768' for --version"},
      {{L"--fail-version-read", L"4"}, L"invalid value '4' for --fail-version-read"},
      {{L"--fail-submission", L"0"}, L"invalid value '0' for --fail-submission"},
      {{L"--fail-submission", L"-1"}, L"invalid value '-1' for --fail-submission"},
      {{L"--submission-failure", L"0x00000001"},
       L"invalid value '0x00000001' for --submission-failure"},
      {{L"--refuse-connect=12"}, L"invalid failure code '12' for --refuse-connect"},
      {{L"--refuse-connect=0x1FFFFFFFF"},
       L"invalid failure code '0x1FFFFFFFF' for --refuse-connect"},
      {{L"--wait", L"soon"}, L"invalid value 'soon' for --wait"},
      {{L"--stall-in-submission", L"3"}, L"--stall-in-submission needs a value"},
      {{L"--stall-in-submission", L"0", L"5"}, L"invalid value '0' for --stall-in-submission"},
      {{L"--stall-in-submission", L"2", L"86401"},
       L"invalid value '86401' for --stall-in-submission"},
      {{L"--stall-in-connect", L"-1"}, L"invalid value '-1' for --stall-in-connect"},
      {{L"/RegServer", L"--print", L"x"}, L"more than one command given"},
      {{L"-Embedding", L"/UnregServer"}, L"-Embedding goes only with running the product"},
      {{L"/UnregServer", L"--force"}, L"--force goes only with /RegServer"},
      {{L"--force"}, L"--force goes only with /RegServer"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.arguments));
    // Comparing the whole text also shows which check answered: --stall-in-submission with only 3
    // lacks its second value, so the reason must be the missing value and not the 3.
    EXPECT_EQ(ParseProductCommandLine(row.arguments).error, row.reason);
  }
}

TEST(JournalFileTest, LinesGiveBackEveryEntryExactly) {
  // The entries hold what a line format easily loses: a null argument beside an empty one, a tab,
  // a line break, a backslash, an unpaired surrogate, a surrogate pair and a NUL. The NUL is
  // joined on as a string of one character, because a string made from a plain literal ends at its
  // first NUL.
  const JournalEntry entries[] = {
      {L"Disconnect", {}, S_OK},
      {L"Connect", {std::nullopt, std::wstring()}, static_cast<HRESULT>(0x80040155L)},
      {L"SubmitRequest",
       {std::wstring(L"{SIM-SESSION-1}"),
        std::wstring(L"tab\there\r\nback\\slash \xD800 lone, \U0001F600 pair, \u00e9") +
            std::wstring(1, L'\0') + L"after a NUL"},
       S_OK},
      {L"StartSession", {std::nullopt, std::wstring(L"0")}, E_FAIL},
  };
  for (const JournalEntry& entry : entries) {
    SCOPED_TRACE(testing::PrintToString(entry.operation));
    const std::string line = FormatJournalLine(entry);
    ASSERT_EQ(line.back(), '\n');
    // The only newline is the last character, so the line break inside an argument must be written
    // in another form; otherwise one entry would read as two lines.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const std::optional<JournalEntry> back = ParseJournalLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->operation, entry.operation);
    EXPECT_EQ(back->arguments, entry.arguments);
    EXPECT_EQ(back->result, entry.result);
  }
}

// The rows are an empty line, an operation without a result, a result of seven digits instead of
// eight, and one with a G, which is no hexadecimal digit. The rest have a sound result but a
// malformed argument field: x, -x, an empty one, and one with the unknown escape \q.
TEST(JournalFileTest, DamagedLinesAreNoEntries) {
  for (const char* line :
       {"", "Connect", "Connect\t0000000", "Connect\t0000000G", "Connect\t00000000\tx",
        "Connect\t00000000\t-x", "Connect\t00000000\t", "Connect\t00000000\t=bad\\q"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(ParseJournalLine(line));
  }
}

// The two customers stand apart with an invoice between them, so counting only runs of neighbours
// would list Customer twice. The Account record adds to the records alone: the three accounts are
// the two of a new company and Checking.
Company ExampleCompany() {
  Company company = Company::MakeNew();
  company.AddAccount(L"Checking");
  company.AddRecord({L"Account", L"<AccountAdd/>"});
  company.AddRecord({L"Customer", L"<CustomerAdd/>"});
  company.AddRecord({L"Invoice", L"<InvoiceAdd/>"});
  company.AddRecord({L"Customer", L"<CustomerAdd/>"});
  return company;
}

TEST(CompanyListingTest, CountsRecordsPerKindInTheOrderOfTheirFirstRecord) {
  const auto counts = RecordsByKind(ExampleCompany());
  const std::vector<std::pair<std::wstring, size_t>> expected = {
      {L"Account", 1}, {L"Customer", 2}, {L"Invoice", 1}};
  EXPECT_EQ(counts, expected);
  // This company has no file path, so the first line ends after the colon and its space.
  EXPECT_EQ(CompanyListing(ExampleCompany()),
            L"Company file: \n"
            L"Accounts: 3\n  Opening Balance Equity\n  Retained Earnings\n  Checking\n"
            L"Records: 4\nAccount: 1\nCustomer: 2\nInvoice: 1\n");
}

TEST(ProductWindowTextTest, TitleNamesTheCompanyFile) {
  EXPECT_EQ(WindowTitle(Company()), L"No company file - Zentavo (simulated)");
  // The folder ends at either kind of slash, and the ending .zvw is dropped in upper or lower
  // case, but only when a name is left: .zvw alone stays as it is.
  const struct {
    const wchar_t* path;
    const wchar_t* name;
  } rows[] = {
      {L"C:\\data\\Books 2024.zvw", L"Books 2024"},
      {L"C:/data/Books 2024.ZVW", L"Books 2024"},
      {L"Books.zvw", L"Books"},
      {L"C:\\data\\Books 2024", L"Books 2024"},
      {L".zvw", L".zvw"},
      {L"", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.path)));
    EXPECT_EQ(CompanyName(row.path), row.name);
  }
}

TEST(ProductWindowTextTest, RequestLinesSayWhatCameAndWhatItDid) {
  // Among these rows only SubmitRequest shows the count of added records, and it gives the length
  // of the request, 8 for <ZVXML/>, in place of its text. Null stands bare and a string in quotes,
  // which tells a null argument from an empty one; the string of 50 characters is cut and ends in
  // dots. Creating or destroying an object and locking the server give an empty text.
  const struct {
    JournalEntry entry;
    long long added;
    const wchar_t* line;
  } rows[] = {
      {{L"SubmitRequest", {std::wstring(L"t"), std::wstring(L"<ZVXML/>")}, S_OK},
       100,
       L"SubmitRequest: 8 characters, 100 records added -> 0x00000000"},
      {{L"Connect", {std::nullopt, std::wstring(L"Migration")}, S_OK},
       0,
       L"Connect(null, \"Migration\") -> 0x00000000"},
      {{L"Connect", {std::wstring(50, L'x'), std::wstring()}, E_FAIL},
       0,
       L"Connect(\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\", \"\") -> 0x80004005"},
      {{L"Disconnect", {}, S_OK}, 0, L"Disconnect -> 0x00000000"},
      {{L"CreateObject", {std::wstring(L"SdkRequestService")}, S_OK}, 0, L""},
      {{L"DestroyObject", {std::wstring(L"SdkRequestService")}, S_OK}, 0, L""},
      {{L"LockServer", {std::wstring(L"1")}, S_OK}, 0, L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.entry.operation));
    EXPECT_EQ(RequestLine(row.entry, row.added), row.line);
  }
}

TEST(ProductWindowTextTest, CountsShowRecordsPerKindAndTheSessionState) {
  ProductState state;
  state.company = ExampleCompany();
  state.submissions = 7;
  state.openTickets.insert(L"{SIM-SESSION-1}");
  state.connected = true;
  // The same company reads differently here than in CompanyListing: lines end in CR LF, kinds are
  // indented, accounts are counted but not named, and a missing path shows as (none). Open
  // sessions is the number of tickets in the set, here 1, apart from the 7 submissions.
  EXPECT_EQ(CountsText(state),
            L"Company file: (none)\r\nAccounts: 3\r\nRecords: 4\r\n  Account: 1\r\n"
            L"  Customer: 2\r\n  Invoice: 1\r\nSubmissions: 7   Open sessions: 1   Connected: yes");
}

}  // namespace
}  // namespace zsim
