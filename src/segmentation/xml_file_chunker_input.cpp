#include "segmentation/xml_file_chunker_input.h"

#include <cstdint>

namespace zb {

XmlFileChunkerInput::XmlFileChunkerInput(const wchar_t* path) : XmlBufferChunkerInput(nullptr, 0) {
  file_.Open(path);
  // Open refuses files of 2 GiB or more, so the size fits.
  Attach(file_.view(), static_cast<int32_t>(file_.fileSize()));
}

}  // namespace zb
