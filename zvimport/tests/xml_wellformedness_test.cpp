/*
 * Drives the XML checker through tables of short texts, each paired with the byte where damage is
 * expected, and compares verdict, place, offset and part of the sentence. A header leaves its
 * elements open, a request element is read inside them, and the document's end closes them; an
 * offset counts from the start of whichever of the three parts the damage's place names.
 * CheckRequestElement judges one element in a single call. XmlElementChecker is built once from a
 * header and then takes Begin (or BeginEnd for the document's end), Feed for each piece and Finish
 * for the verdict, in that order and as often as needed.
 */
#include "xml_wellformedness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zvimport {
namespace {

// Leaves two elements open, ZVXML and inside it ZVXMLMsgsRq, and declares no namespace prefix. The
// rows that expect "xsi" to be undeclared depend on that, so a declaration added here would turn
// them into sound elements.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = "
    "\"stopOnError\">";
// Generated XML declares its schema instance prefix on the root.
const std::string kNamespaceHeader =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE ZVXML>\n<ZVXML "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n<ZVXMLMsgsRq "
    "xmlns:zv=\"urn:zv\" onError=\"stopOnError\">";

// Negative, because 0 is a real offset: text or a CDATA section before the element is damage at
// byte 0.
constexpr int64_t kAccepted = -1;

// One row of the tables below. The defaults let a sound row stop after its offset; a row that
// needs another header must also spell out the sentence part before it, as the fields are filled
// by position. The header is held by pointer to a string at namespace scope, which outlives the
// copies of the rows that GoogleTest keeps.
struct ElementCase {
  const char* name;
  std::string element;
  // Counted in bytes from the start of the element, beginning at 0. In "<A>Fish & Chips</A>" the
  // tag takes bytes 0 to 2, "Fish" 3 to 6 and the blank 7, so the ampersand is at 8.
  int64_t damageAt;  // kAccepted when sound
  // Looked for anywhere in the sentence, and only when damage is expected. An empty part is found
  // in every sentence, so it leaves the wording untested.
  const char* sentencePart = "";
  const std::string* header = &kHeader;
};

// GoogleTest finds this through argument-dependent lookup when it prints a parameter, so it has to
// stay in the namespace of ElementCase.
void PrintTo(const ElementCase& c, std::ostream* out) { *out << c.name; }

// The row's name becomes part of the test's name. It must therefore be unique within its table and
// hold only letters, digits and underscores.
std::string PrintName(const testing::TestParamInfo<ElementCase>& info) { return info.param.name; }

// The element's bytes in a buffer of exactly their size, so that the
// sanitizer sees a read past the last one (a string's terminator would hide
// it).
class ExactBytes {
 public:
  // Copies by iterators and not as a C string, so the row with a NUL inside its text keeps the
  // bytes after it.
  explicit ExactBytes(const std::string& text) : bytes_(text.begin(), text.end()) {}
  // Borrows the vector's memory, so the view may be used only while this object lives. The tests
  // keep the object in a named variable for that reason.
  std::string_view view() const { return std::string_view(bytes_.data(), bytes_.size()); }

