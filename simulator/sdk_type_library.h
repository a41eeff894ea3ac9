#pragma once

// The type library that describes the product's two SDK interfaces
// (zentavo_sdk.idl), as the separate product registers it. The system's
// type-library marshaller reads it to carry every call between processes.

#include <objbase.h>

namespace zsim {

// LIBID_ZentavoSdk. {6B1E2C44-3F0A-4D7E-9C55-2A81D0F3B6E9}
inline constexpr GUID kSdkTypeLibraryId = {
    0x6b1e2c44, 0x3f0a, 0x4d7e, {0x9c, 0x55, 0x2a, 0x81, 0xd0, 0xf3, 0xb6, 0xe9}};
inline constexpr WORD kSdkTypeLibraryMajor = 1;
inline constexpr WORD kSdkTypeLibraryMinor = 0;

// The system's type-library marshaller (the "PSOAInterface" class).
// {00020424-0000-0000-C000-000000000046}
inline constexpr CLSID kTypeLibraryMarshaller = {
    0x00020424, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace zsim
