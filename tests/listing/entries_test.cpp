// Byte-exact entries of the listing, one or more per format family: the bytes
// of one instruction at offset 0x63, the length the listing steps, and the
// expected text (written here in UTF-8 and turned into Shift-JIS by iconv).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing_support.h"
#include "scenario/catalogue.h"
#include "scenario/reader.h"

namespace zodader {
namespace {

using listing_test::Cp932;
using listing_test::Hex;

// Joins the results of two passes: length and truncated come from the decoder, while text, ok and
// unclosed come from the lister.
struct Listed {
  std::string text;
  bool ok = false;
  size_t length = 0;
  bool truncated = false;
  int unclosed = 0;  // expressions that did not close
};

// Decodes one instruction and then lists it. The lister gets the raw buffer along with the decoded
// instruction, so both calls have to be given the same bytes.
Listed ListOne(const std::vector<uint8_t>& bytes) {
  // The buffer has the size of a whole scenario file and is zero behind the given bytes. An
  // instruction that reads past them meets zeros, which end a text and are not taken as the key
  // wait of FE.
  std::vector<uint8_t> buffer(kScenarioFileBytes, 0);
  // Code starts at 0x63, which the listing prints as offset 000000, the number at the start of
  // each expected entry. The given bytes have to fit in the part of the buffer behind 0x63.
  std::copy(bytes.begin(), bytes.end(), buffer.begin() + 0x63);
  Instruction ins;
  // The flavor decides which commands are known: 0x10 belongs to the listing alone, so its rows
  // depend on kListing being passed here.
  DecodeInstruction(buffer, 0x63, DecodeOptions{Flavor::kListing, true}, ins);
  Listed r;
  ListingNotices notices;
  r.ok = ListInstruction(buffer, ins, &notices, r.text);
  // The decoder's end is an offset into the whole buffer; less 0x63 it is the number of bytes the
  // instruction took, and so the distance to the next entry.
  r.length = ins.end - 0x63;
  r.truncated = ins.truncated;
  // An expression that does not close is counted in the notices and leaves ok true, so a test has
  // to look at both.
  r.unclosed = notices.unclosed_expressions;
  return r;
}

// One instruction with the bytes it takes and its complete text, inner lines included.
struct EntryCase {
  const char* what;
  // In the notation of Hex: bytes as two hex digits, and quoted text standing for its characters.
  // The 00 that ends a text is not implied by the quotes and has to be written out, as in FE 'abc'
  // 00.
  const char* bytes;
  // Can be less than the row supplies: 0B 07 15 gives 2, because an unknown sub-opcode of 0x0B
  // leaves the 15 unread.
  size_t length;
  const char* expected;  // UTF-8
};

// The first byte of a value holds its size in the high digit and its lowest four bits in the low
// digit; further bytes add higher bits, lowest first. So 15 is 5, 2C 12 is 0xC + (0x12 << 4) =
// 300, and 5F FF FF FF 0F is 0xFFFFFFFF. After v a value prints as signed decimal, here -1; after
// f, b and @ it prints as at least four hex digits, so 2A 12 is v298 but b012a. Addresses are four
// plain bytes, lowest first: 2C 01 00 00 prints as 0000012c.
const EntryCase kEntries[] = {
    // Opcodes without a sub-opcode.
    {"0x00 mid-file", "00 01", 1, "000000\t00\t\t;終端\n\n"},
    {"0x01", "01", 1, "000000\t01\t\t;キー待ち\n"},
    {"0x02 byte in hex", "02 1E", 2, "000000\t02,1e\t\t;???\n"},
    {"0x03", "03", 1, "000000\t03\t\t;???\n"},
    {"0x04", "04 05", 2, "000000\t04,05\t\t;???\n"},
    {"0x05 value 300", "05 2C 12", 3, "000000\t05,v300\t\t;???\n"},
    {"0x06 value 0xFFFFFFFF prints -1", "06 5F FF FF FF 0F", 6, "000000\t06,v-1\t\t;???\n"},
    {"0x06 value 2^31 prints negative", "06 50 00 00 00 08", 6,
     "000000\t06,v-2147483648\t\t;???\n"},
    {"0x1B", "1B 2C 1A 00 00", 5, "000000\t1b,00001a2c\t\t;サブルーチンコール？\n"},
    {"0x1C", "1C FF FF FF FF", 5, "000000\t1c,ffffffff\t\t;ジャンプ\n"},
    {"0x1D two addresses", "1D 02 11 10 00 00 00 2C 01 00 00", 11,
     "000000\t1d,02,f0001\t\t;間接コール？\n\t00000010\n\t0000012c\n"},
    {"0x1E no address", "1E 00 22 01", 4, "000000\t1e,00,f0012\t\t;間接ジャンプ？\n"},
    {"0x37", "37 13 14", 3, "000000\t37,b0003,v4\t\t;b0003 = 4\n"},
    {"0x39", "39 13 2A 12", 4, "000000\t39,b0003,b012a\t\t;b0003 = b012a\n"},
    {"0x3B f0012 v5", "3B 22 01 15", 4, "000000\t3b,f0012,v5\t\t;f0012 = 5\n"},
    {"0x3C", "3C 11 12", 3, "000000\t3c,f0001,v2\t\t;f0001 += 2\n"},
    {"0x3D", "3D 11 12", 3, "000000\t3d,f0001,v2\t\t;f0001 -= 2\n"},
    {"0x3E", "3E 11 12", 3, "000000\t3e,f0001,v2\t\t;f0001 *= 2\n"},
    {"0x3F", "3F 11 12", 3, "000000\t3f,f0001,v2\t\t;f0001 /= 2\n"},
    {"0x40 percent sign", "40 11 12", 3, "000000\t40,f0001,v2\t\t;f0001 %= 2\n"},
    {"0x41", "41 11 12", 3, "000000\t41,f0001,v2\t\t;f0001 &= 2\n"},
    {"0x42", "42 11 12", 3, "000000\t42,f0001,v2\t\t;f0001 |= 2\n"},
    {"0x43", "43 11 12", 3, "000000\t43,f0001,v2\t\t;f0001 ^= 2\n"},
    {"0x49", "49 11 12", 3, "000000\t49,f0001,f0002\t\t;f0001 = f0002\n"},
    {"0x4A", "4A 11 12", 3, "000000\t4a,f0001,f0002\t\t;f0001 += f0002\n"},
    {"0x4B", "4B 11 12", 3, "000000\t4b,f0001,f0002\t\t;f0001 -= f0002\n"},
    {"0x4C", "4C 11 12", 3, "000000\t4c,f0001,f0002\t\t;f0001 *= f0002\n"},
    {"0x4D", "4D 11 12", 3, "000000\t4d,f0001,f0002\t\t;f0001 /= f0002\n"},
    {"0x4E", "4E 11 12", 3, "000000\t4e,f0001,f0002\t\t;f0001 %= f0002\n"},
    {"0x4F", "4F 11 12", 3, "000000\t4f,f0001,f0002\t\t;f0001 &= f0002\n"},
    {"0x50", "50 11 12", 3, "000000\t50,f0001,f0002\t\t;f0001 |= f0002\n"},
    {"0x51", "51 11 12", 3, "000000\t51,f0001,f0002\t\t;f0001 ^= f0002\n"},
    {"0x56", "56 15", 2, "000000\t56,v5\t\t;乱数関係？\n"},
    {"0x57", "57 11 12 13", 4, "000000\t57,v1,v2,v3\t\t;乱数関係？\n"},
    {"0x69 no comment", "69 11 12 13 14 15 16", 7, "000000\t69,v1,v2,v3,v4,v5,v6\n"},
    {"0x76", "76 2C 12", 3, "000000\t76,v300\t\t;#NVL_SYSTEM=300\n"},
    {"0xFE", "FE 'abc' 00 02", 5, "000000\tfe,\"abc\"\t\t;表示\n"},
    {"0xFE with the key wait", "FE 'abc' 00 01", 6, "000000\tfe,\"abc\",1\t\t;表示＆キー待ち\n"},
    {"0xFE text starting with @", "FE '@12' 00", 5, "000000\tfe,\"@12\"\t\t;表示\n"},
    {"0xFF field not printed", "FF 01 02 03 04 'hi' 00", 8, "000000\tff,\"hi\"\t\t;表示\n"},
    {"0xFF with the key wait", "FF 00 00 00 00 00 01", 7, "000000\tff,\"\",1\t\t;表示＆キー待ち\n"},
    // 0x16 prints its sub-opcode inside its format.
    {"0x16 0x01", "16 01 2A 0A", 4, "000000\t16,01,v170\t\t;SEEN170.TXTへジャンプ？\n"},
    {"0x16 0x02", "16 02 15", 3, "000000\t16,02,v5\t\t;SEEN005.TXTをサブルーチンコール？\n"},
    {"0x16 unknown sub-opcode", "16 05 15", 3, "000000\t16,05,v5\t\t;SEEN005.TXT未知のコマンド\n"},
    {"0x16 value -1", "16 01 5F FF FF FF 0F", 7, "000000\t16,01,v-1\t\t;SEEN-01.TXTへジャンプ？\n"},
    // 0x0B.
    {"0x0B 0x01", "0B 01 'bg' 00 15", 6, "000000\t0b,01,\"bg\",v5\t\t;???\n"},
    {"0x0B 0x10 constant string", "0B 10 40 1C 15", 5, "000000\t0b,10,\"@000c\",v5\t\t;???\n"},
    {"0x0B 0x02 fifteen values", "0B 02 'a' 00 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F", 19,
     "000000\t0b,02,\"a\",v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,v12,v13,v14,v15\t\t;???\n"},
    {"0x0B 0x22 items 04 and 07", "0B 22 02 'P' 00 15 04 'Q' 00 11 12 13 14 15 16 17 07", 17,
     "000000\t0b,22,2,\"P\",v5\t\t;???\n\t\t04,\"Q\",v1,v2,v3,v4,v5,v6,v7\t\t;???\n"
     "\t\t07\t\t;未知のコマンド\n"},
    {"0x0B 0x22 no items", "0B 22 00 'P' 00 15", 6, "000000\t0b,22,0,\"P\",v5\t\t;???\n"},
    {"0x0B 0x22 count in decimal", "0B 22 0C 00 10 09 09 09 09 09 09 09 09 09 09 09 09", 17,
     "000000\t0b,22,12,\"\",v0\t\t;???\n\t\t09\t\t;未知のコマンド\n\t\t09\t\t;未知のコマンド\n"
     "\t\t09\t\t;未知のコマンド\n\t\t09\t\t;未知のコマンド\n\t\t09\t\t;未知のコマンド\n"
     "\t\t09\t\t;未知のコマンド\n\t\t09\t\t;未知のコマンド\n\t\t09\t\t;未知のコマンド\n"
     "\t\t09\t\t;未知のコマンド\n\t\t09\t\t;未知のコマンド\n\t\t09\t\t;未知のコマンド\n"
     "\t\t09\t\t;未知のコマンド\n"},
    {"0x0B 0x24 item texts are plain texts",
     "0B 24 03 12 13 01 '@x' 00 02 'y' 00 14 03 'z' 00 11 12 13 14 15 16", 22,
     "000000\t0b,24,3,v2,v3\t\t;???\n\t\t01,\"@x\"\t\t;???\n\t\t02,\"y\",v4\t\t;???\n"
     "\t\t03,\"z\",v1,v2,v3,v4,v5,v6\t\t;???\n"},
    {"0x0B 0x23", "0B 23 1E 15", 4, "000000\t0b,23,1e,v5\t\t;???\n"},
    {"0x0B 0x52", "0B 52", 2, "000000\t0b,52\t\t;???\n"},
    {"0x0B 0x31", "0B 31 15", 3, "000000\t0b,31,v5\t\t;???\n"},
    {"0x0B unknown sub-opcode", "0B 07 15", 2, "000000\t0b,07\t\t;未知のコマンド\n"},
    // 0x0C.
    {"0x0C 0x10", "0C 10 'x' 00 15", 5, "000000\t0c,10,\"x\",v5\t\t;???\n"},
    {"0x0C 0x11 list", "0C 11 'x' 00 11 2C 12 00", 8, "000000\t0c,11,\"x\",v1,v300\t\t;???\n"},
    {"0x0C 0x30 empty list", "0C 30 'x' 00 00", 5, "000000\t0c,30,\"x\"\t\t;???\n"},
    {"0x0C 0x13", "0C 13 'x' 00 11 12 13 14", 8, "000000\t0c,13,\"x\",v1,v2,v3,v4\t\t;???\n"},
    {"0x0C 0x16", "0C 16 'x' 00 11 12 13", 7, "000000\t0c,16,\"x\",v1,v2,v3\t\t;???\n"},
    {"0x0C 0x21", "0C 21", 2, "000000\t0c,21\t\t;???\n"},
    // 0x0E.
    {"0x0E 0x01", "0E 01 'bgm01' 00", 8, "000000\t0e,01,\"bgm01\"\t\t;BGM再生\n"},
    {"0x0E 0x07 constant string", "0E 07 40 15", 4, "000000\t0e,07,\"@0005\"\t\t;BGM再生\n"},
    {"0x0E 0x10", "0E 10 15", 3, "000000\t0e,10,v5\t\t;???\n"},
    {"0x0E 0x11 no comment", "0E 11", 2, "000000\t0e,11\n"},
    {"0x0E 0x78 no comment", "0E 78", 2, "000000\t0e,78\n"},
    {"0x0E 0x30", "0E 30 'se' 00", 5, "000000\t0e,30,\"se\"\t\t;\"WAV再生\"\n"},
    {"0x0E 0x31", "0E 31 'se01' 00 12", 8, "000000\t0e,31,\"se01\",v2\t\t;\"WAV再生\"\n"},
    {"0x0E 0x32", "0E 32 'se' 00", 5, "000000\t0e,32,\"se\"\t\t;\"???\"\n"},
    {"0x0E 0x35", "0E 35 'se' 00 12", 6, "000000\t0e,35,\"se\",v2\t\t;\"???\"\n"},
    {"0x0E 0x37 no comment", "0E 37 15", 3, "000000\t0e,37,v5\n"},
    {"0x0E 0x50", "0E 50 'mv' 00 11 12 13 14", 9, "000000\t0e,50,\"mv\",v1,v2,v3,v4\t\t;AVI関係\n"},
    {"0x0E 0x51", "0E 51 11 12 13 14", 6, "000000\t0e,51,v1,v2,v3,v4\t\t;AVI関係\n"},
    {"0x0E 0x52 no comment", "0E 52 'mv' 00", 5, "000000\t0e,52,\"mv\"\n"},
    {"0x0E 0x60", "0E 60", 2, "000000\t0e,60\t\t;MCI_STOP & MCI_CLOSE\n"},
    {"0x0E 0x61", "0E 61", 2, "000000\t0e,61\t\t;MCI_PAUSE\n"},
    {"0x0E 0x62", "0E 62", 2, "000000\t0e,62\t\t;MCI_RESUME\n"},
    {"0x0E 0x70", "0E 70 'mv' 00 11 12 13 14", 9, "000000\t0e,70,\"mv\",v1,v2,v3,v4\t\t;MPG関係\n"},
    {"0x0E 0x73", "0E 73 11 12 13 14", 6, "000000\t0e,73,v1,v2,v3,v4\t\t;MPG関係\n"},
    {"0x0E 0x77 unknown", "0E 77 15", 2, "000000\t0e,77\t\t;未知のコマンド\n"},
    // 0x10, known to the listing only.
    {"0x10 0x01", "10 01 22 01", 4, "000000\t10,01,f0012\t\t;f0012の10進数値\n"},
    {"0x10 0x02", "10 02 11 13", 4, "000000\t10,02,f0001,v3\t\t;f0001の3桁の10進数値\n"},
    {"0x10 0x03", "10 03 1C", 3, "000000\t10,03,@000c\t\t;@000c\n"},
    // 0x13, 0x17, 0x18, 0x2C.
    {"0x13 0x01", "13 01 15", 3, "000000\t13,01,v5\t\t;???\n"},
    {"0x13 0x02", "13 02 11 12", 4, "000000\t13,02,v1,v2\t\t;???\n"},
    {"0x13 0x11", "13 11 11 12 13", 5, "000000\t13,11,v1,v2,v3\t\t;???\n"},
    {"0x13 0x04", "13 04 11 12 13 14", 6, "000000\t13,04,v1,v2,v3,v4\t\t;???\n"},
    {"0x17 0x01", "17 01 15", 3, "000000\t17,01,v5\t\t;???\n"},
    {"0x18 0x01", "18 01 15", 3, "000000\t18,01,v5\t\t;#MOJI_COLOR=5\n"},
    {"0x2C 0x01", "2C 01 15", 3, "000000\t2c,01,v5\t\t;???\n"},
    // 0x19.
    {"0x19 0x01", "19 01 2C 12", 4, "000000\t19,01,v300\t\t;300ミリ秒待機\n"},
    {"0x19 0x02", "19 02 2C 12 11", 5,
     "000000\t19,02,v300,f0001\t\t;300ミリ秒待機後、f0001に？？？値を設定\n"},
    {"0x19 0x03", "19 03", 2, "000000\t19,03\t\t;ミリ秒タイマを保存\n"},
    {"0x19 0x04", "19 04 15", 3, "000000\t19,04,v5\t\t;19-03で保存した時間から5ミリ秒待機\n"},
    {"0x19 0x05", "19 05 15 11", 4,
     "000000\t19,05,v5,f0001\t\t;19-03で保存した時間から5ミリ秒待機後、f0001に？？？値を設定\n"},
    {"0x19 0x06", "19 06 11", 3,
     "000000\t19,06,f0001\t\t;19-03で保存した時間からの経過時間をf0001に設定\n"},
    {"0x19 0x10", "19 10", 2, "000000\t19,10\t\t;#FF_MODE_MENU=1\n"},
    {"0x19 0x11", "19 11", 2, "000000\t19,11\t\t;#FF_MODE_MENU=0\n"},
    {"0x19 0x12", "19 12", 2, "000000\t19,12\t\t;？？？=1\n"},
    {"0x19 0x13", "19 13", 2, "000000\t19,13\t\t;？？？=0\n"},
    {"0x20 0x06", "20 06", 2, "000000\t20,06\t\t;???\n"},
    // 0x58: the choice list.
    {"0x58 0x03 choice list",
     "58 03 12 13 FF 'A' 00 FE 'B' 00 10 01 15 10 02 12 2A 12 10 03 1C 10 04 22 00 28 99 23", 28,
     "000000\t58,03,f0002,v3\t\t;選択肢開始\n\tff,\"A\"\t\t;置換あり文字列\n"
     "\tfe,\"B\"\t\t;置換なし文字列\n\t10,01,v5\t\t;10進数値5\n"
     "\t10,02,v2,v298\t\t;2桁の10進数値298\n\t10,03,@000c\t\t;@文字列12\n"
     "\t10,04\t\t;未知のコマンド\n\t22\t\t;skip\n\t00\t\t;skip\n\t28\t\t;???\n\t99\n"
     "\t23\t\t;選択肢終了\n"},
    {"0x58 0x01 choice texts starting with @", "58 01 11 FE '@1' 00 23", 8,
     "000000\t58,01,f0001\t\t;選択肢開始\n\tfe,\"@1\"\t\t;置換なし文字列\n\t23\t\t;選択肢終了\n"},
    {"0x58 0x04 no comment", "58 04", 2, "000000\t58,04\n"},
    // 0x59.
    {"0x59 0x01", "59 01 1C 'bg' 00", 6, "000000\t59,01,@000c,\"bg\"\t\t;@000c = \"bg\"\n"},
    {"0x59 0x02", "59 02 11 1C", 4, "000000\t59,02,f0001,@000c\t\t;f0001 = strlen(@000c)\n"},
    {"0x59 0x03", "59 03 11 12 13", 5,
     "000000\t59,03,f0001,@0002,@0003\t\t;f0001 = lstrcmp(@0002, @0003)\n"},
    {"0x59 0x04", "59 04 12 13", 4, "000000\t59,04,@0002,@0003\t\t;strcat(@0002, @0003)\n"},
    {"0x59 0x05", "59 05 12 13", 4, "000000\t59,05,@0002,@0003\t\t;strcpy(@0002, @0003)\n"},
    {"0x59 0x06", "59 06 11 12 13", 5, "000000\t59,06,v1,v2,v3\t\t;???\n"},
    {"0x59 0x07", "59 07 12", 3, "000000\t59,07,@0002\t\t;???\n"},
    {"0x59 0x08 with a blank", "59 08 11 12", 4, "000000\t59,08,v1, v2\t\t;???\n"},
    {"0x59 unknown reads one value unprinted", "59 09 2C 12", 4,
     "000000\t59,09\t\t;未知のコマンド\n"},
    // 0x5B, 0x5C, 0x5D.
    {"0x5B 0x01", "5B 01 11 13 14 00", 6, "000000\t5b,01,f0001,v3,v4,0\t\t;f0001から連続設定\n"},
    {"0x5B 0x02 empty list", "5B 02 12 00", 4, "000000\t5b,02,b0002,0\t\t;b0002から連続設定\n"},
    {"0x5C 0x01", "5C 01 11 12 13", 5,
     "000000\t5c,01,f0001,f0002,v3\t\t;f0001からf0002に3を設定\n"},
    {"0x5C 0x02", "5C 02 13 15 17", 5,
     "000000\t5c,02,b0003,b0005,v7\t\t;b0003からb0005に7を設定\n"},
    {"0x5D 0x01", "5D 01 11 12 13", 5,
     "000000\t5d,01,f0001,f0002,v3\t\t;f0001からf0002へ3分コピー\n"},
    {"0x5D 0x02", "5D 02 11 12 13", 5,
     "000000\t5d,02,b0001,b0002,v3\t\t;b0001からb0002へ3分コピー\n"},
    {"0x5C unknown", "5C 03 11 12 13", 5, "000000\t5c,03,v1,v2,v3\t\t;未知のコマンド\n"},
    {"0x5D unknown", "5D 00 11 12 13", 5, "000000\t5d,00,v1,v2,v3\t\t;未知のコマンド\n"},
    // 0x5F.
    {"0x5F 0x01 kind 0x01", "5F 01 11 01 12", 5,
     "000000\t5f,01,f0001,01,f0002\t\t;f0001 += f0002\n"},
    {"0x5F 0x01 kind 0x02", "5F 01 11 02 12 13", 6,
     "000000\t5f,01,f0001,02,f0002,f0003\t\t;f0001 += {f0002 ～ f0003}\n"},
    {"0x5F 0x01 kind 0x11", "5F 01 11 11 12", 5,
     "000000\t5f,01,f0001,11,b0002\t\t;f0001 += b0002\n"},
    {"0x5F 0x01 kind 0x12", "5F 01 11 12 12 13", 6,
     "000000\t5f,01,f0001,12,b0002,b0003\t\t;f0001 += {b0002 ～ b0003}\n"},
    {"0x5F 0x01 unknown kind", "5F 01 11 05 12", 4, "000000\t5f,01,f0001,05\t\t;未知のコマンド\n"},
    {"0x5F 0x10", "5F 10 11 12 13", 5,
     "000000\t5f,10,f0001,v2,v3\t\t;??? f00000001 = (2 * 100) / 3\n"},
    {"0x5F 0x20", "5F 20 02 11 12 13 14", 7, "000000\t5f,20,02,f0001,f0002,v3,v4\t\t;???\n"},
    // 0x60.
    {"0x60 0x01", "60 01", 2, "000000\t60,01\t\t;???\n"},
    {"0x60 0x02", "60 02 15", 3, "000000\t60,02,v5\t\t;???\n"},
    {"0x60 0x04 one pair and the byte after it", "60 04 01 'T' 00 02 'U' 00 00", 6,
     "000000\t60,04,01,\"T\",2\t\t;タイトルバー文字列の設定\n"},
    {"0x60 0x10", "60 10 11", 3, "000000\t60,10,f0001\t\t;フラグ0001にボリュームシリアルを取得\n"},
    {"0x60 0x11", "60 11 11", 3, "000000\t60,11,@0001\t\t;???\n"},
    {"0x60 0x14", "60 14 11", 3, "000000\t60,14,f0001\t\t;フラグ0001にMCI_STATUSを取得？\n"},
    {"0x60 0x15", "60 15 13 11", 4,
     "000000\t60,15,v3,f0001\t\t;MCIコマンド3の結果をフラグ0001に取得？\n"},
    {"0x60 0x30", "60 30 13 11", 4, "000000\t60,30,v3,@0001\t\t;???\n"},
    {"0x60 0x37", "60 37 13 11", 4, "000000\t60,37,v3,f0001\t\t;???\n"},
    // 0x63 .. 0x6D.
    {"0x63 0x01", "63 01 11 12 13 14 15", 7, "000000\t63,01,v1,v2,v3,v4,v5\t\t;???\n"},
    {"0x63 0x10", "63 10", 2, "000000\t63,10\t\t;???\n"},
    {"0x63 0x20", "63 20 15", 3, "000000\t63,20,v5\t\t;???\n"},
    {"0x64 0x02", "64 02 11 12 13 14 15 16 17 18", 10,
     "000000\t64,02,v1,v2,v3,v4,v5,v6,v7,v8\t\t;???\n"},
    {"0x67 0x11 no comment", "67 11 11 12", 4, "000000\t67,11,v1,v2\n"},
    {"0x68 0x01", "68 01 11 12 13 14", 6, "000000\t68,01,v1,v2,v3,v4\t\t;???\n"},
    {"0x6A 0x01", "6A 01 11 12 13", 5, "000000\t6a,01,v1,v2,v3\t\t;???\n"},
    {"0x6A 0x03", "6A 03 11 12 'w' 00 13", 7, "000000\t6a,03,v1,v2,\"w\",v3\t\t;???\n"},
    {"0x6A 0x05", "6A 05", 2, "000000\t6a,05\t\t;???\n"},
    {"0x6A 0x10 pairs", "6A 10 05 02 11 12 13 'a' 00 14 'b' 00 15", 13,
     "000000\t6a,10,05,02,v1,v2,v3\t\t;???\n\t\"a\",v4\n\t\"b\",v5\n"},
    {"0x6A 0x44 no pairs", "6A 44 1E 00 11 12 13", 7, "000000\t6a,44,1e,00,v1,v2,v3\t\t;???\n"},
    {"0x6D 0x01", "6D 01 11 12 13", 5, "000000\t6d,01,v1,v2,v3\t\t;???\n"},
    {"0x6D 0x21", "6D 21", 2, "000000\t6d,21\t\t;???\n"},
    // 0x70, 0x73, 0x74, 0x75.
    {"0x70 0x01", "70 01 11 12 13 14", 6, "000000\t70,01,v1,v2,v3,v4\t\t;???\n"},
    {"0x70 0x03", "70 03 11", 3, "000000\t70,03,f0001\t\t;f0001 = #WINDOW_MOVE\n"},
    {"0x70 0x04", "70 04 15", 3, "000000\t70,04,v5\t\t;#WINDOW_MOVE = 5\n"},
    {"0x70 0x05", "70 05 11", 3, "000000\t70,05,f0001\t\t;f0001 = #WINDOW_CLEAR_BOX\n"},
    {"0x70 0x06", "70 06 15", 3, "000000\t70,06,v5\t\t;#WINDOW_CLEAR_BOX = 5\n"},
    {"0x70 0x11", "70 11 15", 3, "000000\t70,11,v5\t\t;???\n"},
    {"0x73 0x01", "73 01 11 12", 4,
     "000000\t73,01,f0001,f0002\t\t;f0001 = #MESSAGE_SIZE:x, f0002 = #MESSAGE_SIZE:y\n"},
    {"0x73 0x02", "73 02 13 14", 4,
     "000000\t73,02,v3,v4\t\t;#MESSAGE_SIZE:x = 3, #MESSAGE_SIZE:y = 4\n"},
    {"0x73 0x05", "73 05 11 12", 4,
     "000000\t73,05,f0001,f0002\t\t;f0001 = #MSG_MOJI_SIZE:x, f0002 = #MSG_MOJI_SIZE:y\n"},
    {"0x73 0x06", "73 06 13 14", 4,
     "000000\t73,06,v3,v4\t\t;#MSG_MOJI_SIZE:x = 3, #MSG_MOJI_SIZE:y = 4\n"},
    {"0x73 0x10", "73 10 11", 3, "000000\t73,10,f0001\t\t;f0001 = #MOJI_COLOR\n"},
    {"0x73 0x13", "73 13 15", 3, "000000\t73,13,v5\t\t;#MSG_CANCEL = 5\n"},
    {"0x73 0x16", "73 16 11", 3, "000000\t73,16,f0001\t\t;f0001 = #MOJI_KAGE\n"},
    {"0x73 0x19", "73 19 15", 3, "000000\t73,19,v5\t\t;#KAGE_COLOR = 5\n"},
    {"0x73 0x1A", "73 1A 11", 3, "000000\t73,1a,f0001\t\t;f0001 = #SEL_CANCEL\n"},
    {"0x73 0x1D", "73 1D 15", 3, "000000\t73,1d,v5\t\t;#CTRL_KEY = 5\n"},
    {"0x73 0x1E", "73 1E 11", 3, "000000\t73,1e,f0001\t\t;f0001 = #SAVESTART\n"},
    {"0x73 0x21", "73 21 15", 3, "000000\t73,21,v5\t\t;??? = 5\n"},
    {"0x73 0x22", "73 22 11", 3, "000000\t73,22,f0001\t\t;f0001 = #FADE_TIME\n"},
    {"0x73 0x25", "73 25 15", 3, "000000\t73,25,v5\t\t;#CURSOR_MONO = 5\n"},
    {"0x73 0x26", "73 26 11", 3, "000000\t73,26,f0001\t\t;f0001 = #COPY_WIND_SW\n"},
    {"0x73 0x29", "73 29 15", 3, "000000\t73,29,v5\t\t;#MSG_SPEED = 5\n"},
    {"0x73 0x2C", "73 2C 11", 3, "000000\t73,2c,f0001\t\t;f0001 = #RETURN_KEY_WAIT\n"},
    {"0x73 0x2F", "73 2F 15", 3, "000000\t73,2f,v5\t\t;#KOETEXT_TYPE = 5\n"},
    {"0x73 0x30", "73 30 11", 3, "000000\t73,30,f0001\t\t;f0001 = #GAME_SPECK_INIT\n"},
    {"0x73 0x31 unknown", "73 31 11", 2, "000000\t73,31\t\t;未知のコマンド\n"},
    {"0x73 0x14 unknown", "73 14 11", 2, "000000\t73,14\t\t;未知のコマンド\n"},
    {"0x74 0x01", "74 01 11", 3, "000000\t74,01,f0001\t\t;f0001 = #SYSCOM\n"},
    {"0x74 0x02", "74 02 15", 3, "000000\t74,02,v5\t\t;#SYSCOM = 5\n"},
    {"0x74 0x04", "74 04 11 12", 4, "000000\t74,04,v1,v2\t\t;???\n"},
    {"0x75 0x24", "75 24 15", 3, "000000\t75,24,v5\t\t;???\n"},
    // Unknown opcodes.
    {"unknown opcode 0x07", "07 01", 1, "000000\t07\t\t;未知のコマンド\n"},
    {"unknown opcode 0xFD", "FD", 1, "000000\tfd\t\t;未知のコマンド\n"},
    // The expression of 0x15.
    {"0x15 with 0x3C values in decimal", "15 28 3C 15 2A 12 29 10 00 00 00", 11,
     "000000\t15\t\t;式の評価\n\t   28\t\t;{\n\t   3c,v5,v298\t\t;常に不成立\n\t   29\t\t;}\n"
     "\t   00000010\t\t;式の評価終了\n"},
    {"0x15 nested braces end at the second 0x29", "15 28 28 3B 11 12 29 26 37 13 14 29 2C 01 00 00",
     16,
     "000000\t15\t\t;式の評価\n\t   28\t\t;{\n\t   28\t\t;{\n\t   3b,f0001,v2\t\t;f0001 == 2\n"
     "\t   29\t\t;}\n\t   26\t\t;？andかorの演算子\n\t   37,b0003,v4\t\t;b0003 == 4\n"
     "\t   29\t\t;}\n\t   0000012c\t\t;式の評価終了\n"},
    {"0x15 first element not a brace", "15 3B 11 12 10 00 00 00", 8,
     "000000\t15\t\t;式の評価\n\t   3b,f0001,v2\t\t;f0001 == 2\n\t   00000010\t\t;式の評価終了\n"},
};

// The rows differ in what ends their variable part. A list of values runs to a 00 byte, which
// cannot be confused with the value 0, as that is written 10; 0C 11 leaves this 00 out of the
// text, while 5B 01 prints it as a final 0. The items of 0B 22 follow a count byte that prints in
// decimal, so 0C shows as 12 and twelve item lines follow. The choice list of 58 runs until a 23.
TEST(ListingEntries, EveryFormatFamilyByteForByte) {
  for (const EntryCase& c : kEntries) {
    SCOPED_TRACE(c.what);
    // The choice list 58 03 shows how a length adds up: four bytes of head, three each for FF 'A'
    // 00, FE 'B' 00 and 10 01 15, five for 10 02 12 2A 12, three for 10 03 1C, two for the unknown
    // 10 04, and one each for 22, 00, 28, 99 and 23, which makes 28. Unknown items do not stop the
    // list.
    const Listed r = ListOne(Hex(c.bytes));
    // Unknown commands count as listed too; only their text tells them from known ones.
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.truncated);
    // Checked apart from the text, because unknown sub-opcodes differ in what they take: 73 31
    // takes no operand, 59 09 takes one value without printing it, and 5C 03 takes three and
    // prints them. With a wrong length the next entry would start in the middle of an instruction.
    EXPECT_EQ(r.length, c.length);
    // Compares the Shift-JIS bytes exactly, tabs included. Entries end in a bare LF at this stage.
    EXPECT_EQ(r.text, Cp932(c.expected));
    // An expression ends after the element that leaves its level at 0, and its address follows. In
    // the nested row the two 28 raise the level to 2, the first 29 lowers it to 1, 26 and 37 leave
    // it there, and the second 29 brings it to 0. With 3B as the first element the level is 0
    // throughout, so that single comparison is the whole expression.
    EXPECT_EQ(r.unclosed, 0);
  }
}

// Holds only what differs between elements; the test puts the same braces and address around each
// one.
struct ElementCase {
  // The byte also settles how the two operands print: b and a constant for 36 and 37, two b for 38
  // and 39, f and a constant for 3A, 3B and 41 to 47, two f for 48, 49 and 4F to 55, and two plain
  // values for the other comparisons.
  uint8_t element;
  const char* line;  // UTF-8, the element's line after "\n\t   "
};

// Every element byte of the expression with the operands 0x11 0x12 (1 and 2).
const ElementCase kElements[] = {
    {0x26, "26\t\t;？andかorの演算子"},
    {0x27, "27\t\t;？andかorの演算子"},
    {0x2A, "2a\t\t;skip"},
    {0x36, "36,b0001,v2\t\t;b0001 != 2"},
    {0x37, "37,b0001,v2\t\t;b0001 == 2"},
    {0x38, "38,b0001,b0002\t\t;b0001 != b0002"},
    {0x39, "39,b0001,b0002\t\t;b0001 == b0002"},
    {0x3A, "3a,f0001,v2\t\t;f0001 != 2"},
    {0x3B, "3b,f0001,v2\t\t;f0001 == 2"},
    {0x3C, "3c,v1,v2\t\t;常に不成立"},
    {0x3D, "3d,v1,v2\t\t;常に不成立"},
    {0x3E, "3e,v1,v2\t\t;常に不成立"},
    {0x3F, "3f,v1,v2\t\t;常に不成立"},
    {0x40, "40,v1,v2\t\t;常に不成立"},
    {0x41, "41,f0001,v2\t\t;f0001 & 2"},
    {0x42, "42,f0001,v2\t\t;f0001 & 2"},
    {0x43, "43,f0001,v2\t\t;f0001 ^ 2"},
    {0x44, "44,f0001,v2\t\t;f0001 <= 2"},
    {0x45, "45,f0001,v2\t\t;f0001 >= 2"},
    {0x46, "46,f0001,v2\t\t;f0001 < 2"},
    {0x47, "47,f0001,v2\t\t;f0001 > 2"},
    {0x48, "48,f0001,f0002\t\t;f0001 != f0002"},
    {0x49, "49,f0001,f0002\t\t;f0001 == f0002"},
    {0x4A, "4a,v1,v2\t\t;常に不成立"},
    {0x4B, "4b,v1,v2\t\t;常に不成立"},
    {0x4C, "4c,v1,v2\t\t;常に不成立"},
    {0x4D, "4d,v1,v2\t\t;常に不成立"},
    {0x4E, "4e,v1,v2\t\t;常に不成立"},
    {0x4F, "4f,f0001,f0002\t\t;f0001 & f0002"},
    {0x50, "50,f0001,f0002\t\t;f0001 & f0002"},
    {0x51, "51,f0001,f0002\t\t;f0001 ^ f0002"},
    {0x52, "52,f0001,f0002\t\t;f0001 <= f0002"},
    {0x53, "53,f0001,f0002\t\t;f0001 >= f0002"},
    {0x54, "54,f0001,f0002\t\t;f0001 < f0002"},
    {0x55, "55,f0001,f0002\t\t;f0001 > f0002"},
};

// Builds 15 28, the element, its operands if it has them, 29 and an address. An element that took
// too many or too few operands would throw off the closing brace, so the length and the text both
// depend on the operand count.
TEST(ListingEntries, EveryExpressionElement) {
  for (const ElementCase& c : kElements) {
    SCOPED_TRACE(c.element);
    std::vector<uint8_t> bytes{0x15, 0x28, c.element};
    // 26, 27 and 2A take no operands; if 11 and 12 followed them, they would be read as the next
    // elements.
    if (IsComparison(c.element)) {
      bytes.push_back(0x11);
      bytes.push_back(0x12);
    }
    // The 29 brings the level back to 0, so the last four bytes are read as the address. They all
    // differ, so a wrong byte order would show: 04 03 02 01 has to print as 01020304.
    for (const int b : {0x29, 0x04, 0x03, 0x02, 0x01}) bytes.push_back(static_cast<uint8_t>(b));
    const Listed r = ListOne(bytes);
    EXPECT_TRUE(r.ok);
    // Nothing may be left over: 8 bytes for an element without operands and 10 for a comparison.
    EXPECT_EQ(r.length, bytes.size());
    // The row's line has no indent or line feed of its own, so both are supplied here.
    const std::string expected = std::string("000000\t15\t\t;式の評価\n\t   28\t\t;{\n\t   ") +
                                 c.line + "\n\t   29\t\t;}\n\t   01020304\t\t;式の評価終了\n";
    EXPECT_EQ(r.text, Cp932(expected));
    EXPECT_EQ(r.unclosed, 0);
  }
}

// An expression that meets an unknown element, or whose braces fall below level
// 0, shows "level!=0" once and loses its address.
struct LevelCase {
  const char* what;
  const char* bytes;
  // Ends right behind the element that broke the expression: 15 28 3B 11 12 07 makes 6. The bytes
  // after it, address included, are not part of this instruction.
  size_t length;
  // The words "level!=0" are not in this text, because the lister only counts the event in its
  // notices; in a full dump the user interface gets the message.
  const char* expected;
};

// An unknown element stops the expression at any level tried here: 07 inside a brace at level 1,
// and 00 at level 0 before a brace was opened. A leading 29 is a known element and still prints
// its brace, but it takes the level to -1, which ends the expression as well.
const LevelCase kLevelCases[] = {
    {"unknown element", "15 28 3B 11 12 07 29 00 00 00 00", 6,
     "000000\t15\t\t;式の評価\n\t   28\t\t;{\n\t   3b,f0001,v2\t\t;f0001 == 2\n"
     "\t   07\t\t;未知のコマンド\n"},
    {"unknown element 0x00 first", "15 00", 2,
     "000000\t15\t\t;式の評価\n\t   00\t\t;未知のコマンド\n"},
    {"closing brace first", "15 29 10 00 00 00", 2, "000000\t15\t\t;式の評価\n\t   29\t\t;}\n"},
};

TEST(ListingEntries, LevelMessageCases) {
  for (const LevelCase& c : kLevelCases) {
    SCOPED_TRACE(c.what);
    const Listed r = ListOne(Hex(c.bytes));
    // A broken expression is not a failed listing: ok stays true and the length is still usable to
    // go on to the next instruction.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.text, Cp932(c.expected));
    // The count is 1 whether the level stood at 1, 0 or -1, so it counts expressions and not the
    // depth that was left.
    EXPECT_EQ(r.unclosed, 1);
  }
}

// At 1000 characters the text is far longer than those in the table, so a line buffer of a few
// hundred bytes would cut it or fail.
TEST(ListingEntries, LongTextsArePrintedWhole) {
  const std::string text(1000, 'a');
  const std::vector<uint8_t> bytes = Hex("FE '" + text + "' 00");
  const Listed r = ListOne(bytes);
  EXPECT_TRUE(r.ok);
  // One byte of opcode, 1000 of text and the ending 00. The next byte is a zero of the buffer and
  // not 01, so it is not taken as a key wait; with 01 there the length would be 1003 and the
  // comment would change.
  EXPECT_EQ(r.length, 1002u);
  EXPECT_EQ(r.text, Cp932("000000\tfe,\"" + text + "\"\t\t;表示\n"));
}

TEST(ListingEntries, ScenarioTextsAreCopiedByteForByte) {
  // Shift-JIS text (with a trail byte 0x5C) and bytes that are no valid text.
  const std::string sjis = Cp932("表示テスト");
  // The first character is 95 5C in Shift-JIS, and 5C alone is the backslash, so a lister that
  // escaped or dropped backslashes would damage it.
  std::vector<uint8_t> bytes = Hex("FE '" + sjis + "'");
  // FF cannot complete the two-byte character that 81 opens, 0D 0A is a line break inside the
  // text, and %d would be replaced if the text were used as a format and not as an argument.
  for (const int b : {0x81, 0xFF, 0x0D, 0x0A, 0x25, 0x64})
    bytes.push_back(static_cast<uint8_t>(b));  // ends "%d"
  bytes.push_back(0x00);
  const Listed r = ListOne(bytes);
  EXPECT_TRUE(r.ok);
  // Only the comment goes through Cp932. The raw bytes are joined on unconverted, since 81 FF is
  // not UTF-8 that could be turned into Shift-JIS.
  const std::string expected =
      "000000\tfe,\"" + sjis + "\x81\xff\r\n%d\"\t\t;" + Cp932("表示") + "\n";
  EXPECT_EQ(r.text, expected);
}

// Every instruction the catalogue knows to the listing has a format whose
// placeholders take exactly the operands decoded; every other one prints the
// unknown-command comment.
TEST(ListingEntries, EveryKnownInstructionHasAMatchingFormat) {
  // Converted once up front, because the search below runs on Shift-JIS output.
  const std::string unknown = Cp932("未知のコマンド");
  // One tail serves all instructions: the 01 bytes feed operands, counts and text characters, and
  // the zeros end texts and lists. A text that starts in the 01 bytes runs to the first zero, so
  // later texts of the same instruction come out empty.
  std::vector<uint8_t> filler(64, 0x01);
  filler.insert(filler.end(), 16, 0x00);
  filler.push_back(0x23);  // ends a choice list
  // The counters are int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int op = 0; op < 256; ++op) {
    // An opcode with sub-opcodes is tried with all 256 of them, known or not. The others run once
    // and get no sub-opcode byte, so the filler starts right behind the opcode and sub stays 0.
    const int subs = HasSubOpcode(static_cast<uint8_t>(op), Flavor::kListing) ? 256 : 1;
    for (int sub = 0; sub < subs; ++sub) {
      std::vector<uint8_t> bytes{static_cast<uint8_t>(op)};
      if (subs > 1) bytes.push_back(static_cast<uint8_t>(sub));
      bytes.insert(bytes.end(), filler.begin(), filler.end());
      const Listed r = ListOne(bytes);
      SCOPED_TRACE(::testing::Message() << std::hex << op << " " << sub);
      // Has to hold for unknown commands too, so the fallback text is checked against its operands
      // in the same way as the known formats.
      EXPECT_TRUE(r.ok);
      EXPECT_FALSE(r.truncated);
      // Asks the catalogue about the pair or about the opcode alone, matching the bytes built
      // above. The flavor must be the one ListOne decodes with, or 0x10 would count as unknown
      // here and still be listed as known.
      const bool known = subs > 1 ? IsKnownSubOpcode(static_cast<uint8_t>(op),
                                                     static_cast<uint8_t>(sub), Flavor::kListing)
                                  : IsKnownOpcode(static_cast<uint8_t>(op), Flavor::kListing);
      // The first line carries the mark (inner lines may meet unknown kinds).
      const std::string first_line = r.text.substr(0, r.text.find('\n'));
      // Comparing two booleans catches both errors, a known instruction with the mark and an
      // unknown one without it. Opcode 0x15 shows why only the first line is searched: the filler
      // 01 is no element, so the mark stands on an inner line although the opcode is known. Such
      // an expression does not close either, and unclosed is left unchecked in this test.
      EXPECT_EQ(first_line.find(unknown) != std::string::npos, !known);
      // The next entry of a listing follows directly, so each one has to end its own last line.
      EXPECT_EQ(r.text.back(), '\n');
    }
  }
}

}  // namespace
}  // namespace zodader