 private:
  std::vector<char> bytes_;
};

class ElementVerdict : public testing::TestWithParam<ElementCase> {};

// The verdict on the whole element is first compared with the row and then serves as the yardstick
// for the streamed runs, which must give the same offset and the same sentence.
TEST_P(ElementVerdict, WholeAndInPiecesOfEveryLength) {
  const ElementCase& c = GetParam();
  const ExactBytes element(c.element);
  const std::optional<XmlDamage> damage = CheckRequestElement(*c.header, element.view());
  if (c.damageAt == kAccepted) {
    // The operands after << are evaluated only when the expectation fails, and it fails only when
    // damage holds a value, so the dereference is sound. The other messages of this form rely on
    // the same.
    EXPECT_FALSE(damage) << damage->offset << ": " << damage->sentence;
  } else {
    // An assertion and not an expectation, because the lines after it dereference the damage.
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->place, XmlDamage::Place::kElement);
    EXPECT_EQ(damage->offset, c.damageAt) << damage->sentence;
    EXPECT_NE(damage->sentence.find(c.sentencePart), std::string::npos) << damage->sentence;
  }
  // The verdict, and where the damage is, do not depend on where the pieces
  // of a stream end, inside a character or a name included.
  XmlElementChecker checker(*c.header);
  // Length 1 cuts at every byte; the longer ones move the cuts about. In pieces of two, "<A>&amp
  // chips</A>" arrives as "<A", ">&", "am", "p " and so on: the missing semicolon shows only in
  // the fourth piece, yet the damage must still be reported at byte 3, in the second. Using one
  // checker for the seven lengths also shows that Begin clears what the run before left behind.
  for (size_t pieceLength = 1; pieceLength <= 7; ++pieceLength) {
    checker.Begin();
    for (size_t at = 0; at < c.element.size(); at += pieceLength) {
      // The buffer is freed before the next piece is fed, so the sanitizer also sees a checker
      // that holds on to a pointer into an earlier piece. The last piece may be shorter, as substr
      // stops at the end of the text.
      const ExactBytes piece(c.element.substr(at, pieceLength));
      // A false return only ends the feeding; the damage itself comes from Finish, which is called
      // either way.
      if (!checker.Feed(piece.view())) break;
    }
    const std::optional<XmlDamage> streamed = checker.Finish();
    // Must stop the test on a mismatch: the block below dereferences the streamed damage on the
    // strength of the whole element's having a value.
    ASSERT_EQ(streamed.has_value(), damage.has_value()) << "pieces of " << pieceLength;
    if (damage) {
      EXPECT_EQ(streamed->offset, damage->offset) << "pieces of " << pieceLength;
      EXPECT_EQ(streamed->sentence, damage->sentence);
    }
  }
}

// Sound elements that lie close to a refusal. U+0483 may begin a name, while U+00B7 and U+0300 may
// only follow, and the refused table has those two in first place. "]]>" may stand in an attribute
// value, but text may hold only "]] >", with the blank. The backslash in "data?\?>" keeps the
// compiler from seeing a trigraph, so the instruction's data ends in a question mark right before
// the closing "?>". Literals are split before an "e" because a hex escape would take that letter
// as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Sound, ElementVerdict,
    testing::Values(
        ElementCase{"plain", "<CustomerAddRq requestID = \"1\"><Name>A</Name></CustomerAddRq>",
                    kAccepted},
        ElementCase{"predefined_entities_and_references",
                    "<A b='&lt;&gt;&amp;&apos;&quot;&#65;&#x1F600;'>&lt;&amp;&#x10FFFF;&#9;</A>",
                    kAccepted},
        ElementCase{
            "utf8_names_and_text",
            "<Stra\xC3\x9F"
            "e \xC3\xA9t\xC3\xA9=\"M\xC3\xBCnchen\">\xE2\x80\x94 \xF0\x9F\x98\x80</Stra\xC3\x9F"
            "e>",
            kAccepted},
        ElementCase{"fifth_edition_name_characters", "<\xD2\x83x a\xC2\xB7\xCC\x80=\"1\"/>",
                    kAccepted},
        ElementCase{"comments_cdata_and_instructions",
                    "<!-- before --><A><!-- in - it --><![CDATA[<b>&]]]]><?pi data?\?><?xml-x?>"
                    "</A><!-- after --><?after?>\n",
                    kAccepted},
        ElementCase{"blanks_in_tags", "<A\n\ta = 'x'\r\n b=\"y\" ></A\n>", kAccepted},
        ElementCase{"brackets_in_text_and_values", "<A b=\"]]>\">]] > ]></A>", kAccepted},
        ElementCase{"empty_element", "<A/>", kAccepted},
        ElementCase{"delete_and_line_separator", "<A>\x7F\xC2\x85\xE2\x80\xA8</A>", kAccepted},
        ElementCase{"prefix_of_the_header", "<zv:A xsi:nil=\"true\"><xsi:B/></zv:A>", kAccepted, "",
                    &kNamespaceHeader},
        ElementCase{"prefix_of_its_own", "<p:A xmlns:p=\"urn:p\" p:x=\"1\" x=\"2\"/>", kAccepted},
        ElementCase{"xml_prefix_bound_by_itself",
                    "<A xml:lang=\"de\" xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>",
                    kAccepted},
        ElementCase{"one_local_name_in_two_namespaces",
                    "<A xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" p:x=\"1\" q:x=\"2\"/>", kAccepted},
        ElementCase{"default_namespace_undeclared", "<A xmlns=\"\"/>", kAccepted}),
    PrintName);

