#pragma once
// The plug-in's two host resources, the filter's properties (PiPL) and its
// scripting terminology (AETE), as byte arrays in an encoding of our own:
// there is no resource compiler here. What a host needs is the properties and
// their order, which this encoding keeps.
//
// Both start with: type (four characters, "PIPL" or "AETE"), uint16 id,
// uint16 language. Integers are little-endian; a four-character code is its
// four characters in order; a string is a uint16 byte count and its bytes.
//
// PiPL: uint16 property count, then per property: vendor code, key code,
// uint32 value length, the value. Values: 'kind' a code; 'name', 'catg',
// '8664', 'wx86', 'enbl' the text's bytes alone; 'vers' uint32 (major in the
// high 16 bits); 'mode', 'flly' their four bytes; 'hstm' uint32 version,
// class code, event code, uint16 terminology id, string identifier; 'ms32'
// uint32 rows, uint32 columns; 'fici' four bytes per filter case.
//
// AETE: uint8 major and uint8 minor version, uint16 language, uint16 script,
// uint16 suite count; per suite: string name, string description, code,
// uint16 level, uint16 version, uint16 event count; per event: string name,
// string description, class code, event code; the reply (type code, string
// description, uint16 flags); the direct parameter (the same three); uint16
// parameter count and per parameter: string name, key code, type code, string
// description, uint16 flags. After the events: uint16 class count, uint16
// comparison operator count, uint16 enumeration count; per enumeration: code,
// uint16 value count, per value: string name, code, string description.

#include <cstdint>
#include <vector>

namespace filterplugin {

constexpr std::uint16_t pluginResourceId = 16000;
constexpr std::uint16_t pluginResourceLanguage = 1033;
// Recorded actions name the filter by it: never change it.
constexpr const char* scriptingIdentifier = "aa679ff9-ade9-4dbe-b39d-affc9432db86";

std::vector<std::uint8_t> piplResource();
std::vector<std::uint8_t> aeteResource();

}  // namespace filterplugin
