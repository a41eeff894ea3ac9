/*
 * Plays scripted calls against a byte source and checks what comes back, so that one table of
 * expectations serves any source behind XmlChunkerInput. SourceScripts holds the scripts, put
 * together from Steps by small helper functions; FollowScript runs one of them with gtest
 * expectations. The caller must build the source over the script's bytes with the script's window
 * size and hand it over unread, because positions count from the first byte. The steps share the
 * source's state, so their order matters.
 */
#pragma once

// Scripts of reads, spans and bytes put back, each with the bytes it reads
// and the window it reads them through; every kind of byte source must
// follow them alike.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "segmentation/xml_chunker_input.h"

namespace zb_test {

// One step: a read and the byte it must give (-1: the end), a byte put back,
// a span and the bytes it must hold (empty: the end), span bytes put back,
// bytes skipped, or where the position and the percent must stand.
struct Step {
  enum Kind { Read, Unread, Span, UnreadSpan, Skip, Position } kind;
  // Means a byte for Read and Unread, a count for UnreadSpan and Skip, and an offset for Position;
  // a Span step leaves it 0.
  int value = 0;
  std::string span = {};
  int64_t percent = -1;  // checked with Position when not -1
};

struct Script {
  const char* name;
  std::string bytes;
  // A span ends at a window's edge, so "abcdef" in windows of 4 comes as "abcd" and then "ef".
  size_t windowBytes;
  std::vector<Step> steps;
};

inline Step ReadGives(int byte) { return {Step::Read, byte}; }
inline Step PutBack(int byte) { return {Step::Unread, byte}; }
inline Step SpanGives(std::string bytes) { return {Step::Span, 0, std::move(bytes)}; }
inline Step PutBackOfSpan(int count) { return {Step::UnreadSpan, count}; }
inline Step Skips(int count) { return {Step::Skip, count}; }
inline Step StandsAt(int position, int64_t percent = -1) {
  return {Step::Position, position, {}, percent};
}

// The positions fix two rules: a single byte put back leaves the position where it was, while span
// bytes put back move it backwards. After 'a' and "bcdef" the position is 6; putting 3 bytes back
// makes it 3, which is 50 percent. Percents are rounded down: 4 of 6 bytes give 66.
inline const std::vector<Script>& SourceScripts() {
  // -1 turns into the largest size_t, a window that no script's bytes can exceed.
  constexpr size_t kWhole = static_cast<size_t>(-1);
  // A local static is built on the first call and lives until the program ends, so the returned
  // reference stays good.
  static const std::vector<Script> scripts = {
      {"reads every byte then stays at the end",
       "ab",
       kWhole,
       {ReadGives('a'), ReadGives('b'), ReadGives(-1), ReadGives(-1), StandsAt(2, 100),
        SpanGives(""), ReadGives(-1)}},
      {"a byte put back is read again, then reading goes on",
       "abcd",
       kWhole,
       {ReadGives('a'), ReadGives('b'), StandsAt(2, 50), PutBack('b'), StandsAt(2, 50),
        ReadGives('b'), StandsAt(2, 50), ReadGives('c'), StandsAt(3, 75)}},
      {"a second byte put back replaces the first",
       "ab",
       kWhole,
       {ReadGives('a'), PutBack('x'), PutBack('y'), ReadGives('y'), ReadGives('b'), ReadGives(-1)}},
      {"a byte put back at the end is still handed out",
       "a",
       kWhole,
       {ReadGives('a'), ReadGives(-1), PutBack('a'), StandsAt(1, 100), ReadGives('a'),
        ReadGives(-1), StandsAt(1, 100)}},
      {"a span is the rest of the window",
       "abcdef",
       4,
       {SpanGives("abcd"), StandsAt(4, 66), SpanGives("ef"), SpanGives(""), StandsAt(6, 100)}},
      {"bytes of a span put back are read again",
       "abcdef",
       kWhole,
       {ReadGives('a'), SpanGives("bcdef"), PutBackOfSpan(3), StandsAt(3, 50), ReadGives('d'),
        SpanGives("ef"), PutBackOfSpan(0), SpanGives("")}},
      {"a byte put back comes alone as a span",
       "abc",
       kWhole,
       {ReadGives('a'), ReadGives('b'), PutBack('b'), SpanGives("b"), StandsAt(2), SpanGives("c")}},
      {"a put-back byte's span is put back again",
       "abc",
       kWhole,
       {ReadGives('a'), PutBack('x'), SpanGives("x"), PutBackOfSpan(1), ReadGives('x'),
        ReadGives('b')}},
      {"bytes and spans across window edges",
       "abcdefg",
       3,
       {ReadGives('a'), SpanGives("bc"), ReadGives('d'), SpanGives("ef"), PutBackOfSpan(1),
        StandsAt(5, 71), SpanGives("f"), ReadGives('g'), SpanGives(""), ReadGives(-1)}},
      {"the whole span put back at a window edge",
       "abcdef",
       2,
       {SpanGives("ab"), PutBackOfSpan(2), StandsAt(0, 0), ReadGives('a'), SpanGives("b"),
        SpanGives("cd"), PutBackOfSpan(2), ReadGives('c')}},
      {"a byte put back at a window edge",
       "abcd",
       2,
       {ReadGives('a'), ReadGives('b'), PutBack('b'), ReadGives('b'), ReadGives('c'), PutBack('c'),
        SpanGives("c"), SpanGives("d")}},
      {"a skip within the window and beyond it",
       "abcdefghijk",
       3,
       {ReadGives('a'), Skips(1), ReadGives('c'), Skips(3), StandsAt(6, 54), SpanGives("ghi"),
        Skips(-4), Skips(0), ReadGives('j'), Skips(100), StandsAt(11, 100), ReadGives(-1)}},
      {"a byte put back stays put back over a skip",
       "abcdef",
       2,
       {ReadGives('a'), PutBack('a'), Skips(3), StandsAt(4), ReadGives('a'), ReadGives('e')}},
  };
  return scripts;
}

// Follows |script| on |source|, which reads the script's bytes through its
// window.
inline void FollowScript(zb::XmlChunkerInput& source, const Script& script) {
  for (size_t i = 0; i < script.steps.size(); ++i) {
    const Step& step = script.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    switch (step.kind) {
      case Step::Read:
        EXPECT_EQ(source.ReadByte(), step.value);
        break;
      case Step::Unread:
        source.UnreadByte(step.value);
        break;
      case Step::Span:
        EXPECT_EQ(std::string(source.ReadSpan()), step.span);
        break;
      case Step::UnreadSpan:
        source.UnreadSpan(static_cast<size_t>(step.value));
        break;
      case Step::Skip:
        // Skip is reached through the windowed class, so the cast is checked first; the reference
        // cast below would throw on another kind of source. ASSERT leaves the function at once,
        // which gtest allows because it returns void.
        ASSERT_NE(dynamic_cast<zb::XmlWindowedChunkerInput*>(&source), nullptr);
        dynamic_cast<zb::XmlWindowedChunkerInput&>(source).Skip(step.value);
        break;
      case Step::Position:
        EXPECT_EQ(source.GetPosition(), step.value);
        if (step.percent != -1) {
          EXPECT_EQ(source.GetPercentRead(), step.percent);
        }
        break;
    }
  }
}

// gtest finds this by argument-dependent lookup, so it must stay in Script's namespace. It makes a
// failing case show its name instead of a dump of the struct.
inline void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

}  // namespace zb_test