// The offsets follow a pattern. A bad reference is placed at its ampersand, a wrong end tag at its
// "<", a repeated attribute at its second name, and something left open at the end of the text:
// "<A><B></B>" gives 10, its length. In the row with two prefixes, &#120; is the letter x, so both
// prefixes mean urn:x. That is seen only if references are resolved before namespaces are
// compared, and the damage is then the name q:b at byte 48.
INSTANTIATE_TEST_SUITE_P(
    Refused, ElementVerdict,
    testing::Values(
        // References.
        ElementCase{"bare_ampersand", "<A>Fish & Chips</A>", 8, "&amp;"},
        ElementCase{"entity_without_semicolon", "<A>&amp chips</A>", 3, "\";\""},
        ElementCase{"undeclared_entity", "<A>&nbsp;</A>", 3, "&nbsp; names no entity"},
        ElementCase{"character_reference_to_nul", "<A>&#0;</A>", 3, "does not allow"},
        ElementCase{"character_reference_to_a_control", "<A b=\"&#5;\"/>", 6, "U+0005"},
        ElementCase{"character_reference_to_a_surrogate", "<A>&#xD800;&#xDC00;</A>", 3, "U+D800"},
        ElementCase{"character_reference_to_fffe", "<A>&#xFFFE;</A>", 3, "U+FFFE"},
        ElementCase{"character_reference_past_the_last", "<A>&#x110000;</A>", 3,
                    "no character at all"},
        ElementCase{"character_reference_long", "<A>&#99999999999999999999;</A>", 3,
                    "no character at all"},
        ElementCase{"character_reference_without_semicolon", "<A>&#65</A>", 3, "\";\""},
        ElementCase{"character_reference_with_a_blank", "<A>&# 65;</A>", 3, "&#digits;"},
        ElementCase{"character_reference_bad_hex_digit", "<A>&#x4G;</A>", 3, "&#digits;"},
        ElementCase{"character_reference_capital_x", "<A>&#X58;</A>", 3, "small x"},
        ElementCase{"character_reference_without_digits", "<A>&#x;</A>", 3, "&#digits;"},
        ElementCase{"ampersand_in_a_value", "<A b=\"Fish & Chips\"/>", 11, "&amp;"},
        // Attributes.
        ElementCase{"attribute_twice", "<A b=\"1\" c=\"2\" b=\"3\"/>", 15, "given twice"},
        ElementCase{"attribute_twice_by_two_prefixes",
                    "<A xmlns:p=\"urn:x\" xmlns:q=\"urn:&#120;\" p:b=\"1\" q:b=\"2\"/>", 48,
                    "one attribute of one namespace"},
        ElementCase{"no_blank_between_attributes", "<A b=\"1\"c=\"2\"/>", 8, "without a blank"},
        ElementCase{"attribute_name_starting_with_a_digit", "<A 1b=\"1\"/>", 3, "no attribute"},
        ElementCase{"attribute_without_value", "<A b></A>", 4, "has no value"},
        ElementCase{"attribute_value_without_quotes", "<A b=1/>", 5, "quotes"},
        ElementCase{"less_than_in_a_value", "<A b=\"<\"/>", 6, "&lt;"},
        ElementCase{"less_than_in_an_unclosed_value", "<A b=\"1></A>", 8, "\"<\""},
        ElementCase{"value_never_closed", "<A b=\"1>", 8, "an attribute value"},
        ElementCase{"piece_ends_after_a_value", "<a b=\"c\"", 8, "inside a tag"},
        ElementCase{"piece_ends_after_a_name", "<a b", 4, "inside a tag"},
        // Names.
        ElementCase{"element_name_starting_with_a_combining_mark", "<A><\xCC\x80/></A>", 4,
                    "U+0300 cannot begin a name"},
        ElementCase{"element_name_starting_with_middle_dot", "<A><\xC2\xB7/></A>", 4,
                    "U+00B7 cannot begin"},
        ElementCase{"element_name_starting_with_a_digit", "<A><1/></A>", 3, "begins no tag"},
        ElementCase{"name_with_two_colons", "<a:b:c xmlns:a=\"u\"/>", 1, "at most one"},
        ElementCase{"name_ending_in_a_colon", "<A b:=\"1\"/>", 3, "at most one"},
        ElementCase{"local_name_starting_with_a_hyphen", "<p:-a xmlns:p=\"u\"/>", 1, "at most one"},
        // Characters.
        ElementCase{"fffe_in_text", "<A>\xEF\xBF\xBE</A>", 3, "U+FFFE"},
        ElementCase{"ffff_in_a_value", "<A b=\"\xEF\xBF\xBF\"/>", 6, "U+FFFF"},
        ElementCase{"fffe_in_cdata", "<A><![CDATA[\xEF\xBF\xBE]]></A>", 12, "U+FFFE"},
        ElementCase{"control_character", "<A>\x01</A>", 3, "U+0001"},
        ElementCase{"nul", std::string("<A>\0</A>", 8), 3, "U+0000"},
        ElementCase{"broken_utf8", "<A>\xC3(</A>", 3, "UTF-8"},
        ElementCase{"overlong_utf8", "<A>\xC0\xAF</A>", 3, "UTF-8"},
        ElementCase{"encoded_surrogate", "<A>\xED\xA0\x80</A>", 3, "UTF-8"},
        ElementCase{"ends_inside_a_character", "<A/>\xE2\x82", 4, "inside a UTF-8 character"},
        // Processing instructions, comments, CDATA sections.
        ElementCase{"instruction_named_xml", "<A><?xml version=\"1.0\"?></A>", 3, "in any case"},
        ElementCase{"instruction_named_xml_in_capitals", "<A><?XmL?></A>", 3, "in any case"},
        ElementCase{"instruction_without_target", "<A><? x?></A>", 5, "cannot begin a name"},
        ElementCase{"instruction_target_then_a_question_mark", "<A><?p? x ?></A>", 7,
                    "followed by a blank"},
        ElementCase{"instruction_target_with_a_colon", "<A><?a:b?></A>", 3, "\":\""},
        ElementCase{"two_hyphens_in_a_comment", "<A><!-- a -- b --></A>", 10, "\"--\""},
        ElementCase{"comment_ending_in_three_hyphens", "<A><!-- a ---></A>", 10, "\"--\""},
        ElementCase{"cdata_end_in_text", "<A>]]></A>", 5, "\"]]>\""},
        ElementCase{"cdata_keyword_in_lower_case", "<A><![cdata[x]]></A>", 3, "CDATA"},
        ElementCase{"cdata_outside_the_element", "<![CDATA[x]]><A/>", 0, "CDATA section outside"},
        ElementCase{"comment_never_closed", "<A><!-- </A>", 12, "inside a comment"},
        ElementCase{"doctype_in_an_element", "<A><!DOCTYPE A></A>", 3, "\"<!\""},
        // Nesting and what may stand around the element.
        ElementCase{"end_tag_that_does_not_match", "<A><B></A></B>", 6,
                    "does not match the start tag <B>"},
        ElementCase{"element_never_closed", "<A><B></B>", 10, "<A>, which is never closed"},
        ElementCase{"end_tag_closing_the_block", "<A/></ZVXMLMsgsRq>", 4, "the header opened"},
        ElementCase{"second_element", "<A/><B/>", 4, "A second element"},
        ElementCase{"text_after_the_element", "<A/>x", 4, "after the end"},
        ElementCase{"reference_after_the_element", "<A/>&#32;", 4, "after the end"},
        ElementCase{"text_before_the_element", "x<A/>", 0, "outside the request element"},
        ElementCase{"nothing", " ", 1, "no element"},
        ElementCase{"less_than_in_text", "<A>1 < 2</A>", 5, "&lt;"},
        ElementCase{"end_tag_with_attribute", "<A></A b=\"1\">", 7, "must end with"},
        ElementCase{"slash_before_the_end", "<A / >", 4, "right before"},
        // Namespaces.
        ElementCase{"undeclared_element_prefix", "<xsi:A/>", 1, "\"xsi\" of <xsi:A>"},
        ElementCase{"undeclared_attribute_prefix", "<A xsi:nil=\"true\"/>", 3,
                    "\"xsi\" of the attribute"},
        ElementCase{"prefix_out_of_scope", "<A><B xmlns:p=\"u\"/><p:C/></A>", 20, "not declared"},
        ElementCase{"prefix_undeclared", "<A xmlns:p=\"\"/>", 3, "undeclares"},
        ElementCase{"xmlns_declared", "<A xmlns:xmlns=\"u\"/>", 3, "xmlns"},
        ElementCase{"xml_bound_elsewhere", "<A xmlns:xml=\"urn:other\"/>", 3, "another namespace"},
        ElementCase{"reserved_namespace_bound", "<A xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>", 3,
                    "reserved"},
        ElementCase{"xmlns_prefix_on_an_element", "<xmlns:A/>", 1, "not declared"}),
    PrintName);

