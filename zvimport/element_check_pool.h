#pragma once

// The request elements of a document's chunks verified on several threads
// while the chunker cuts the chunks after them. Chunks go to the workers in
// batches of a few of them, since every hand-over between threads costs
// more than verifying a small chunk; each worker holds a verifier of its
// own, and what the workers find and count is taken in document order, so
// the verdict and the count are the ones that verifying every element in
// order on one thread gives. The chunks held at once are few, and their
// storage is handed back for the chunker to fill again.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "element_count.h"
#include "request_check.h"
#include "segmentation/xml_chunker.h"
#include "thread_signal.h"

namespace zvimport {

// One chunk's request elements with the text before each, as the chunker cut
// them.
struct ChunkOfElements {
  std::string chunk;       // the chunk as the chunker made it
  size_t bodyInChunk = 0;  // where the text of its elements begins in it
  int64_t textStart = 0;   // and where that text stands in the document
  int32_t firstIndex = 1;  // the first element's number in the document
  // Where its elements lie, for whoever verifies it to fill: storage that
  // the chunk's next use takes over.
  zb::ChunkSpans spans;
};

// The damage in a request element: where, why, and what an import makes of
// it.
struct ElementFinding {
  int64_t offset = 0;
  std::string message;
  DamageEffect effect = DamageEffect::kProductRefuses;
  zb::ElementSpan element;
  int32_t index = 0;
};

class ElementCheckPool {
 public:
  // Finds the first damage in a chunk's elements, with the verifier given;
  // where there is none, counts the chunk into the count given.
  using Check =
      std::function<std::optional<ElementFinding>(PieceVerifier&, ChunkOfElements&, ElementCount&)>;

  // How many workers make sense on this computer: none where there is one
  // processor only, since the chunker then waits on them.
  static size_t WorkersForThisComputer();

  // One worker for each of |verifiers|. |caller|, when given, is the
  // caller's own verifier: with it, a caller that would wait for the
  // workers verifies the chunks that wait for them instead.
  ElementCheckPool(std::vector<std::unique_ptr<PieceVerifier>> verifiers, Check check,
                   PieceVerifier* caller = nullptr);
  ~ElementCheckPool();
  ElementCheckPool(const ElementCheckPool&) = delete;
  ElementCheckPool& operator=(const ElementCheckPool&) = delete;

  // Takes |chunk|, the next in document order, waiting while the chunks not
  // yet verified hold much. False, and |chunk| dropped, once a worker found
  // damage: no later chunk can change the verdict.
  bool Add(ChunkOfElements&& chunk);

  // Storage of a verified chunk, for the next one to be cut into; an empty
  // chunk when none is spare.
  ChunkOfElements Spare();

  struct Verdict {
    std::optional<ElementFinding> first;  // in document order
    int64_t soundChunks = 0;              // the chunks before it
    // What the checks counted in those chunks, from the first chunk or from
    // where the last Finish left off.
    ElementCount counted;
  };
  // Waits for every chunk taken. Throws what a worker's verification threw.
  Verdict Finish();

 private:
  struct Job {
    int64_t firstChunk;  // the number of its first chunk, from 0
    std::vector<ChunkOfElements> chunks;
  };
  // Hands the batch gathered so far to the workers; false when damage is
  // known.
  bool HandOver();
  void Work(PieceVerifier& verifier);
  // Verifies the job at the front of the queue with |verifier|: takes it
  // under |lock|, lets go of the lock while it verifies, and holds it again
  // when it returns.
  void VerifyNext(PieceVerifier& verifier, std::unique_lock<ThreadLock>& lock);
  // Waits under |lock| until |done| holds. Where the workers are the slower
  // part, a caller with a verifier of its own verifies what waits for them
  // meanwhile, rather than wait itself.
  template <typename Done>
  void WaitHelping(std::unique_lock<ThreadLock>& lock, Done done) {
    const auto canHelp = [&] { return caller_ != nullptr && !queue_.empty(); };
    while (true) {
      room_.wait(lock, [&] { return done() || canHelp(); });
      if (done()) return;
      VerifyNext(*caller_, lock);
    }
  }
  // Under the lock: whether damage is known before chunk |number|.
  bool FoundBefore(int64_t number) const { return first_ && first_->chunk < number; }

  static constexpr size_t kBatchBytes = size_t{256} << 10;
  // Two batches for each worker, so that none waits for lack of work, and
  // so few that the storage the chunker cuts into comes back before it
  // leaves the processor's caches: writing into memory that is not there
  // costs the chunker's thread more than the cut itself.
  static constexpr int64_t kJobsPerWorker = 2;
  // Room for a few large chunks; one batch of any size may always be held.
  static constexpr size_t kBytesInFlight = size_t{16} << 20;
  static constexpr size_t kSpareChunks = 64;

  Check check_;
  std::vector<std::unique_ptr<PieceVerifier>> verifiers_;
  PieceVerifier* caller_;
  // The caller's alone.
  std::vector<ChunkOfElements> batch_;
  size_t batchBytes_ = 0;
  std::vector<ChunkOfElements> spareTaken_;
  // The rest under |mutex_|.
  ThreadLock mutex_;
  ThreadCondition work_;  // a job, or the end
  ThreadCondition room_;  // a job done
  std::deque<Job> queue_;
  int64_t chunksHandedOver_ = 0;
  int64_t busy_ = 0;  // jobs queued or being verified
  size_t bytesHeld_ = 0;
  struct SoundJob {
    int64_t chunks;
    ElementCount counted;
  };
  std::map<int64_t, SoundJob> soundAhead_;  // by first chunk, the sound jobs ahead
  int64_t soundSoFar_ = 0;                  // chunks, counted from the first
  ElementCount countedSoFar_;               // in them, since the last Finish
  std::vector<ChunkOfElements> spare_;
  struct NumberedFinding {
    int64_t chunk;
    ElementFinding finding;
    ElementCount countedBefore;  // in its job's chunks before it
  };
  std::optional<NumberedFinding> first_;
  std::exception_ptr thrown_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zvimport
