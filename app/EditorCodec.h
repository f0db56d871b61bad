// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's byte form of a UTF-16 text. Scintilla stores UTF-8 and treats
// every byte of an invalid sequence as one character of one UTF-16 unit. So a
// lone surrogate U+DCC0..U+DCFF (an undecodable file byte b >= 0xC0, which
// covers the accented letters of the 8-bit code pages) is stored as the bare
// byte b and counts one unit, as it should. Every other lone surrogate is
// stored in its three-byte generalized UTF-8 form ("wide"), which Scintilla
// counts as three units; the caller must allow for that. A bare byte is never
// a continuation byte, so no bare byte can join its neighbours into a valid
// sequence, wherever text is inserted or deleted.
//
//   std::string b = editor_codec::Encode(u"a\xDCE4" u"b");  // "a\xE4" "b"
//   editor_codec::Decode(b);                                // u"a\xDCE4" u"b"

#include <cstddef>
#include <string>
#include <string_view>

namespace editor_codec {

// Converts in one pass. Sets *wide when a three-byte surrogate was written.
std::string Encode(std::u16string_view text, bool* wide = nullptr);
std::u16string Decode(std::string_view bytes);
// Decode(bytes) == text, stopping at the first difference.
bool DecodesTo(std::string_view bytes, std::u16string_view text);
// UTF-16 length of Decode(bytes); a sequence cut by the end counts byte-wise.
std::size_t Units(std::string_view bytes);
// The byte offset at which `units` UTF-16 units of Decode(bytes) end (clamped
// to the end; a unit inside a pair gives the pair's start).
std::size_t ByteOffset(std::string_view bytes, std::size_t units);
// True when the bytes hold a three-byte surrogate.
bool HasWide(std::string_view bytes);
// True when the bytes are well-formed UTF-8: no bare byte, no three-byte
// surrogate. Then Decode is plain UTF-8 decoding and Encode(Decode(bytes))
// gives the bytes back.
bool IsWellFormedUtf8(std::string_view bytes);

}  // namespace editor_codec