// The element passed along is sound, so damage can only come from the header, and its offset
// counts from the header's first byte. In the first row "<ZVXML>" and the line break take 8 bytes,
// "<ZVXMLMsgsRq" 12, and the blank, the first attribute and another blank 7, which puts the second
// "a" at 27.
TEST(RequestHeader, DamageInTheHeaderRefusesEveryElement) {
  struct HeaderCase {
    std::string header;
    int64_t damageAt;
    const char* sentencePart;
  };
  // Some of these faults lie in no single byte. A header that stops inside a tag, or that opens no
  // element at all, is refused at its length: 12 and 13 in the last two rows.
  const HeaderCase cases[] = {
      {"<ZVXML>\n<ZVXMLMsgsRq a=\"1\" a=\"2\">", 27, "given twice"},
      {"<ZVXML>\n<p:ZVXMLMsgsRq>", 9, "not declared"},
      {"<ZVXML>\n</ZVXML><ZVXMLMsgsRq>", 8, "closes its outermost"},
      {"text<ZVXML><ZVXMLMsgsRq>", 0, "outside every element"},
      {"<?xml version=\"1.0\"?><?xml x?><ZVXML><ZVXMLMsgsRq>", 21, "in any case"},
      {"<ZVXML/><ZVXMLMsgsRq>", 8, "second outermost"},
      {"<!-- -- --><ZVXMLMsgsRq>", 5, "\"--\""},
      {"<ZVXMLMsgsRq", 12, "ends inside markup"},
      {"<!-- only -->", 13, "opens no element"},
  };
  for (const HeaderCase& c : cases) {
    const std::optional<XmlDamage> damage = CheckRequestElement(c.header, "<A/>");
    ASSERT_TRUE(damage) << c.header;
    EXPECT_EQ(damage->place, XmlDamage::Place::kHeader) << c.header;
    EXPECT_EQ(damage->offset, c.damageAt) << c.header << ": " << damage->sentence;
    EXPECT_NE(damage->sentence.find(c.sentencePart), std::string::npos) << damage->sentence;
  }
}

