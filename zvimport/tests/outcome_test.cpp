/*
 * Tries how zvimport turns what it learned about an import into an exit status, a cause and a next
 * step. Ready, Failed and Reported build the facts by hand, without a product, and the tests
 * change the few fields that matter to their rows. ImportOutcome is tried first with the result
 * code and the findings around the call, then with the library's report, which takes precedence.
 * The last tests cover the making of a company file, the state of a product before an import, and
 * the findings as text.
 */
#include "outcome.h"

#include <gtest/gtest.h>

#include <string>

#include "ZentavoBridge.h"

namespace zvimport {
namespace {

// A product that nothing is wrong with: two accounts are within the three that a new company may
// hold. Tests spoil a field of it or pass another count.
ProductFindings Ready(int64_t accounts = 2) {
  ProductFindings product;
  product.running = true;
  product.serviceMade = true;
  product.version = "13.0.0";
  product.versionEnough = true;
  product.accounts = accounts;
  return product;
}

// Serves for success too, by passing that result. |submitted| is empty when no progress was
// reported, which is not the same as 0. The report is left unset, so the other facts must explain
// the result.
ImportFacts Failed(int result, ProductFindings product, std::optional<int64_t> submitted) {
  ImportFacts facts;
  facts.result = result;
  facts.requiredVersion = "13.0.0";
  facts.product = std::move(product);
  facts.submitted = submitted;
  facts.checkedSound = true;
  return facts;
}

// An import's facts and what must come of them.
struct Row {
  const char* name;
  ImportFacts facts;
  ExitCode exit;
  std::string cause;     // a part of it
  std::string nextStep;  // a part of it
};

template <size_t N>
void ExpectOutcomes(const Row (&rows)[N]) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = ImportOutcome(row.facts);
    EXPECT_EQ(outcome.exit, row.exit);
    // An empty expected part is found in any text, so such a row checks nothing here; the checks
    // of empty() below still demand a cause and a next step unless the import succeeded.
    EXPECT_NE(outcome.cause.find(row.cause), std::string::npos) << outcome.cause;
    EXPECT_NE(outcome.nextStep.find(row.nextStep), std::string::npos) << outcome.nextStep;
    EXPECT_EQ(outcome.cause.empty(), row.exit == kExitSuccess);
    EXPECT_EQ(outcome.nextStep.empty(), row.exit == kExitSuccess);
  }
}

// 1009 has at least six causes; the facts around the call tell them apart.
TEST(OutcomeTest, TellsTheCausesOfAFailedImportApart) {
  ProductFindings gone;
  ProductFindings old = Ready();
  old.version = "12.0.0";
  old.versionEnough = false;
  // Running, but without the service. This and |old| come with the same result code below, so only
  // the findings tell them apart.
  ProductFindings noService;
  noService.running = true;
  // The lock explains the failure only while nothing was submitted. With 300 elements submitted
  // the file had evidently been read, so |lockedLater| must come out as a refusal.
  ImportFacts locked = Failed(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, Ready(), 0);
  locked.fileLocked = true;
  ImportFacts lockedLater = locked;
  lockedLater.submitted = 300;
  ImportFacts damaged = Failed(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, Ready(), 200);
  // The document was not found sound before the import, and damage found afterwards outranks a
  // refusal as the cause.
  damaged.checkedSound = false;
  damaged.foundDamagedAfter = true;
  // Eight accounts are over the limit, but with 100 elements submitted the import itself may have
  // added them. The rows with 5 accounts have no submitted elements to explain them, so there the
  // company was not empty to begin with.
  const ImportFacts fullAfterAccounts = Failed(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, Ready(8), 100);

  const Row rows[] = {
      {"success", Failed(ZENTAVO_RESULT_SUCCESS, Ready(), 250), kExitSuccess, "", ""},
      {"not running", Failed(ZENTAVO_RESULT_NOT_RUNNING, gone, std::nullopt), kExitProductUnusable,
       "not running", "start Zentavo and open the company file, or try --simulate"},
      {"too old", Failed(ZENTAVO_RESULT_SDK_TOO_OLD, old, std::nullopt), kExitProductUnusable,
       "version 12.0.0, older than the required 13.0.0; nothing was imported",
       "lower --min-version"},
      {"no SDK service", Failed(ZENTAVO_RESULT_SDK_TOO_OLD, noService, std::nullopt),
       kExitProductUnusable, "its SDK request service cannot be made", "repair or update"},
      {"closed during the import", Failed(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, gone, 300),
       kExitProductUnusable, "closed during the import",
       "start Zentavo again; the company keeps the 300 request elements"},
      {"company not empty", Failed(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, Ready(5), 0),
       kExitCompanyNotEmpty, "holds 5 accounts", "zvimport new-company"},
      {"company not empty, no progress reported",
       Failed(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, Ready(5), std::nullopt), kExitCompanyNotEmpty,
       "holds 5 accounts", "new, empty company file"},
      // Accounts that the document itself added do not make it the cause.
      {"accounts added by the import", fullAfterAccounts, kExitRequestRefused,
       "refused a request of the document, which is sound XML",
       "the company keeps the 100 request elements"},
      {"file held open by another program", locked, kExitUnreadable, "holds it open",
       "close that program"},
      {"file held open later on", lockedLater, kExitRequestRefused, "refused a request", ""},
      {"damaged, found afterwards", damaged, kExitDocumentDamaged, "the document is damaged",
       "the company keeps the 200 request elements accepted before the failure"},
      {"refused", Failed(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, Ready(), 0), kExitRequestRefused,
       "refused a request", "Zentavo's own log"},
      {"standard exception", Failed(ZENTAVO_RESULT_STANDARD_EXCEPTION, Ready(), 0), kExitFailed,
       "standard-library failure", "report it"},
      {"unknown code", Failed(1234, Ready(), 0), kExitFailed, "returned 1234", "came with"},
  };
  ExpectOutcomes(rows);
}

