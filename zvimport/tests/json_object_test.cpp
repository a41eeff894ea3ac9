/*
 * Checks the JSON text that zvimport builds, from single strings up to a check report. Hand-built
 * objects come first, then CheckJson on what CheckRequestDocument finds in a document cut short
 * and in a sound one. The texts of hand-built objects are compared whole, while a report is only
 * searched for the parts that matter, so other members may stand beside them.
 */
#include "json_object.h"

#include <gtest/gtest.h>

#include "report_json.h"
#include "request_check.h"

namespace zvimport {
namespace {

TEST(JsonObjectTest, EscapesWhatJsonCannotHoldAsItIs) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("a \"quote\" and a \\"), "\"a \\\"quote\\\" and a \\\\\"");
  EXPECT_EQ(JsonString("line\nbreak\r\ttab"), "\"line\\nbreak\\r\\ttab\"");
  // The length 9 is given because a plain C string would end at the NUL, after "nul".
  EXPECT_EQ(JsonString(std::string("nul\0bell\x07", 9)), "\"nul\\u0000bell\\u0007\"");
  // UTF-8 goes through as it is.
  EXPECT_EQ(JsonString("Caf\xC3\xA9"), "\"Caf\xC3\xA9\"");
}

TEST(JsonObjectTest, MembersInTheOrderAdded) {
  JsonObject inner;
  inner.AddNumber("records", 0);
  JsonObject json;
  json.AddBool("ok", false)
      .AddNumber("result", std::nullopt)
      .AddNumber("count", int64_t{-12})
      .AddText("message", "x")
      .AddNull("damage")
      .AddObject("company", inner)
      .AddObjects("none", {})
      .AddObjects("two", {inner, inner});
  EXPECT_EQ(json.Text(),
            "{\"ok\":false,\"result\":null,\"count\":-12,\"message\":\"x\",\"damage\":null,"
            "\"company\":{\"records\":0},\"none\":[],\"two\":[{\"records\":0},{\"records\":0}]}");
  EXPECT_EQ(JsonObject().Text(), "{}");
}

TEST(JsonObjectTest, CheckReportNamesTheDamage) {
  const std::string document =
      "<ZVXML><ZVXMLMsgsRq>\n<CustomerAddRq></CustomerAddRq>\n<VendorAddRq>";
  const CheckReport report =
      CheckRequestDocument(document.data(), static_cast<int64_t>(document.size()));
  const std::string json = CheckJson(report, "cut.xml").Text();
  EXPECT_NE(json.find("\"ok\":false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"damage\":{\"message\":\"Internal error: Unable to find the end of the "
                      "xml block.  Perhaps the file is incomplete or corrupt.\",\"byte\":66,"
                      "\"line\":3,\"column\":14,\"element\":2,\"element_name\":\"VendorAddRq\","
                      "\"element_byte\":53,\"effect\":\"import_stops\"}"),
            std::string::npos)
      << json;
  const std::string sound = "<ZVXML><ZVXMLMsgsRq>\n<A></A>\n<A></A></ZVXMLMsgsRq></ZVXML>";
  const std::string ok =
      CheckJson(CheckRequestDocument(sound.data(), static_cast<int64_t>(sound.size())), "ok.xml")
          .Text();
  EXPECT_NE(ok.find("\"ok\":true"), std::string::npos) << ok;
  EXPECT_NE(ok.find("\"elements\":2,\"chunks\":1"), std::string::npos) << ok;
  EXPECT_NE(ok.find("\"element_kinds\":{\"A\":2},\"damage\":null"), std::string::npos) << ok;
}

}  // namespace
}  // namespace zvimport
