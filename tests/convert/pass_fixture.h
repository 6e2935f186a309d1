// Runs passes 2 and 3 over one scenario file for the tests of the passes and
// the instruction rules.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/passes.h"
#include "convert/text_pool.h"

namespace zodader::testing {

using Bytes = std::vector<uint8_t>;

struct Converted {
  Bytes code;          // pass 3's output, the even-length pad included
  size_t length = 0;   // what EmitCode returned
  uint32_t split = 0;  // what MapAddresses returned
  AddressMap map;
  EmitIssues issues;
  std::vector<std::string> messages;  // messages for the driver to show (issues.messages)
  std::unique_ptr<TextPool> pool;

  // The 3-byte text reference of an interned text.
  Bytes TextRef(std::string_view text) const {
    const uint32_t index = pool->FindIndex(text);
    EXPECT_NE(index, kNoTextIndex) << "text not in the pool: " << text;
    const TextAddress a = index == kNoTextIndex ? 0 : pool->Address(index);
    return {static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  }
};

// Pass 2 and pass 3 over `file`; the pool holds `texts` (interned in this order
// and laid out).
inline Converted ConvertFile(const Bytes& file,
                             std::initializer_list<std::string_view> texts = {}) {
  Converted c;
  c.pool = std::make_unique<TextPool>();
  for (std::string_view t : texts) c.pool->InternText(t);
  EXPECT_TRUE(c.pool->LayOutTextPool());
  c.split = MapAddresses(file, c.map);
  PassContext ctx;
  ctx.pool = c.pool.get();
  c.length = EmitCode(file, c.code, c.map, c.split, ctx, &c.issues);
  c.messages = c.issues.messages;
  EXPECT_EQ(c.length, c.code.size());
  EXPECT_EQ(c.length % 2, 0u);
  return c;
}

// `bytes` with the zero pad byte that rounds its length up to even.
inline Bytes Padded(Bytes bytes) {
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  return bytes;
}

// Concatenation of byte strings.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace zodader::testing