TEST(RequestHeader, AByteOrderMarkBeforeTheDeclarationIsSkipped) {
  // An XML declaration is allowed only at the very beginning, so the mark has to be passed over
  // before the declaration is recognised. Otherwise it would count as text outside the elements or
  // as a misplaced instruction.
  XmlElementChecker checker(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF8\"?><ZVXML><ZVXMLMsgsRq>");
  EXPECT_FALSE(checker.headerDamage()) << checker.headerDamage()->sentence;
  const std::optional<XmlDamage> damage =
      CheckRequestElement("\xEF\xBB\xBF<ZVXML a=\"1\" a=\"2\"><ZVXMLMsgsRq>", "<A/>");
  ASSERT_TRUE(damage);
  // The mark is skipped but still counted: 3 bytes for it, 6 for "<ZVXML", then a blank, five
  // bytes of attribute and a blank put the second "a" at 16, not 13. Offsets thus fit the header
  // as it was passed in.
  EXPECT_EQ(damage->offset, 16);
}

// However many attributes a start tag holds, the first one given twice is
// found, by its name or by its namespace.
TEST(RequestElements, ManyAttributesAndTheFirstRepeated) {
  struct ManyCase {
    const char* name;
    std::string before;  // namespace declarations
    const char* prefix;
    int repeatOf;  // the attribute number given again at the end, -1 for none
    const char* prefixOfRepeat;
  };
  // The third row repeats no name as written: p:a3 and q:a3 differ, but both prefixes stand for
  // urn:x, so the two are one attribute. The last row binds the prefixes to different namespaces
  // and must pass.
  const ManyCase cases[] = {
      {"distinct", "", "", -1, ""},
      {"by_name", "", "", 700, ""},
      {"by_namespace", " xmlns:p=\"urn:x\" xmlns:q=\"urn:x\"", "p:", 3, "q:"},
      {"distinct_namespaces", " xmlns:p=\"urn:x\" xmlns:q=\"urn:y\"", "p:", -1, "q:"},
  };
  for (const ManyCase& c : cases) {
    std::string element = "<A" + c.before;
    for (int i = 0; i < 1000; ++i)
      element += " " + std::string(c.prefix) + "a" + std::to_string(i) + "=\"\"";
    int64_t repeatAt = kAccepted;
    if (c.repeatOf >= 0) {
      // Taken before the repeat is appended, with 1 added for the blank in front of its name. For
      // the row "by_name", "<A" and the attributes a0 to a999 take 2 + 60 + 630 + 7200 = 7892
      // bytes, so the second a700 begins at 7893.
      repeatAt = static_cast<int64_t>(element.size()) + 1;
      element += " " + std::string(c.prefixOfRepeat) + "a" + std::to_string(c.repeatOf) + "=\"\"";
    } else {
      // A row without a repeat gets a last attribute with a new local name, so each tag ends up
      // with 1001 attributes besides its namespace declarations.
      element += std::string(" ") + c.prefixOfRepeat + "b=\"\"";
    }
    element += "/>";
    const std::optional<XmlDamage> damage = CheckRequestElement(kHeader, element);
    if (repeatAt == kAccepted) {
      EXPECT_FALSE(damage) << c.name << ": " << damage->sentence;
    } else {
      ASSERT_TRUE(damage) << c.name;
      EXPECT_EQ(damage->offset, repeatAt) << c.name << ": " << damage->sentence;
    }
  }
}

