/*
 * The caller's thread gathers chunks into batch_ without locking and hands each full batch over as
 * a job under mutex_. Workers, or the caller while it would otherwise wait, take jobs from the
 * front of the queue, verify them unlocked, and lock again to record the outcome. Jobs may end in
 * any order, so sound ones are held in soundAhead_ until all before them are done, and of several
 * findings the one with the lowest chunk number stays. Finish hands over the last partial batch,
 * waits for all jobs and builds the verdict.
 */
#include "element_check_pool.h"

#include <algorithm>
#include <utility>

namespace zvimport {

size_t ElementCheckPool::WorkersForThisComputer() {
  const unsigned processors = std::thread::hardware_concurrency();
  // The chunker's thread only cuts; finding the elements of each chunk
  // again and verifying them keeps four threads busy.
  return processors < 2 ? 0 : std::min<size_t>(processors - 1, 4);
}

ElementCheckPool::ElementCheckPool(std::vector<std::unique_ptr<PieceVerifier>> verifiers,
                                   Check check, PieceVerifier* caller)
    : check_(std::move(check)), verifiers_(std::move(verifiers)), caller_(caller) {
  workers_.reserve(verifiers_.size());
  for (const std::unique_ptr<PieceVerifier>& verifier : verifiers_) {
    // The thread keeps a reference into verifiers_, so that vector must not change while workers
    // run.
    workers_.emplace_back([this, &verifier] { Work(*verifier); });
  }
}

ElementCheckPool::~ElementCheckPool() {
  {
    const std::lock_guard<ThreadLock> lock(mutex_);
    stopping_ = true;
    // Jobs still queued are dropped; those being verified run to their end before the joins
    // return.
    queue_.clear();
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool ElementCheckPool::Add(ChunkOfElements&& chunk) {
  batchBytes_ += chunk.chunk.size();
  batch_.push_back(std::move(chunk));
  // Damage is looked for only when a batch is full, so true may still be returned for some chunks
  // after a worker has found it.
  return batchBytes_ < kBatchBytes || HandOver();
}

bool ElementCheckPool::HandOver() {
  std::unique_lock<ThreadLock> lock(mutex_);
  const auto jobsInFlight = static_cast<int64_t>(workers_.size()) * kJobsPerWorker;
  const auto room = [&] {
    // Known damage ends the wait because nothing more will be queued. An idle pool takes a batch
    // of any size. Three workers otherwise allow six jobs at once.
    return first_ || busy_ == 0 ||
           (busy_ < jobsInFlight && bytesHeld_ + batchBytes_ <= kBytesInFlight);
  };
  WaitHelping(lock, room);
  if (!first_ && !batch_.empty()) {
    const auto chunks = static_cast<int64_t>(batch_.size());
    queue_.push_back(Job{chunksHandedOver_, std::move(batch_)});
    chunksHandedOver_ += chunks;
    ++busy_;
    bytesHeld_ += batchBytes_;
  }
  const bool found = first_.has_value();
  lock.unlock();
  // Also frees a batch that was not queued, and does so after the lock is released.
  batch_ = std::vector<ChunkOfElements>();
  batchBytes_ = 0;
  work_.notify_one();
  return !found;
}

ChunkOfElements ElementCheckPool::Spare() {
  if (spareTaken_.empty()) {
    const std::lock_guard<ThreadLock> lock(mutex_);
    // Takes the whole list at once, so the lock is not needed again until these run out. Only the
    // text of a spare chunk was cleared; its other fields still hold old values.
    spareTaken_.swap(spare_);
  }
  if (spareTaken_.empty()) return ChunkOfElements();
  ChunkOfElements spare = std::move(spareTaken_.back());
  spareTaken_.pop_back();
  return spare;
}

ElementCheckPool::Verdict ElementCheckPool::Finish() {
  HandOver();
  std::unique_lock<ThreadLock> lock(mutex_);
  WaitHelping(lock, [&] { return busy_ == 0; });
  // An exception takes precedence over any damage found, and stays set for later calls.
  if (thrown_) std::rethrow_exception(thrown_);
  Verdict verdict;
  // With every job done, the jobs before the one that found damage are all
  // sound and counted.
  verdict.soundChunks = first_ ? first_->chunk : soundSoFar_;
  verdict.counted = std::exchange(countedSoFar_, ElementCount());
  if (first_) {
    verdict.first = first_->finding;
    verdict.counted.Add(std::exchange(first_->countedBefore, ElementCount()));
  }
  return verdict;
}

void ElementCheckPool::Work(PieceVerifier& verifier) {
  std::unique_lock<ThreadLock> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    VerifyNext(verifier, lock);
  }
}

void ElementCheckPool::VerifyNext(PieceVerifier& verifier, std::unique_lock<ThreadLock>& lock) {
  Job job = std::move(queue_.front());
  queue_.pop_front();
  // With damage known in chunk 40, a job starting at 48 is skipped, but one starting at 32 is
  // still verified, as it may hold earlier damage.
  const bool needed = !FoundBefore(job.firstChunk) && !thrown_;
  lock.unlock();
  std::optional<NumberedFinding> finding;
  std::exception_ptr thrown;
  ElementCount counted;
  size_t bytes = 0;
  for (size_t i = 0; i < job.chunks.size(); ++i) {
    bytes += job.chunks[i].chunk.size();
    // Skipped chunks still go through the loop, so that bytes matches what HandOver added to
    // bytesHeld_.
    if (!needed || finding || thrown) continue;
    try {
      if (std::optional<ElementFinding> found = check_(verifier, job.chunks[i], counted)) {
        finding = NumberedFinding{job.firstChunk + static_cast<int64_t>(i), std::move(*found),
                                  std::move(counted)};
      }
    } catch (...) {
      // An exception leaving a worker's thread would end the program, so it is kept for Finish to
      // rethrow.
      thrown = std::current_exception();
    }
  }
  lock.lock();
  bytesHeld_ -= bytes;
  --busy_;
  if (thrown && !thrown_) thrown_ = thrown;
  if (finding && !FoundBefore(finding->chunk)) first_ = std::move(finding);
  if (needed && !finding && !thrown) {
    soundAhead_[job.firstChunk] =
        SoundJob{static_cast<int64_t>(job.chunks.size()), std::move(counted)};
    // If the job of chunks 3 and 4 ends before that of chunks 0 to 2, it waits under key 3; once
    // soundSoFar_ reaches 3 it is added too, making 5.
    for (auto next = soundAhead_.begin(); next != soundAhead_.end() && next->first == soundSoFar_;
         next = soundAhead_.begin()) {
      soundSoFar_ += next->second.chunks;
      countedSoFar_.Add(next->second.counted);
      soundAhead_.erase(next);
    }
  }
  // Their storage, for the chunker to cut into again.
  for (ChunkOfElements& chunk : job.chunks) {
    if (spare_.size() >= kSpareChunks) break;
    chunk.chunk.clear();
    spare_.push_back(std::move(chunk));
  }
  room_.notify_all();
}

}  // namespace zvimport