// The same facts with the library's report of the import: its cause decides,
// and no probe finding may stand in for it.
ImportFacts Reported(int result, int cause, ProductFindings product = Ready()) {
  // No progress count is passed, so the numbers must come from the report: the next steps below
  // speak of the 150 elements accepted, not of the 200 submitted.
  ImportFacts facts = Failed(result, std::move(product), std::nullopt);
  ReportFacts report;
  report.cause = cause;
  report.chunksSubmitted = 2;
  report.elementsSubmitted = 200;
  report.elementsAccepted = 150;
  facts.report = report;
  return facts;
}

TEST(OutcomeTest, TheImportReportTellsTheCause) {
  ImportFacts refused =
      Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_REQUEST_REFUSED, Ready(8));
  refused.report->message = "Internal error: No add.";
  refused.report->refusedChunk = 2;
  // The element right after the 150 accepted. As it is known, the cause quotes the status message
  // "No add." rather than |message|.
  refused.report->refusedElement = 151;
  refused.report->refusedName = "CustomerAddRs";
  refused.report->refusedRequestId = "151";
  refused.report->refusedStatusMessage = "No add.";
  ImportFacts wholeChunk =
      Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_REQUEST_REFUSED);
  wholeChunk.report->message = "Internal error: The request service failed.";
  // No element is named, so the cause falls back on the chunk's number and the whole |message|.
  wholeChunk.report->refusedChunk = 2;
  ImportFacts damaged = Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_DOCUMENT_DAMAGED);
  damaged.report->message = "Internal error: Unable to find the end of the xml block.";
  damaged.report->damageByte = 103700;
  damaged.report->damageLine = 240;
  damaged.report->damageColumn = 360;
  damaged.report->damageElement = 237;
  ImportFacts locked =
      Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_REQUEST_FILE_UNREADABLE);
  // The row "file unreadable" has the same cause without this flag; the flag alone changes the
  // advice from checking the path to closing the other program.
  locked.fileLocked = true;
  // The result is success, so the listed refusals decide: two entries give "refused 2 requests"
  // and an exit status of its own.
  ImportFacts withRefusals = Reported(ZENTAVO_RESULT_SUCCESS, ZENTAVO_CAUSE_REQUEST_REFUSED);
  withRefusals.report->refusals = {{51, "CustomerAddRs", "51", "3120", "No add."},
                                   {52, "CustomerAddRs", "52", "3120", "No add."}};
  ProductFindings gone;
  ProductFindings old = Ready();
  old.version = "12.0.0";
  old.versionEnough = false;

  // Where the report's cause is broad, the probe fills in the detail: a product that failed was
  // "closed during the import" when it is gone, but is to be restarted when it still runs. The
  // exit status is the same, the advice differs.
  const Row rows[] = {
      {"a refused request, though the company now holds 8 accounts", refused, kExitRequestRefused,
       "Zentavo refused request element 151 (CustomerAddRs, requestID 151): No add.",
       "the company keeps the 150 request elements Zentavo accepted"},
      {"a chunk refused whole", wholeChunk, kExitRequestRefused,
       "Zentavo refused chunk 2 as a whole: Internal error: The request service failed.", ""},
      {"damaged", damaged, kExitDocumentDamaged,
       "Unable to find the end of the xml block. (at byte 103700, line 240, column 360, request "
       "element 237)",
       "zvimport check FILE"},
      {"encoding", Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_ENCODING),
       kExitDocumentDamaged, "the document is damaged", ""},
      {"file held open", locked, kExitUnreadable, "another program holds it open",
       "close that program"},
      {"file unreadable",
       Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_REQUEST_FILE_UNREADABLE),
       kExitUnreadable, "cannot read the request file", "check the path"},
      {"company not new, as the probe counts",
       Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_COMPANY_NOT_NEW, Ready(5)),
       kExitCompanyNotEmpty, "holds 5 accounts", "zvimport new-company"},
      {"product failed and is gone",
       Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_PRODUCT_FAILED, gone),
       kExitProductUnusable, "closed during the import", "start Zentavo again"},
      {"product failed and still runs",
       Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_PRODUCT_FAILED),
       kExitProductUnusable, "Zentavo failed during the import", "restart Zentavo"},
      {"too old, which the probe tells",
       Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_VERSION_OR_PRESENCE, old),
       kExitProductUnusable, "older than the required", ""},
      {"out of memory", Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_OUT_OF_MEMORY),
       kExitFailed, "ran out of memory", "close other programs"},
      {"cancelled", Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_CANCELLED),
       kExitInterrupted, "cancelled", "150 request elements"},
      {"other", Reported(ZENTAVO_RESULT_UNKNOWN_EXCEPTION, ZENTAVO_CAUSE_OTHER), kExitFailed,
       "the import failed", "report it"},
      {"imported, with refusals", withRefusals, kExitImportedWithRefusals,
       "imported, but Zentavo refused 2 requests; the company holds the rest", "--refusals FILE"},
      {"imported", Reported(ZENTAVO_RESULT_SUCCESS, ZENTAVO_CAUSE_NONE), kExitSuccess, "", ""},
  };
  ExpectOutcomes(rows);
  // ExpectOutcomes looks only for what must be there. This pass makes sure that the wording about
  // a company not new and empty is absent, in the row with 8 accounts too.
  for (const Row& row : rows) {
    EXPECT_EQ(ImportOutcome(row.facts).cause.find("not new and empty"), std::string::npos)
        << row.name;
  }
}

