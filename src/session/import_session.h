#pragma once

// One import's conversation with the product: make the request service,
// check its version, connect, start a session on the open company, make sure
// that company is empty, submit the document, and wind all of it down again.

#include <string>

#include "product/desktop_sdk.h"
#include "segmentation/request_chunk_source.h"
#include "session/import_progress.h"
#include "session/import_terms.h"
#include "text/shared_bstr.h"

namespace zb {

// Keeps |service| (borrowed) only when Connect succeeded; ending it then
// disconnects. A refused Connect is no failure: the import goes on, and the
// product refuses what needs a connection.
class ConnectionHolder {
 public:
  // Null texts arrive at Connect as null BSTRs.
  ConnectionHolder(SdkRequestService* service, const wchar_t* text1, const wchar_t* text2);
  ConnectionHolder(const ConnectionHolder&) = delete;
  ConnectionHolder& operator=(const ConnectionHolder&) = delete;
  // What Disconnect reports is ignored: there is no one left to tell. The
  // error information of an ignored failure is cleared from the thread.
  ~ConnectionHolder();

  bool connected() const { return service_ != nullptr; }

 private:
  SdkRequestService* service_ = nullptr;
};

// The session on the company open in the product. Keeps |service| (borrowed)
// only when StartSession gave a non-empty ticket; ending it then stops the
// session. An empty ticket is kept as given, and none when StartSession
// failed, which is no failure either; a non-empty one is taken over, not
// copied. Should memory run out for sharing it, the session is stopped with
// the ticket before the constructor fails.
class SessionHolder {
 public:
  explicit SessionHolder(SdkRequestService* service);
  SessionHolder(const SessionHolder&) = delete;
  SessionHolder& operator=(const SessionHolder&) = delete;
  // What StopSession reports is ignored, as for Disconnect.
  ~SessionHolder();

  bool started() const { return service_ != nullptr; }
  const SharedBstr& ticket() const { return ticket_; }

 private:
  SdkRequestService* service_ = nullptr;
  SharedBstr ticket_;
};

// Carries the chunks of |chunks| (header read; chunks in |chunkCodePage|)
// into the product on the terms the host set. The product's answers to the
// document are not kept. Fails by NarrowFailure (no service, too old, company
// not empty), WideFailure (a refused submission) or ComError (a failed
// version read), after winding down what it had made.
void ImportSession(const ImportTerms& terms, RequestChunkSource& chunks, UINT chunkCodePage,
                   const ImportProgress& progress);

}  // namespace zb