TEST(RequestHeader, DocumentTypeDeclarationsAreSkippedNotApplied) {
  // Filled with characters that would end the declaration too early if taken at face value: a "["
  // in the quoted system identifier, "]" and ">" in a comment, an instruction and a quoted
  // default. The apostrophe in "don't" and the lone quotation mark in the instruction must not
  // open a quoted string either, or the real end would be missed.
  const std::string header =
      "\n<!-- generated -->\n<!DOCTYPE ZVXML SYSTEM \"zv[1].dtd\" [\n"
      "  <!ENTITY nbsp \"&#160;\">\n  <!-- don't ] > -->\n  <?pi ] > \" ?>\n"
      "  <!ATTLIST ZVXML version CDATA '1.0 > ]'>\n]>\n<ZVXML><ZVXMLMsgsRq>";
  XmlElementChecker checker(header);
  EXPECT_FALSE(checker.headerDamage()) << checker.headerDamage()->sentence;
  checker.Begin();
  checker.Feed("<A>&amp;</A>");
  EXPECT_FALSE(checker.Finish());
  // The entity that the internal subset declares is no entity for a request
  // element.
  checker.Begin();
  checker.Feed("<A>&nbsp;</A>");
  const std::optional<XmlDamage> damage = checker.Finish();
  ASSERT_TRUE(damage);
  EXPECT_EQ(damage->offset, 3);
  EXPECT_NE(damage->sentence.find("declarations of the document type are not applied"),
            std::string::npos);
}

