#pragma once

// A byte source over a whole request file, mapped read-only and read in
// place exactly as a buffer source reads memory.

#include "segmentation/mapped_file.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

class XmlFileChunkerInput : public XmlBufferChunkerInput {
 public:
  // Opens and maps the file at |path|, taken as given so that any name the
  // host can spell works. Throws NarrowFailure as MappedFile::Open does, and
  // then leaves nothing open.
  explicit XmlFileChunkerInput(const wchar_t* path);

 private:
  MappedFile file_;
};

}  // namespace zb
