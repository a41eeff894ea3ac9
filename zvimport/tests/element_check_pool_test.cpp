// The workers that verify chunks beside the chunker: whatever order they
// finish in, the verdict is the first damage in document order.

#include "element_check_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zvimport {
namespace {

// Reads nothing; the pool's check decides from the chunk's text.
class IdleVerifier : public PieceVerifier {
 public:
  std::optional<PieceDamage> Start(const PieceContext&) override { return std::nullopt; }
  std::optional<PieceDamage> Verify(std::string_view) override { return std::nullopt; }
  std::optional<PieceDamage> VerifyEnd(std::string_view) override { return std::nullopt; }
  bool ReadsXml() const override { return false; }
};

std::vector<std::unique_ptr<PieceVerifier>> Verifiers(size_t count) {
  std::vector<std::unique_ptr<PieceVerifier>> verifiers;
  for (size_t i = 0; i < count; ++i) verifiers.push_back(std::make_unique<IdleVerifier>());
  return verifiers;
}

// A chunk whose text tells the check what to do: "slow", "damaged",
// "throws", or anything else for sound. Small chunks are gathered into
// batches of a mebibyte; these are as large, so that each goes to a worker
// of its own.
ChunkOfElements Chunk(const std::string& text, int32_t index) {
  ChunkOfElements chunk;
  chunk.chunk = text + std::string(size_t{1} << 20, ' ');
  chunk.firstIndex = index;
  return chunk;
}

// A sound chunk counts as one element named by its text.
std::optional<ElementFinding> Decide(PieceVerifier&, ChunkOfElements& chunk, ElementCount& count) {
  if (chunk.chunk.find("slow") != std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (chunk.chunk.find("throws") != std::string::npos) throw std::runtime_error("verifier failed");
  if (chunk.chunk.find("damaged") == std::string::npos) {
    const std::string text = chunk.chunk.substr(0, chunk.chunk.find(' '));
    count.AddChunk({zb::ElementSpan{text, 0, 1}}, chunk.chunk.size());
    return std::nullopt;
  }
  ElementFinding finding;
  finding.index = chunk.firstIndex;
  finding.message = chunk.chunk;
  return finding;
}

std::vector<std::string> KindsOf(const ElementCount& count) {
  std::vector<std::string> kinds;
  for (const ElementTally& tally : count.kinds) {
    kinds.push_back(tally.name + " x" + std::to_string(tally.count));
  }
  return kinds;
}

TEST(ElementCheckPoolTest, TheFirstDamageInDocumentOrderWinsWhoeverFindsItFirst) {
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    std::optional<int32_t> firstDamaged;  // the chunk's number, from 1
    int64_t soundChunks;
    std::vector<std::string> counted;  // in the chunks before it, in order
  } kRows[] = {
      {"all sound", {"a", "slow", "a", "d"}, std::nullopt, 4, {"a x2", "slow x1", "d x1"}},
      {"a slow damaged chunk before a quick one",
       {"a", "slow damaged", "damaged", "d"},
       2,
       1,
       {"a x1"}},
      {"damage in the first chunk", {"damaged", "b", "c"}, 1, 0, {}},
      {"damage in the last chunk, behind a slow one",
       {"a", "slow", "c", "damaged"},
       4,
       3,
       {"a x1", "slow x1", "c x1"}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    ElementCheckPool pool(Verifiers(3), Decide);
    int32_t index = 1;
    for (const std::string& text : row.chunks) {
      if (!pool.Add(Chunk(text, index++))) break;
    }
    const ElementCheckPool::Verdict verdict = pool.Finish();
    ASSERT_EQ(verdict.first.has_value(), row.firstDamaged.has_value());
    if (row.firstDamaged) {
      EXPECT_EQ(verdict.first->index, *row.firstDamaged);
    }
    EXPECT_EQ(verdict.soundChunks, row.soundChunks);
    EXPECT_EQ(KindsOf(verdict.counted), row.counted);
    EXPECT_EQ(verdict.counted.chunks, row.soundChunks);
  }
}

// The chunker's thread verifies a large chunk itself between the workers'
// chunks, so it waits for them more than once; each chunk counts once.
TEST(ElementCheckPoolTest, EachFinishCountsWhatCameSinceTheLast) {
  ElementCheckPool pool(Verifiers(2), Decide);
  pool.Add(Chunk("a", 1));
  pool.Add(Chunk("slow", 2));
  EXPECT_EQ(KindsOf(pool.Finish().counted), (std::vector<std::string>{"a x1", "slow x1"}));
  pool.Add(Chunk("c", 3));
  const ElementCheckPool::Verdict verdict = pool.Finish();
  EXPECT_EQ(KindsOf(verdict.counted), (std::vector<std::string>{"c x1"}));
  EXPECT_EQ(verdict.soundChunks, 3);
  EXPECT_TRUE(KindsOf(pool.Finish().counted).empty());
}

TEST(ElementCheckPoolTest, TakesNoChunkOnceDamageIsKnown) {
  ElementCheckPool pool(Verifiers(1), Decide);
  EXPECT_TRUE(pool.Add(Chunk("damaged", 1)));
  // The one worker soon finds it; from then on nothing is taken.
  bool refused = false;
  for (int i = 0; i < 200 && !refused; ++i) {
    refused = !pool.Add(Chunk("sound", 2 + i));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(pool.Finish().first->index, 1);
}

// With a verifier of its own, a caller that the workers keep waiting
// verifies the chunks that wait for them, and the verdict stays the one in
// document order.
TEST(ElementCheckPoolTest, ACallerWithAVerifierVerifiesWhatWaitsForTheWorkers) {
  const std::thread::id caller = std::this_thread::get_id();
  ThreadLock lock;
  std::vector<int32_t> verifiedHere;
  const auto decide = [&](PieceVerifier& verifier, ChunkOfElements& chunk, ElementCount& count) {
    if (std::this_thread::get_id() == caller) {
      const std::lock_guard<ThreadLock> held(lock);
      verifiedHere.push_back(chunk.firstIndex);
    }
    return Decide(verifier, chunk, count);
  };
  IdleVerifier own;
  ElementCheckPool pool(Verifiers(1), decide, &own);
  // The one worker sleeps over the first chunk; room for two batches in
  // flight, so the third chunk finds none and the caller verifies the
  // second.
  int32_t index = 1;
  for (const char* text : {"slow", "b", "c", "d", "damaged", "f"}) {
    if (!pool.Add(Chunk(text, index++))) break;
  }
  const ElementCheckPool::Verdict verdict = pool.Finish();
  ASSERT_TRUE(verdict.first);
  EXPECT_EQ(verdict.first->index, 5);
  EXPECT_EQ(verdict.soundChunks, 4);
  EXPECT_EQ(KindsOf(verdict.counted),
            (std::vector<std::string>{"slow x1", "b x1", "c x1", "d x1"}));
  const std::lock_guard<ThreadLock> held(lock);
  EXPECT_FALSE(verifiedHere.empty());
}

TEST(ElementCheckPoolTest, WhatAWorkerThrowsReachesTheCaller) {
  ElementCheckPool pool(Verifiers(2), Decide);
  pool.Add(Chunk("a", 1));
  pool.Add(Chunk("throws", 2));
  pool.Add(Chunk("c", 3));
  EXPECT_THROW(pool.Finish(), std::runtime_error);
}

}  // namespace
}  // namespace zvimport