TEST(DocumentEnd, ClosesTheHeadersElementsAndHoldsNothingAfterThem) {
  struct EndCase {
    std::string end;
    int64_t damageAt;  // kAccepted when sound
    const char* sentencePart;
  };
  // Offsets count from the start of the end text. "</ZVXMLMsgsRq>" is 14 bytes and "</ZVXML>" 8,
  // so whatever follows both starts at 22. Text and other elements may still stand between the two
  // end tags, since ZVXML is open there; after the second one only blanks, comments and
  // instructions may follow.
  const EndCase cases[] = {
      {"</ZVXMLMsgsRq>\n</ZVXML>\n", kAccepted, ""},
      {"</ZVXMLMsgsRq >\r\n<!-- x --><?pi?>\n</ZVXML\n><!-- after -->\n<?after?>", kAccepted, ""},
      {"</ZVXMLMsgsRq>text<Other/></ZVXML>", kAccepted, ""},
      {"</ZVXMLMsgsRq>", 14, "<ZVXML>, which is never closed"},
      {"</ZVXML></ZVXMLMsgsRq>", 0, "does not match the start tag <ZVXMLMsgsRq>"},
      {"</ZVXMLMsgsRq></ZVXML>junk", 22, "Text after the end"},
      {"</ZVXMLMsgsRq></ZVXML><ZVXML/>", 22, "A second outermost element"},
      {"</ZVXMLMsgsRq></ZVXML></ZVXML>", 22, "closes no element"},
      {"</ZVXMLMsgsRq></ZVXML><?xml version=\"1.0\"?>", 22, "in any case"},
      {"</ZVXMLMsgsRq></ZVXML><!-- -- -->", 27, "\"--\""},
      {"</ZVXMLMsgsRq></ZVXML><!--", 26, "The document ends inside a comment"},
  };
  // One checker serves all rows, so both header elements must be open again for each, even after a
  // row that closed them or was refused.
  XmlElementChecker checker(kHeader);
  for (const EndCase& c : cases) {
    checker.BeginEnd();
    checker.Feed(c.end);
    const std::optional<XmlDamage> damage = checker.Finish();
    if (c.damageAt == kAccepted) {
      EXPECT_FALSE(damage) << c.end << ": " << damage->sentence;
      continue;
    }
    ASSERT_TRUE(damage) << c.end;
    EXPECT_EQ(damage->place, XmlDamage::Place::kEnd);
    EXPECT_EQ(damage->offset, c.damageAt) << c.end << ": " << damage->sentence;
    EXPECT_NE(damage->sentence.find(c.sentencePart), std::string::npos) << damage->sentence;
  }
  // After an end that closed the header's elements and opened others, an
  // element is read in the header's scope again.
  XmlElementChecker scoped(kNamespaceHeader);
  scoped.BeginEnd();
  scoped.Feed("</ZVXMLMsgsRq><Other>x</Other></ZVXML>");
  EXPECT_FALSE(scoped.Finish());
  scoped.Begin();
  // Both prefixes were declared on header tags that the end text above has closed, so this passes
  // only if Begin restores the header's declarations.
  scoped.Feed("<zv:A xsi:nil=\"1\"><B/></zv:A>");
  EXPECT_FALSE(scoped.Finish());
  scoped.Begin();
  // The element's own open tag lies above the header's, so the end tag is compared with <A>,
  // although the header did open an element of that name.
  scoped.Feed("<A></ZVXMLMsgsRq>");
  const std::optional<XmlDamage> damage = scoped.Finish();
  ASSERT_TRUE(damage);
  EXPECT_NE(damage->sentence.find("does not match the start tag <A>"), std::string::npos)
      << damage->sentence;
}

