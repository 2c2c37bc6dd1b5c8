// Text, hexadecimal, base64 and whole-file conversions. Every result is a block in an
// owner that releases it with DeleteArray; all but the base64 encoders' texts are tracked
// in the allocation registry.
#pragma once

#include <cstdint>

#include "runtime/allocation_registry.h"

namespace zt {

// UTF-16 (zero-terminated, not null) to zero-terminated UTF-8; unpaired surrogates become U+FFFD.
TrackedArray<uint8_t> ConvertToUtf8(const char16_t* text);

// Two lower-case hex digits per byte; "UNDEFINED" for length 0 or an unavailable length
// (0xFFFFFFFF, or CK_UNAVAILABLE_INFORMATION).
TrackedArray<char> GetHexString(const void* data, unsigned long length);

// The bytes up to the first NUL or the length, zero-terminated; "UNDEFINED" as for GetHexString.
TrackedArray<char> GetStringNull(const void* data, unsigned long length);

// Plain base64 first, then base64 inside PEM armour with any label; CR, LF, space and tab
// are skipped. A text length of 0 means up to the first zero byte. Null when neither decodes.
TrackedArray<uint8_t> ConvertFromBase64(const uint8_t* text, uint32_t textLength, uint32_t* decodedLength);

// The request form: "-----BEGIN NEW CERTIFICATE REQUEST-----" CR LF, base64 in 64-character
// lines each ended by CR LF, "-----END NEW CERTIFICATE REQUEST-----" CR LF. Untracked; null on failure.
TrackedArray<char> ConvertToBase64Request(const uint8_t* data, uint32_t length, uint32_t* textLength);

// The certificate form: "-----BEGIN CERTIFICATE-----" + base64 + "-----END CERTIFICATE-----",
// no CR or LF anywhere. Untracked; null on failure.
TrackedArray<char> ConvertToBase64Certificate(const uint8_t* data, uint32_t length, uint32_t* textLength);

// The whole file at a UTF-16 path (opened as UTF-8), exactly size bytes.
// Fails with 0x8000010 (null argument) or 0x8000014 (cannot open or read, not a regular
// file, or larger than the limit); nothing blocks on a FIFO or a device.
TrackedArray<uint8_t> FileRead(const char16_t* path, uint32_t* size, uint32_t limit = UINT32_MAX);

// Creates the file, or replaces the contents of the one there, with the bytes: durably
// through a temporary file in the folder of the file a symbolic link names, in place for a
// device, a FIFO, a hard-linked file or a folder that takes no new name. Fails with
// 0x8000014 (null argument, a file the caller may not write, or one that cannot be written).
void FileWrite(const char16_t* path, const void* data, uint32_t length);

}  // namespace zt
