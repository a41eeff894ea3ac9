/*
 * Decides from a request file's first bytes how the file is to be read: a byte order mark settles
 * it, otherwise the encoding named in an XML declaration, otherwise the default choice. A declared
 * label is trimmed, folded and looked up among the refused encodings, then among the UTF-16
 * labels, which count as no declaration, then among those with a Windows code page. A refusal is
 * returned inside the RequestEncodingChoice, not thrown. The last two functions turn a choice
 * already made back to the ANSI code page, as the document scan does when declared UTF-8 proves
 * ill-formed.
 */
#include "segmentation/request_encoding.h"

#include <cstddef>
#include <string_view>

#include "segmentation/xml_lexing.h"

namespace zb {

namespace {

// Blanks as the label table's matching strips them: ASCII white space.
bool IsLabelBlank(char c) { return IsXmlBlank(c) || c == '\f'; }

// The label's encoding and the Windows code page that reads it; 0 where
// Windows has none.
struct KnownLabel {
  // In lower case and without blanks, since the folded and trimmed key must equal it byte for
  // byte.
  std::string_view label;
  // The encoding that is really meant, which may differ from the label: "latin1" and "us-ascii"
  // both give windows-1252.
  std::string_view name;
  // With 0 the label is handled as an unknown one, although its encoding has a name here: "latin6"
  // ends that way.
  uint32_t codePage;
};

// The labels browsers accept for the encodings that cut byte-wise, by the
// encoding each one means.
constexpr KnownLabel kKnownLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8", kUtf8CodePage},
    {"unicode11utf8", "UTF-8", kUtf8CodePage},
    {"unicode20utf8", "UTF-8", kUtf8CodePage},
    {"utf-8", "UTF-8", kUtf8CodePage},
    {"utf8", "UTF-8", kUtf8CodePage},
    {"x-unicode20utf8", "UTF-8", kUtf8CodePage},
    {"866", "IBM866", 866},
    {"cp866", "IBM866", 866},
    {"csibm866", "IBM866", 866},
    {"ibm866", "IBM866", 866},
    {"csisolatin2", "ISO-8859-2", 28592},
    {"iso-8859-2", "ISO-8859-2", 28592},
    {"iso-ir-101", "ISO-8859-2", 28592},
    {"iso8859-2", "ISO-8859-2", 28592},
    {"iso88592", "ISO-8859-2", 28592},
    {"iso_8859-2", "ISO-8859-2", 28592},
    {"iso_8859-2:1987", "ISO-8859-2", 28592},
    {"l2", "ISO-8859-2", 28592},
    {"latin2", "ISO-8859-2", 28592},
    {"csisolatin3", "ISO-8859-3", 28593},
    {"iso-8859-3", "ISO-8859-3", 28593},
    {"iso-ir-109", "ISO-8859-3", 28593},
    {"iso8859-3", "ISO-8859-3", 28593},
    {"iso88593", "ISO-8859-3", 28593},
    {"iso_8859-3", "ISO-8859-3", 28593},
    {"iso_8859-3:1988", "ISO-8859-3", 28593},
    {"l3", "ISO-8859-3", 28593},
    {"latin3", "ISO-8859-3", 28593},
    {"csisolatin4", "ISO-8859-4", 28594},
    {"iso-8859-4", "ISO-8859-4", 28594},
    {"iso-ir-110", "ISO-8859-4", 28594},
    {"iso8859-4", "ISO-8859-4", 28594},
    {"iso88594", "ISO-8859-4", 28594},
    {"iso_8859-4", "ISO-8859-4", 28594},
    {"iso_8859-4:1988", "ISO-8859-4", 28594},
    {"l4", "ISO-8859-4", 28594},
    {"latin4", "ISO-8859-4", 28594},
    {"csisolatincyrillic", "ISO-8859-5", 28595},
    {"cyrillic", "ISO-8859-5", 28595},
    {"iso-8859-5", "ISO-8859-5", 28595},
    {"iso-ir-144", "ISO-8859-5", 28595},
    {"iso8859-5", "ISO-8859-5", 28595},
    {"iso88595", "ISO-8859-5", 28595},
    {"iso_8859-5", "ISO-8859-5", 28595},
    {"iso_8859-5:1988", "ISO-8859-5", 28595},
    {"arabic", "ISO-8859-6", 28596},
    {"asmo-708", "ISO-8859-6", 28596},
    {"csiso88596e", "ISO-8859-6", 28596},
    {"csiso88596i", "ISO-8859-6", 28596},
    {"csisolatinarabic", "ISO-8859-6", 28596},
    {"ecma-114", "ISO-8859-6", 28596},
    {"iso-8859-6", "ISO-8859-6", 28596},
    {"iso-8859-6-e", "ISO-8859-6", 28596},
    {"iso-8859-6-i", "ISO-8859-6", 28596},
    {"iso-ir-127", "ISO-8859-6", 28596},
    {"iso8859-6", "ISO-8859-6", 28596},
    {"iso88596", "ISO-8859-6", 28596},
    {"iso_8859-6", "ISO-8859-6", 28596},
    {"iso_8859-6:1987", "ISO-8859-6", 28596},
    {"csisolatingreek", "ISO-8859-7", 28597},
    {"ecma-118", "ISO-8859-7", 28597},
    {"elot_928", "ISO-8859-7", 28597},
    {"greek", "ISO-8859-7", 28597},
    {"greek8", "ISO-8859-7", 28597},
    {"iso-8859-7", "ISO-8859-7", 28597},
    {"iso-ir-126", "ISO-8859-7", 28597},
    {"iso8859-7", "ISO-8859-7", 28597},
    {"iso88597", "ISO-8859-7", 28597},
    {"iso_8859-7", "ISO-8859-7", 28597},
    {"iso_8859-7:1987", "ISO-8859-7", 28597},
    {"sun_eu_greek", "ISO-8859-7", 28597},
    {"csiso88598e", "ISO-8859-8", 28598},
    {"csisolatinhebrew", "ISO-8859-8", 28598},
    {"hebrew", "ISO-8859-8", 28598},
    {"iso-8859-8", "ISO-8859-8", 28598},
    {"iso-8859-8-e", "ISO-8859-8", 28598},
    {"iso-ir-138", "ISO-8859-8", 28598},
    {"iso8859-8", "ISO-8859-8", 28598},
    {"iso88598", "ISO-8859-8", 28598},
    {"iso_8859-8", "ISO-8859-8", 28598},
    {"iso_8859-8:1988", "ISO-8859-8", 28598},
    {"visual", "ISO-8859-8", 28598},
    {"csiso88598i", "ISO-8859-8-I", 38598},
    {"iso-8859-8-i", "ISO-8859-8-I", 38598},
    {"logical", "ISO-8859-8-I", 38598},
    {"csisolatin6", "ISO-8859-10", 0},
    {"iso-8859-10", "ISO-8859-10", 0},
    {"iso-ir-157", "ISO-8859-10", 0},
    {"iso8859-10", "ISO-8859-10", 0},
    {"iso885910", "ISO-8859-10", 0},
    {"l6", "ISO-8859-10", 0},
    {"latin6", "ISO-8859-10", 0},
    {"iso-8859-13", "ISO-8859-13", 28603},
    {"iso8859-13", "ISO-8859-13", 28603},
    {"iso885913", "ISO-8859-13", 28603},
    {"iso-8859-14", "ISO-8859-14", 0},
    {"iso8859-14", "ISO-8859-14", 0},
    {"iso885914", "ISO-8859-14", 0},
    {"csisolatin9", "ISO-8859-15", 28605},
    {"iso-8859-15", "ISO-8859-15", 28605},
    {"iso8859-15", "ISO-8859-15", 28605},
    {"iso885915", "ISO-8859-15", 28605},
    {"iso_8859-15", "ISO-8859-15", 28605},
    {"l9", "ISO-8859-15", 28605},
    {"iso-8859-16", "ISO-8859-16", 0},
    {"cskoi8r", "KOI8-R", 20866},
    {"koi", "KOI8-R", 20866},
    {"koi8", "KOI8-R", 20866},
    {"koi8-r", "KOI8-R", 20866},
    {"koi8_r", "KOI8-R", 20866},
    {"koi8-ru", "KOI8-U", 21866},
    {"koi8-u", "KOI8-U", 21866},
    {"csmacintosh", "macintosh", 10000},
    {"mac", "macintosh", 10000},
    {"macintosh", "macintosh", 10000},
    {"x-mac-roman", "macintosh", 10000},
    {"dos-874", "windows-874", 874},
    {"iso-8859-11", "windows-874", 874},
    {"iso8859-11", "windows-874", 874},
    {"iso885911", "windows-874", 874},
    {"tis-620", "windows-874", 874},
    {"windows-874", "windows-874", 874},
    {"cp1250", "windows-1250", 1250},
    {"windows-1250", "windows-1250", 1250},
    {"x-cp1250", "windows-1250", 1250},
    {"cp1251", "windows-1251", 1251},
    {"windows-1251", "windows-1251", 1251},
    {"x-cp1251", "windows-1251", 1251},
    {"ansi_x3.4-1968", "windows-1252", 1252},
    {"ascii", "windows-1252", 1252},
    {"cp1252", "windows-1252", 1252},
    {"cp819", "windows-1252", 1252},
    {"csisolatin1", "windows-1252", 1252},
    {"ibm819", "windows-1252", 1252},
    {"iso-8859-1", "windows-1252", 1252},
    {"iso-ir-100", "windows-1252", 1252},
    {"iso8859-1", "windows-1252", 1252},
    {"iso88591", "windows-1252", 1252},
    {"iso_8859-1", "windows-1252", 1252},
    {"iso_8859-1:1987", "windows-1252", 1252},
    {"l1", "windows-1252", 1252},
    {"latin1", "windows-1252", 1252},
    {"us-ascii", "windows-1252", 1252},
    {"windows-1252", "windows-1252", 1252},
    {"x-cp1252", "windows-1252", 1252},
    {"cp1253", "windows-1253", 1253},
    {"windows-1253", "windows-1253", 1253},
    {"x-cp1253", "windows-1253", 1253},
    {"cp1254", "windows-1254", 1254},
    {"csisolatin5", "windows-1254", 1254},
    {"iso-8859-9", "windows-1254", 1254},
    {"iso-ir-148", "windows-1254", 1254},
    {"iso8859-9", "windows-1254", 1254},
    {"iso88599", "windows-1254", 1254},
    {"iso_8859-9", "windows-1254", 1254},
    {"iso_8859-9:1989", "windows-1254", 1254},
    {"l5", "windows-1254", 1254},
    {"latin5", "windows-1254", 1254},
    {"windows-1254", "windows-1254", 1254},
    {"x-cp1254", "windows-1254", 1254},
    {"cp1255", "windows-1255", 1255},
    {"windows-1255", "windows-1255", 1255},
    {"x-cp1255", "windows-1255", 1255},
    {"cp1256", "windows-1256", 1256},
    {"windows-1256", "windows-1256", 1256},
    {"x-cp1256", "windows-1256", 1256},
    {"cp1257", "windows-1257", 1257},
    {"windows-1257", "windows-1257", 1257},
    {"x-cp1257", "windows-1257", 1257},
    {"cp1258", "windows-1258", 1258},
    {"windows-1258", "windows-1258", 1258},
    {"x-cp1258", "windows-1258", 1258},
    {"x-mac-cyrillic", "x-mac-cyrillic", 10007},
    {"x-mac-ukrainian", "x-mac-cyrillic", 10007},
    {"chinese", "GBK", 936},
    {"csgb2312", "GBK", 936},
    {"csiso58gb231280", "GBK", 936},
    {"gb2312", "GBK", 936},
    {"gb_2312", "GBK", 936},
    {"gb_2312-80", "GBK", 936},
    {"gbk", "GBK", 936},
    {"iso-ir-58", "GBK", 936},
    {"x-gbk", "GBK", 936},
    {"gb18030", "gb18030", 54936},
    {"big5", "Big5", 950},
    {"big5-hkscs", "Big5", 950},
    {"cn-big5", "Big5", 950},
    {"csbig5", "Big5", 950},
    {"x-x-big5", "Big5", 950},
    {"cseucpkdfmtjapanese", "EUC-JP", 20932},
    {"euc-jp", "EUC-JP", 20932},
    {"x-euc-jp", "EUC-JP", 20932},
    {"csshiftjis", "Shift_JIS", 932},
    {"ms932", "Shift_JIS", 932},
    {"ms_kanji", "Shift_JIS", 932},
    {"shift-jis", "Shift_JIS", 932},
    {"shift_jis", "Shift_JIS", 932},
    {"sjis", "Shift_JIS", 932},
    {"windows-31j", "Shift_JIS", 932},
    {"x-sjis", "Shift_JIS", 932},
    {"cseuckr", "EUC-KR", 949},
    {"csksc56011987", "EUC-KR", 949},
    {"euc-kr", "EUC-KR", 949},
    {"iso-ir-149", "EUC-KR", 949},
    {"korean", "EUC-KR", 949},
    {"ks_c_5601-1987", "EUC-KR", 949},
    {"ks_c_5601-1989", "EUC-KR", 949},
    {"ksc5601", "EUC-KR", 949},
    {"ksc_5601", "EUC-KR", 949},
    {"windows-949", "EUC-KR", 949},
    {"x-user-defined", "x-user-defined", 0},
};

// A file whose declaration is readable byte by byte is no UTF-16 file,
// whatever the label says: such a file is read as if it declared nothing.
constexpr std::string_view kUtf16Labels[] = {
    "csunicode",   "iso-10646-ucs-2", "ucs-2",    "unicode",  "unicodefeff",
    "unicodefffe", "utf-16",          "utf-16be", "utf-16le",
};

// Labels of one encoding share one message, so |refusal| points at one of the constants below,
// which last as long as the program.
struct RefusedLabel {
  std::string_view label;
  const char* refusal;
};

// Each names its encoding, so that whoever exported the file knows what to
// change.
constexpr char kIso2022Jp[] =
    "Internal error: The xml file is encoded in ISO-2022-JP, which cannot be read in pieces.  "
    "Save it as UTF-8 and try again.";
// Shift bytes switch between ASCII and two-byte characters made of bytes below 0x80. A byte equal
// to "<" may therefore be half a character, and a piece cut from the middle has lost the shift
// state.
constexpr char kIso2022Kr[] =
    "Internal error: The xml file is encoded in ISO-2022-KR, which cannot be read in pieces.  "
    "Save it as UTF-8 and try again.";
// Escape sequences and shift bytes carry state here too, so a chunk could not be decoded without
// everything before it.
constexpr char kIso2022Cn[] =
    "Internal error: The xml file is encoded in ISO-2022-CN, which cannot be read in pieces.  "
    "Save it as UTF-8 and try again.";
// "~{" and "~}" switch between ASCII and two-byte characters of 7-bit bytes, so the meaning of a
// byte depends on what came before it.
constexpr char kHzGb2312[] =
    "Internal error: The xml file is encoded in HZ-GB-2312, which cannot be read in pieces.  "
    "Save it as UTF-8 and try again.";
// A "+" opens a run of base64 whose letters are parts of other characters, and "<" itself may be
// written inside such a run, where a search for the byte misses it.
constexpr char kUtf7[] =
    "Internal error: The xml file is encoded in UTF-7, which cannot be read in pieces.  Save it "
    "as UTF-8 and try again.";
// Serves the declared labels and the byte order mark alike. Each ASCII character takes four bytes
// here, three of them NUL, and the chunker's searches stop at a NUL.
constexpr char kUtf32[] =
    "Internal error: The xml file is encoded in UTF-32, which cannot be read in pieces.  Save it "
    "as UTF-8 and try again.";
// Used for the labels that NamesEbcdic recognizes; they have no entries in the table below.
constexpr char kEbcdic[] =
    "Internal error: The xml file is encoded in EBCDIC, which cannot be read in pieces.  Save it "
    "as UTF-8 and try again.";

// Compared whole with the folded key, so an entry with a capital letter would never match. EBCDIC
// is absent because its labels are told by their number.
constexpr RefusedLabel kRefusedLabels[] = {
    {"csiso2022jp", kIso2022Jp},
    {"iso-2022-jp", kIso2022Jp},
    {"csiso2022kr", kIso2022Kr},
    {"iso-2022-kr", kIso2022Kr},
    {"iso-2022-cn", kIso2022Cn},
    {"iso-2022-cn-ext", kIso2022Cn},
    {"hz-gb-2312", kHzGb2312},
    {"utf-7", kUtf7},
    {"utf7", kUtf7},
    {"unicode-1-1-utf-7", kUtf7},
    {"csunicode11utf7", kUtf7},
    {"x-unicode20utf7", kUtf7},
    {"utf-32", kUtf32},
    {"utf-32le", kUtf32},
    {"utf-32be", kUtf32},
    {"utf32", kUtf32},
    {"ucs-4", kUtf32},
    {"iso-10646-ucs-4", kUtf32},
    {"csucs4", kUtf32},
};

// The EBCDIC code pages, whose letters and digits lie above 0x7F and whose
// "<" is 0x4C.
constexpr unsigned kEbcdicCodePages[] = {
    37,  273, 277, 278,  280,  284,  285,  290,  297,  420,  423,  424,  500,  870,  871,  875,
    880, 905, 924, 1025, 1026, 1047, 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149};

// A |text| shorter than |start| is simply unequal: substr cuts the length down to what is there.
bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// "ebcdic-...", or "ibm", "cp" or "csibm" before the number of an EBCDIC code
// page ("ibm037", "cp1047", "ibm01140").
bool NamesEbcdic(std::string_view label) {
  // Whatever follows this start is accepted; no number is looked for.
  if (StartsWith(label, "ebcdic")) return true;
  std::string_view number;
  // The first prefix that fits wins, so each form with a hyphen must stand before the one without:
  // taken by "ibm", "ibm-037" would leave "-037", which fails the digit test below.
  for (const std::string_view prefix : {"csibm", "ibm-", "ibm", "cp-", "cp"}) {
    if (StartsWith(label, prefix)) {
      number = label.substr(prefix.size());
      break;
    }
  }
  // A bare prefix names no code page. Five digits are enough for "01140" and keep |value| at 99999
  // or less, so it cannot overflow.
  if (number.empty() || number.size() > 5) return false;
  unsigned value = 0;
  for (const char digit : number) {
    if (digit < '0' || digit > '9') return false;
    // Leading zeros drop out by themselves: "037" becomes 37 and "01140" becomes 1140, as the list
    // has them.
    value = value * 10 + static_cast<unsigned>(digit - '0');
  }
  for (const unsigned codePage : kEbcdicCodePages) {
    if (value == codePage) return true;
  }
  // A number outside the list is no refusal: "cp1252" gets here and is then found among the known
  // labels.
  return false;
}

// The value of the encoding pseudo-attribute of an XML declaration at the
// start of |text|; none when there is no declaration, it names no encoding
// or it is malformed before the encoding.
std::optional<std::string_view> DeclaredLabel(std::string_view text) {
  constexpr std::string_view kOpen = "<?xml";
  if (text.substr(0, kOpen.size()) != kOpen) return std::nullopt;
  size_t at = kOpen.size();
  // Without this blank the text is some other instruction, such as "<?xml-stylesheet".
  if (at >= text.size() || !IsXmlBlank(text[at])) return std::nullopt;

  // Each turn takes one name="value" pair. In <?xml version="1.0" encoding='utf-8'?> the first
  // turn passes over version and the second returns utf-8. A turn that does not return has
  // consumed at least an equals sign and two quotes, so the loop ends.
  while (true) {
    while (at < text.size() && IsXmlBlank(text[at])) ++at;
    // The "?" begins the end of the declaration: all its pairs were read and none was the
    // encoding.
    if (at >= text.size() || text[at] == '?') return std::nullopt;

    const size_t nameStart = at;
    while (at < text.size() && !IsXmlBlank(text[at]) && text[at] != '=' && text[at] != '?') ++at;
    const std::string_view name = text.substr(nameStart, at - nameStart);

    while (at < text.size() && IsXmlBlank(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') return std::nullopt;
    ++at;
    while (at < text.size() && IsXmlBlank(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;

    const char quote = text[at++];
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    // If |text| stops before that quote, the label is cut short and counts as none.
    const size_t valueEnd = text.find(quote, at);
    if (valueEnd == std::string_view::npos) return std::nullopt;
    const std::string_view value = text.substr(at, valueEnd - at);
    at = valueEnd + 1;

    // The comparison is exact, so "Encoding" is passed over like any other name. The result views
    // the caller's bytes and is valid only as long as they are.
    if (name == "encoding") return value;
  }
}

// Makes the choice for a file with a byte order mark of |markLength| bytes. The reason set here
// matters later: the document scan refuses ill-formed UTF-8 in a marked file, where it lets a
// declared one fall back to ANSI. The label stays unset, as the declaration is not read.
RequestEncodingChoice ByMark(RequestEncodingForm form, uint32_t codePage, std::string_view name,
                             int32_t markLength) {
  RequestEncodingChoice choice;
  choice.form = form;
  choice.codePage = codePage;
  choice.reason = RequestEncodingReason::ByteOrderMark;
  choice.markLength = markLength;
  choice.name = name;
  return choice;
}

}  // namespace

// Looks up a declared label. A match in the refused or known tables sets the reason to Declared;
// otherwise the default form, code page and reason stay, and only |label| and perhaps
// |unknownLabel| are filled in.
RequestEncodingChoice ChooseDeclaredEncoding(std::string_view label) {
  RequestEncodingChoice choice;
  // Kept as the file spells it, blanks and capitals included; only |key| is normalized for the
  // lookup. The copy also frees the choice from the buffer that |label| views.
  choice.label = std::string(label);
  size_t from = 0;
  size_t to = label.size();
  while (from < to && IsLabelBlank(label[from])) ++from;
  while (to > from && IsLabelBlank(label[to - 1])) --to;
  std::string key;
  key.reserve(to - from);
  for (size_t i = from; i < to; ++i) key.push_back(FoldAsciiCase(label[i]));

  for (const RefusedLabel& refused : kRefusedLabels) {
    if (key == refused.label) {
      choice.form = RequestEncodingForm::Refused;
      choice.reason = RequestEncodingReason::Declared;
      choice.refusal = refused.refusal;
      return choice;
    }
  }
  if (NamesEbcdic(key)) {
    choice.form = RequestEncodingForm::Refused;
    choice.reason = RequestEncodingReason::Declared;
    choice.refusal = kEbcdic;
    return choice;
  }
  for (const std::string_view utf16 : kUtf16Labels) {
    // The default choice, but with |unknownLabel| left alone: the label is understood, it just
    // cannot be true of a file whose declaration was read byte by byte.
    if (key == utf16) return choice;
  }
  for (const KnownLabel& known : kKnownLabels) {
    if (key == known.label) {
      // Leaves the loop for the unknown-label ending below, since there is no code page to read
      // the file with.
      if (known.codePage == 0) break;
      choice.codePage = known.codePage;
      choice.reason = RequestEncodingReason::Declared;
      choice.name = known.name;
      return choice;
    }
  }
  // Tells this file apart from one that declares nothing, which otherwise gets the same defaults.
  choice.unknownLabel = true;
  return choice;
}

// Marks are tried before the declaration, so a UTF-8 mark wins over a declaration that says
// otherwise. |data| may be just the beginning of a file, provided it reaches past the quote that
// closes the encoding's value.
RequestEncodingChoice ChooseRequestEncoding(const char* data, int32_t size) {
  if (data == nullptr || size <= 0) return RequestEncodingChoice{};
  const std::string_view text(data, static_cast<size_t>(size));
  if (StartsWith(text, "\xEF\xBB\xBF")) {
    return ByMark(RequestEncodingForm::CodePage, kUtf8CodePage, "UTF-8", 3);
  }
  // UTF-32's marks begin with UTF-16's; a file of either with a mark is
  // told by it.
  if (StartsWith(text, std::string_view("\xFF\xFE\0\0", 4)) ||
      StartsWith(text, std::string_view("\0\0\xFE\xFF", 4))) {
    // The two marks above are given with their length because a view made from the bare literal
    // ends at its first NUL: the second would be empty and match every file.
    RequestEncodingChoice choice = ByMark(RequestEncodingForm::Refused, kAnsiCodePage, "UTF-32", 4);
    choice.refusal = kUtf32;
    return choice;
  }
  if (StartsWith(text, "\xFF\xFE")) {
    // The code page passed here does not describe the chunks; for both UTF-16 forms ChunkCodePage
    // answers UTF-8 instead.
    return ByMark(RequestEncodingForm::Utf16LittleEndian, kAnsiCodePage, "UTF-16LE", 2);
  }
  if (StartsWith(text, "\xFE\xFF")) {
    return ByMark(RequestEncodingForm::Utf16BigEndian, kAnsiCodePage, "UTF-16BE", 2);
  }
  // The declaration has to be the very first thing in the file; even a blank before it makes
  // DeclaredLabel find none.
  if (const std::optional<std::string_view> label = DeclaredLabel(text)) {
    return ChooseDeclaredEncoding(*label);
  }
  return RequestEncodingChoice{};
}

// The code page of the chunks' text, which is not always that of the file: chunks of a UTF-16 file
// are in UTF-8. Any other form, a refused one included, gives the choice's own code page.
uint32_t ChunkCodePage(const RequestEncodingChoice& choice) {
  if (choice.form == RequestEncodingForm::Utf16LittleEndian ||
      choice.form == RequestEncodingForm::Utf16BigEndian) {
    return kUtf8CodePage;
  }
  return choice.codePage;
}

// Brings a choice to the state of an unrecognized label after the fact. |name| is cleared because
// that encoding is no longer used, while |label| still holds what the file declared.
void TreatAsUnknownLabel(RequestEncodingChoice& choice) {
  choice.codePage = kAnsiCodePage;
  choice.reason = RequestEncodingReason::AnsiDefault;
  choice.name = std::string_view();
  choice.unknownLabel = true;
}

// Switches a choice to ANSI and records |offset|, the place in the document of the first byte that
// is not UTF-8. The new reason keeps this apart from a plain ANSI default, and form and label stay
// as they were.
void FallBackToAnsi(RequestEncodingChoice& choice, int64_t offset) {
  choice.codePage = kAnsiCodePage;
  choice.reason = RequestEncodingReason::Utf8Fallback;
  choice.name = std::string_view();
  choice.firstInvalidByte = offset;
}

}  // namespace zb