TEST(RequestElements, OneCheckerReadsElementAfterElement) {
  XmlElementChecker checker(kNamespaceHeader);
  // What one element declares or leaves open does not reach the next.
  const std::pair<const char*, bool> elements[] = {
      {"<A xmlns:p=\"urn:p\"><p:B/></A>", true},
      {"<p:B/>", false},
      {"<A><B>", false},
      {"<A/>", true},
      {"<A b=\"1\">&#5;</A>", false},
      {"<zv:A xsi:nil=\"1\"/>", true},
  };
  // The order of the rows matters. The second is refused only if the prefix of the first is
  // forgotten, the fourth passes only if the two tags left open by the third are gone, and the
  // last shows that the header's own prefixes outlast a refused element.
  for (const auto& [element, sound] : elements) {
    checker.Begin();
    checker.Feed(element);
    EXPECT_EQ(!checker.Finish(), sound) << element;
  }
}

// Bytes from 0x80 up, broken as UTF-8 here, must pass in names, values and text alike when the
// charset is a single-byte one.
TEST(RequestElements, SingleByteCodePageTakesHighBytesAsLetters) {
  EXPECT_FALSE(CheckRequestElement(kHeader,
                                   "<Stra\xDF"
                                   "e b\xE4=\"\xFF\">\x80\xD7</Stra\xDF"
                                   "e>",
                                   XmlCharset::kSingleByte));
  const std::optional<XmlDamage> damage =
      CheckRequestElement(kHeader, "<A>\xDF\x01</A>", XmlCharset::kSingleByte);
  ASSERT_TRUE(damage);
  // The letter 0xDF at byte 3 passes and the control character after it does not. Read as UTF-8,
  // the broken sequence at byte 3 would be the damage instead.
  EXPECT_EQ(damage->offset, 4);
}

// A generated element far larger than any buffer of the check, fed the way
// a file is read, window by window: it never stands in memory whole.
TEST(RequestElements, StreamsAnElementOfAHundredMebibytes) {
  XmlElementChecker checker(kHeader);
  checker.Begin();
  ASSERT_TRUE(checker.Feed("<Memo note=\""));
  const std::string attributeWindow(64 * 1024, 'v');
  // Sixteen windows of 64 KiB make one attribute value of 1 MiB, so a long value has to pass
  // through in pieces just as long text does.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(checker.Feed(attributeWindow));
  ASSERT_TRUE(checker.Feed("\"><Line>"));
  std::string window;
  // Whole phrases of 23 bytes are added until the size reaches 65536, which gives 2850 phrases or
  // 65550 bytes. The window therefore ends between phrases, and repeating it never cuts a
  // character or a reference.
  while (window.size() < 64 * 1024)
    window +=
        "Stra\xC3\x9F"
        "e &amp; M\xC3\xBCnchen ";
  int64_t fed = 0;
  constexpr int64_t kSize = 100 * 1024 * 1024;
  // The same window is fed again and again, 1600 times before the count passes 100 MiB. The
  // assertion stops at the first window refused and prints how many bytes of text went in before
  // it.
  for (; fed < kSize; fed += static_cast<int64_t>(window.size())) {
    ASSERT_TRUE(checker.Feed(window)) << fed;
  }
  ASSERT_TRUE(checker.Feed("</Line></Memo>"));
  EXPECT_FALSE(checker.Finish());
}

}  // namespace
}  // namespace zvimport