TEST(OutcomeTest, EveryCompanyFileResultHasItsStatusAndAWayOn) {
  const struct {
    int result;
    ExitCode exit;
  } rows[] = {
      {ZENTAVO_RESULT_SUCCESS, kExitSuccess},
      {ZENTAVO_RESULT_NOT_RUNNING, kExitProductUnusable},
      {ZENTAVO_RESULT_NO_FILE_CHOSEN, kExitFailed},
      {ZENTAVO_RESULT_NOT_REGISTERED, kExitProductUnusable},
      {ZENTAVO_RESULT_NO_CONNECTION, kExitProductUnusable},
      {ZENTAVO_RESULT_FILE_NOT_CREATED, kExitFailed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.result);
    const Outcome outcome = NewCompanyOutcome(row.result);
    EXPECT_EQ(outcome.exit, row.exit);
    EXPECT_EQ(outcome.nextStep.empty(), row.exit == kExitSuccess);
  }
}

TEST(OutcomeTest, StatusNamesTheFirstThingThatStandsInTheWay) {
  // Paired with a missing library below, which shows that the product's trouble is told before the
  // library's.
  ProductFindings old = Ready();
  old.versionEnough = false;
  ProductFindings noAnswer = Ready();
  // No count at all, unlike a count of 0: the state of the company is unknown, so the product
  // counts as unusable rather than the company as not empty.
  noAnswer.accounts.reset();
  // Hides the Row above, as these cases hold findings rather than an import's facts.
  struct Row {
    const char* name;
    ProductFindings product;
    bool libraryUsable;
    ExitCode exit;
  };
  const Row rows[] = {
      {"ready", Ready(), true, kExitSuccess},
      {"three accounts are still a new company", Ready(3), true, kExitSuccess},
      {"not running", ProductFindings(), true, kExitProductUnusable},
      {"too old, and the library missing too", old, false, kExitProductUnusable},
      {"no answer to the account query", noAnswer, true, kExitProductUnusable},
      {"four accounts", Ready(4), true, kExitCompanyNotEmpty},
      {"library missing", Ready(), false, kExitLibraryUnusable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StatusOutcome(row.product, "13.0.0", row.libraryUsable).exit, row.exit);
  }
}

TEST(OutcomeTest, FindingsReadAsLines) {
  EXPECT_EQ(FormatFindings(ProductFindings(), "1.0.0"),
            "Zentavo: not running (no Zentavo main window)\n");
  // A product that is not running gets a single line; a running one also gets a line for its SDK
  // and one for its company.
  EXPECT_EQ(FormatFindings(Ready(5), "1.0.0"),
            "Zentavo: running\nSDK: version 13.0.0, required 1.0.0: ok\n"
            "company: 5 accounts, at most 3 allowed: not new and empty\n");
}

}  // namespace
}  // namespace zvimport
