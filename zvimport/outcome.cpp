/*
 * Turns result codes, probe findings and the library's own report into an exit status, a cause and
 * a next step. An import takes the longest path: the result code settles most cases at once, and
 * an unknown exception is narrowed down first by the report, if there is one, and then by the
 * probe's findings, checked in a fixed order. The status command runs through the same product and
 * company checks, so both describe a given problem in the same words. The functions share no state
 * and call nothing outside, so callers must gather the facts before asking.
 */
#include "outcome.h"

#include "ZentavoBridge.h"

namespace zvimport {

namespace {

constexpr char kStartProduct[] = "start Zentavo and open the company file, or try --simulate";
constexpr char kNewCompany[] =
    "open a new, empty company file in Zentavo (zvimport new-company makes one) and import "
    "again";

// Where things stand after a partial import, and the way out of it.
std::string PartialImportAdvice(const std::optional<int64_t>& submitted) {
  // The three cases differ in what is certain. An absent count promises no number, a count of 0
  // gives no advice because nothing reached the company, and a count such as 250 is named, with a
  // warning that part of the refused chunk may have gone in as well.
  std::string kept;
  if (!submitted) {
    kept = "the company keeps whatever Zentavo accepted before the failure";
  } else if (*submitted == 0) {
    return "";
  } else {
    kept = "the company keeps the " + std::to_string(*submitted) +
           " request elements accepted before the failure, and any that Zentavo took from the "
           "chunk it refused";
  }
  return kept + "; make a new company file, fix the cause, and import the whole document into it";
}

// Either side may be empty and then adds no separator. Callers rely on this to append
// partial-import advice without testing it: with nothing submitted, Join("start Zentavo again",
// "") stays "start Zentavo again".
std::string Join(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "; " + second;
}

// Why the product cannot take an import, when the probe tells; empty when it can.
Outcome ProductProblem(const ProductFindings& product, const std::string& requiredVersion) {
  // The tests follow the order in which the probe fills its findings. Each later field keeps its
  // default once an earlier step has failed, so testing the version first would blame the SDK when
  // Zentavo is simply not running.
  if (!product.running) {
    return {kExitProductUnusable, "Zentavo is not running (no Zentavo main window)", kStartProduct};
  }
  if (!product.serviceMade) {
    return {kExitProductUnusable,
            "Zentavo runs, but its SDK request service cannot be made: the installed Zentavo "
            "has no SDK support, or the installation is damaged",
            "repair or update the Zentavo installation"};
  }
  // An unread version also leaves versionEnough false, so this test must come before the next one,
  // which would otherwise report an old SDK with a blank version number.
  if (product.version.empty()) {
    return {kExitProductUnusable, "Zentavo's SDK does not tell its version",
            "repair or update the Zentavo installation"};
  }
  if (!product.versionEnough) {
    return {kExitProductUnusable,
            "Zentavo's SDK is version " + product.version + ", older than the required " +
                requiredVersion,
            "update Zentavo, or lower --min-version if the document needs no newer SDK"};
  }
  // A default Outcome carries kExitSuccess, which callers test to learn that no problem was found.
  return {};
}

// An unknown count is not too big: without an answer from the account query this returns false,
// and callers that care must test accounts themselves. The limit itself is still allowed, so with
// accountsAllowed at 3 a company of 3 accounts passes and one of 4 does not.
bool CompanyTooBig(const ProductFindings& product) {
  return product.accounts && *product.accounts > product.accountsAllowed;
}

// Reads the account count without testing it, so call this only after CompanyTooBig has returned
// true, which guarantees that the count is there.
Outcome CompanyProblem(const ProductFindings& product) {
  return {kExitCompanyNotEmpty,
          "the company open in Zentavo holds " + std::to_string(*product.accounts) +
              " accounts, and an import needs a new, empty one (at most " +
              std::to_string(product.accountsAllowed) + ")",
          kNewCompany};
}

// Where things stand after a partial import, by the library's own counts.
std::string AcceptedAdvice(const ReportFacts& report) {
  if (report.elementsAccepted == 0) return "";
  return "the company keeps the " + std::to_string(report.elementsAccepted) +
         " request elements Zentavo accepted; make a new company file, fix the cause, and import "
         "the whole document into it";
}

// Without a refused element the refusal is told for the whole chunk, numbered 0 if the report
// gives no chunk. Otherwise name and requestID are added as far as they are known, for example
// "request element 12 (AddRq, requestID 7): " and then the status message.
std::string RefusedRequestText(const ReportFacts& report) {
  if (!report.refusedElement) {
    return "Zentavo refused chunk " + std::to_string(report.refusedChunk.value_or(0)) +
           " as a whole: " + report.message;
  }
  std::string text = "Zentavo refused request element " + std::to_string(*report.refusedElement);
  if (!report.refusedName.empty()) text += " (" + report.refusedName;
  if (!report.refusedRequestId.empty()) text += ", requestID " + report.refusedRequestId;
  // The closing bracket depends on the name alone, because only a name opened one; a requestID
  // without a name stands after a comma with no brackets.
  if (!report.refusedName.empty()) text += ")";
  return text + ": " + report.refusedStatusMessage;
}

// Each detail is nested in the one it depends on: line and element are told only with a byte
// position, and the column only with a line. The closing bracket therefore belongs to the byte
// test and is written once however many details follow.
std::string DamageText(const ReportFacts& report) {
  std::string text = report.message;
  if (report.damageByte) {
    text += " (at byte " + std::to_string(*report.damageByte);
    if (report.damageLine) {
      text += ", line " + std::to_string(*report.damageLine) + ", column " +
              std::to_string(report.damageColumn.value_or(0));
    }
    // An element number of 0 is treated like an absent one, since request elements are counted
    // from 1.
    if (report.damageElement && *report.damageElement > 0) {
      text += ", request element " + std::to_string(*report.damageElement);
      if (!report.damageName.empty()) text += " <" + report.damageName + ">";
    }
    text += ")";
  }
  return text;
}

// 1009 as the library's report tells it; nothing where the probe knows better.
std::optional<Outcome> ReportedFailure(const ImportFacts& facts) {
  const ReportFacts& report = *facts.report;
  // Reads facts.report without a test, so the caller must have made sure it is present. An empty
  // return does not mean success; it sends ImportOutcome on to judge by the probe.
  switch (report.cause) {
    case ZENTAVO_CAUSE_REQUEST_REFUSED:
      return Outcome{kExitRequestRefused, RefusedRequestText(report),
                     Join("fix that request", AcceptedAdvice(report))};
    case ZENTAVO_CAUSE_DOCUMENT_DAMAGED:
    case ZENTAVO_CAUSE_ENCODING:
      return Outcome{kExitDocumentDamaged, "the document is damaged: " + DamageText(report),
                     Join("see 'zvimport check FILE' for where", AcceptedAdvice(report))};
    case ZENTAVO_CAUSE_REQUEST_FILE_UNREADABLE:
      // The lock found by zvimport's own test gives a definite cause and remedy, so it goes before
      // the library's more general message.
      if (facts.fileLocked) {
        return Outcome{kExitUnreadable,
                       "the library cannot open the request file: another program holds it open",
                       "close that program, then import again"};
      }
      return Outcome{kExitUnreadable, "the library cannot read the request file: " + report.message,
                     "check the path, and close any program that holds the file open"};
    case ZENTAVO_CAUSE_COMPANY_NOT_NEW:
      // The probe's count makes the more exact message. When the count is unknown or within the
      // limit, the library's own message is used instead.
      if (CompanyTooBig(facts.product)) return CompanyProblem(facts.product);
      return Outcome{kExitCompanyNotEmpty,
                     "the company open in Zentavo is not new and empty: " + report.message,
                     kNewCompany};
    case ZENTAVO_CAUSE_HOST_TEXT_INVALID:
      return Outcome{kExitFailed, "the library refused the text: " + report.message,
                     "save the document as UTF-8, or import it without --text"};
    case ZENTAVO_CAUSE_OUT_OF_MEMORY:
      return Outcome{kExitFailed, "the library ran out of memory: " + report.message,
                     Join("close other programs and import again into a new company file",
                          AcceptedAdvice(report))};
    // With nothing accepted the same company can take the import again; after that the advice is
    // to start over with a new company file, since the accepted elements stay in it.
    case ZENTAVO_CAUSE_CANCELLED:
      return Outcome{kExitInterrupted, "the import was cancelled",
                     report.elementsAccepted == 0 ? "nothing was imported; import again"
                                                  : AcceptedAdvice(report)};
    case ZENTAVO_CAUSE_PRODUCT_FAILED:
      // When the main window is gone, ImportOutcome has the plainer answer, that Zentavo closed
      // during the import.
      if (!facts.product.running) return std::nullopt;
      return Outcome{kExitProductUnusable, "Zentavo failed during the import: " + report.message,
                     Join("try again; if it persists, restart Zentavo", AcceptedAdvice(report))};
    // This one cause covers both a missing product and an unsuitable version; the probe's findings
    // can tell them apart.
    case ZENTAVO_CAUSE_VERSION_OR_PRESENCE:
      return std::nullopt;
    default:
      return Outcome{kExitFailed, "the import failed: " + report.message,
                     Join("report it with the document", AcceptedAdvice(report))};
  }
}

}  // namespace

// Returns string literals, so the result needs no freeing and stays valid. A cause without a case
// here becomes "other" rather than a null pointer.
const char* ReportCauseName(int cause) {
  switch (cause) {
    case ZENTAVO_CAUSE_NONE:
      return "none";
    case ZENTAVO_CAUSE_REQUEST_FILE_UNREADABLE:
      return "request_file_unreadable";
    case ZENTAVO_CAUSE_DOCUMENT_DAMAGED:
      return "document_damaged";
    case ZENTAVO_CAUSE_ENCODING:
      return "encoding";
    case ZENTAVO_CAUSE_COMPANY_NOT_NEW:
      return "company_not_new";
    case ZENTAVO_CAUSE_REQUEST_REFUSED:
      return "request_refused";
    case ZENTAVO_CAUSE_PRODUCT_FAILED:
      return "product_failed";
    case ZENTAVO_CAUSE_VERSION_OR_PRESENCE:
      return "version_or_presence";
    case ZENTAVO_CAUSE_HOST_TEXT_INVALID:
      return "host_text_invalid";
    case ZENTAVO_CAUSE_OUT_OF_MEMORY:
      return "out_of_memory";
    case ZENTAVO_CAUSE_CANCELLED:
      return "cancelled";
    default:
      return "other";
  }
}

std::string RefusalSummary(size_t refused) {
  return "imported, but Zentavo refused " + std::to_string(refused) +
         " requests; the company holds the rest";
}

// The result is never empty, even for 0.0.0, so an empty version in ProductFindings can stand for
// one that could not be read.
std::string VersionText(short first, short second, short third) {
  return std::to_string(first) + "." + std::to_string(second) + "." + std::to_string(third);
}

// Stops at the first finding that failed, because the later ones were not obtained. The text
// therefore has one to three lines, each ending in a line break, and a version that is too old
// does not stop the company line from being written.
std::string FormatFindings(const ProductFindings& product, const std::string& requiredVersion) {
  if (!product.running) return "Zentavo: not running (no Zentavo main window)\n";
  std::string text = "Zentavo: running\n";
  if (!product.serviceMade) return text + "SDK: its request service cannot be made\n";
  if (product.version.empty()) return text + "SDK: its version cannot be read\n";
  text += "SDK: version " + product.version + ", required " + requiredVersion + ": " +
          (product.versionEnough ? "ok" : "too old") + "\n";
  if (!product.accounts) return text + "company: the account query failed\n";
  return text + "company: " + std::to_string(*product.accounts) + " accounts, at most " +
         std::to_string(product.accountsAllowed) +
         " allowed: " + (CompanyTooBig(product) ? "not new and empty" : "ok") + "\n";
}

Outcome ImportOutcome(const ImportFacts& facts) {
  switch (facts.result) {
    case ZENTAVO_RESULT_SUCCESS:
      // Success of the call does not mean that every request was taken. Refusals are known only
      // from the report, so without one the import counts as a plain success.
      if (facts.report && !facts.report->refusals.empty()) {
        return {kExitImportedWithRefusals, RefusalSummary(facts.report->refusals.size()),
                "fix the refused requests (zvimport lists them; --refusals FILE writes them "
                "all) and import them in a document of their own"};
      }
      return {};
    case ZENTAVO_RESULT_NOT_RUNNING:
      return {kExitProductUnusable,
              "Zentavo is not running (no Zentavo main window); nothing was imported",
              kStartProduct};
    // The probe ran after the import, so its findings name the exact obstacle only if that
    // obstacle is still there.
    case ZENTAVO_RESULT_SDK_TOO_OLD: {
      Outcome outcome = ProductProblem(facts.product, facts.requiredVersion);
      if (outcome.exit == kExitSuccess) {
        // The probe finds nothing wrong now: the product changed meanwhile.
        outcome = {kExitProductUnusable,
                   "Zentavo's SDK was not ready or too old when the import began",
                   "try again; if it persists, repair or update the Zentavo installation"};
      }
      // Added after the choice above so that it ends whichever cause was picked.
      outcome.cause += "; nothing was imported";
      return outcome;
    }
    case ZENTAVO_RESULT_STANDARD_EXCEPTION:
      return {kExitFailed, "the library failed inside (a standard-library failure)",
              Join("report it with the document", PartialImportAdvice(facts.submitted))};
    // The only result that leaves the switch without returning; everything below it deals with
    // this one code.
    case ZENTAVO_RESULT_UNKNOWN_EXCEPTION:
      break;
    default:
      return {kExitFailed,
              "the library returned " + std::to_string(facts.result) +
                  ", which this zvimport does not know",
              "use the zvimport that came with this ZentavoBridge.dll"};
  }

  // The library's account goes first because it was there when the import failed, while the probe
  // only sees the state afterwards.
  if (facts.report) {
    if (std::optional<Outcome> reported = ReportedFailure(facts)) return *reported;
  }
  // 1009: the library does not say which of its causes it was.
  const bool nothingSubmitted = !facts.submitted || *facts.submitted == 0;
  // Tested ahead of ProductProblem, which would say only that Zentavo is not running and lose the
  // fact that it went away during the import.
  if (!facts.product.running) {
    return {kExitProductUnusable, "Zentavo closed during the import",
            Join("start Zentavo again", PartialImportAdvice(facts.submitted))};
  }
  Outcome product = ProductProblem(facts.product, facts.requiredVersion);
  if (product.exit != kExitSuccess) {
    product.nextStep = Join(product.nextStep, PartialImportAdvice(facts.submitted));
    return product;
  }
  if (nothingSubmitted && CompanyTooBig(facts.product)) return CompanyProblem(facts.product);
  if (nothingSubmitted && facts.fileLocked) {
    return {kExitUnreadable,
            "the library cannot open the request file: another program holds it open",
            "close that program, then import again"};
  }
  if (facts.foundDamagedAfter) {
    return {kExitDocumentDamaged, "the document is damaged",
            Join("see 'zvimport check FILE' for where", PartialImportAdvice(facts.submitted))};
  }
  // What remains once the other causes have been ruled out, which is why the advice points to
  // Zentavo's own log. The cause calls the document sound XML only if the check really ran
  // beforehand.
  return {kExitRequestRefused,
          facts.checkedSound ? "Zentavo refused a request of the document, which is sound XML"
                             : "Zentavo refused a request of the document",
          Join("see Zentavo's own log for the request it refused",
               PartialImportAdvice(facts.submitted))};
}

Outcome DamagedDocumentOutcome(const std::string& file) {
  return {kExitDocumentDamaged, "the document is damaged; nothing was imported",
          "fix the document where the check says, confirm with 'zvimport check " + file +
              "', and import again (--no-check skips this check, not the library's own reading, "
              "which refuses a document it cannot cut before anything is imported)"};
}

// Unlike a failed import, these results need no probe: each code names its cause, and the default
// catches codes from a library that does not match this program.
Outcome NewCompanyOutcome(int result) {
  switch (result) {
    case ZENTAVO_RESULT_SUCCESS:
      return {};
    case ZENTAVO_RESULT_NOT_RUNNING:
      return {kExitProductUnusable, "Zentavo is not running (no Zentavo main window)",
              kStartProduct};
    case ZENTAVO_RESULT_NO_FILE_CHOSEN:
      return {kExitFailed, "no file was chosen in the dialog; nothing happened",
              "run new-company again and choose where the company file goes"};
    case ZENTAVO_RESULT_NOT_REGISTERED:
      return {kExitProductUnusable, "Zentavo's automation object is not registered",
              "repair the Zentavo installation"};
    case ZENTAVO_RESULT_NO_CONNECTION:
      return {kExitProductUnusable, "Zentavo's automation object could not be made",
              "make sure Zentavo runs as the same user and shows no dialog, then try again"};
    case ZENTAVO_RESULT_FILE_NOT_CREATED:
      return {kExitFailed, "Zentavo did not create the company file",
              "choose a folder you can write to and a name that is not in use"};
    default:
      return {
          kExitFailed,
          "the library returned " + std::to_string(result) + ", which this zvimport does not know",
          "use the zvimport that came with this ZentavoBridge.dll"};
  }
}

Outcome StatusOutcome(const ProductFindings& product, const std::string& requiredVersion,
                      bool libraryUsable) {
  Outcome outcome = ProductProblem(product, requiredVersion);
  if (outcome.exit != kExitSuccess) return outcome;
  // An unanswered query is a problem of its own here. It has to be tested before CompanyTooBig,
  // which returns false for an unknown count and would let the status pass.
  if (!product.accounts) {
    return {kExitProductUnusable, "the open company does not answer the account query",
            "make sure a company file is open in Zentavo and no dialog is showing"};
  }
  if (CompanyTooBig(product)) return CompanyProblem(product);
  // Comes last, so a problem with the product or the company is reported ahead of an unusable DLL;
  // the caller sees one problem at a time.
  if (!libraryUsable) {
    return {kExitLibraryUnusable, "ZentavoBridge.dll cannot be used",
            "put the ZentavoBridge.dll of this kit beside zvimport.exe, or name it with --dll"};
  }
  return {};
}

}  // namespace zvimport
