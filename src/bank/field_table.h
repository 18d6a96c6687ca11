// bank/field_table.h: a record's fields as one table, a row a field, over the record's bytes.
//
// A row says what the editor calls the field ("Attack"), whose it is (an operator's, or the
// voice's), where its bits lie in the record's byte image (byte, first bit, width), the
// editor's range, and how the editor shows it: a number field, one check box of a cluster,
// or a radio cluster with a text for each value. A record that has fields holds its byte
// image as `Bytes` and its table as `Fields` (TTimbre does, bank/timbre.h); everything that
// names, shows, packs or compares a field walks that table instead of spelling the field
// out, and every bit that no row covers is left as it was.
//
// Any record of bytes can have such rows: a field may run on past its first byte (up to
// 16 bits, the lower bits in the lower byte, as the file formats store their words), and
// its value may be stored as it is, inverted (Out Level is 63 - total level) or in two's
// complement (a note offset).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

enum class TOperator { Modulator = 0, Carrier = 1 };

// How the editor shows a field.
enum class TFieldShow : std::uint8_t {
  Number,     // a number field of Min..Max
  CheckBox,   // one box of a cluster, its text the field's name: checked when the value is 1
  Radio,      // a radio cluster, one item a value: Items[0] is Min
};

// How the stored bits give the editor's value.
enum class TFieldCoding : std::uint8_t {
  Plain,      // the bits as an unsigned number
  Inverted,   // Max - the bits (Max is the largest the bits hold)
  Signed,     // the bits in two's complement
};

inline constexpr std::size_t MaxFieldItems = 4;
inline constexpr int MaxFieldWidth = 16;

struct TField {
  std::string_view Name;               // the editor's name: "Attack", "Sustain Sound", "FB"
  std::optional<TOperator> Operator;   // whose field; none for the voice's
  std::uint8_t Byte = 0;               // the byte of its lowest bit in the record
  std::uint8_t FirstBit = 0;           // 0 is a byte's lowest bit
  std::uint8_t Width = 1;              // bits, 1 to MaxFieldWidth
  int Min = 0, Max = 1;                // the editor's range
  TFieldShow Show = TFieldShow::Number;
  TFieldCoding Coding = TFieldCoding::Plain;
  std::array<std::string_view, MaxFieldItems> Items{};   // a radio cluster's texts, from Min

  constexpr std::uint32_t Mask() const { return (std::uint32_t(1) << Width) - 1; }

  // The field's bits, as stored; and set, cut to the width, every other bit kept.
  constexpr std::uint32_t Stored(std::span<const std::uint8_t> bytes) const {
    std::uint32_t bits = 0;
    for (int k = 0; k < Width; ++k) {
      const int at = FirstBit + k;
      bits |= std::uint32_t((bytes[Byte + std::size_t(at / 8)] >> (at % 8)) & 1) << k;
    }
    return bits;
  }
  constexpr void SetStored(std::span<std::uint8_t> bytes, std::uint32_t bits) const {
    for (int k = 0; k < Width; ++k) {
      const int at = FirstBit + k;
      std::uint8_t& byte = bytes[Byte + std::size_t(at / 8)];
      const auto bit = std::uint8_t(1u << (at % 8));
      byte = std::uint8_t(((bits >> k) & 1) != 0 ? byte | bit : byte & ~bit);
    }
  }

  // The editor's value; and set from one, cut to the width (an inverted value is cut
  // first, as the chip would take it).
  constexpr int Value(std::span<const std::uint8_t> bytes) const {
    const std::uint32_t bits = Stored(bytes);
    switch (Coding) {
      case TFieldCoding::Inverted: return Max - int(bits);
      case TFieldCoding::Signed: return (bits >> (Width - 1)) != 0 ? int(bits) - int(Mask()) - 1 : int(bits);
      case TFieldCoding::Plain: break;
    }
    return int(bits);
  }
  constexpr void SetValue(std::span<std::uint8_t> bytes, int value) const {
    const auto bits = std::uint32_t(value) & Mask();
    SetStored(bytes, Coding == TFieldCoding::Inverted ? std::uint32_t(Max) - bits : bits);
  }

  // The bits of the record's byte `byte` that the field covers.
  constexpr std::uint8_t BitsIn(std::size_t byte) const {
    std::uint8_t bits = 0;
    for (int k = 0; k < Width; ++k) {
      const int at = FirstBit + k;
      if (Byte + std::size_t(at / 8) == byte) bits = std::uint8_t(bits | 1u << (at % 8));
    }
    return bits;
  }
};

// The row of `fields` with the name `name` of operator `op` (none: the voice's), if any.
constexpr std::optional<std::size_t> FindField(std::span<const TField> fields, std::string_view name,
                                               std::optional<TOperator> op = std::nullopt) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].Name == name && fields[i].Operator == op) return i;
  return std::nullopt;
}

// Never defined: a lookup below that fails calls it, which stops the compiler there.
void TheFieldTableHasNoSuchRow();

// FindField for names written in the code: a name the table lacks does not compile.
consteval std::size_t FieldRow(std::span<const TField> fields, std::string_view name,
                               std::optional<TOperator> op = std::nullopt) {
  const auto row = FindField(fields, name, op);
  if (!row) TheFieldTableHasNoSuchRow();
  return *row;
}

// The bits of byte `byte` that some row of `fields` covers.
constexpr std::uint8_t CoveredBits(std::span<const TField> fields, std::size_t byte) {
  std::uint8_t bits = 0;
  for (const TField& f : fields) bits = std::uint8_t(bits | f.BitsIn(byte));
  return bits;
}

// Whether the rows fit a record of `size` bytes and make sense: each within the record
// and within MaxFieldWidth, no two sharing a bit or a name and operator, each range held by
// its bits (an inverted field's Max is all its bits), a check box 0..1, a radio cluster
// with a text for each value. Tables check themselves with it at compile time.
constexpr bool FieldsFit(std::span<const TField> fields, std::size_t size) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TField& f = fields[i];
    if (f.Width < 1 || f.Width > MaxFieldWidth || f.Byte + std::size_t((f.FirstBit + f.Width - 1) / 8) >= size)
      return false;
    if (f.Min > f.Max) return false;
    const int span = int(f.Mask());
    const bool held = f.Coding == TFieldCoding::Signed
                          ? f.Min >= -(span + 1) / 2 && f.Max <= span / 2
                          : f.Min >= 0 && f.Max <= span && (f.Coding != TFieldCoding::Inverted || f.Max == span);
    if (!held) return false;
    if (f.Show == TFieldShow::CheckBox && (f.Min != 0 || f.Max != 1)) return false;
    if (f.Show == TFieldShow::Radio) {
      if (std::size_t(f.Max - f.Min) >= MaxFieldItems) return false;
      for (int v = 0; v <= f.Max - f.Min; ++v)
        if (f.Items[std::size_t(v)].empty()) return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (fields[j].Name == f.Name && fields[j].Operator == f.Operator) return false;
      for (std::size_t b = 0; b < size; ++b)
        if ((fields[j].BitsIn(b) & f.BitsIn(b)) != 0) return false;
    }
  }
  return true;
}

// The editor's values of a record with fields, one a row of its table; and the record
// with them put in, every bit that no row covers as it was.
template <class Record>
using TFieldValues = std::array<int, std::size(Record::Fields)>;

template <class Record>
constexpr TFieldValues<Record> UnpackFields(const Record& record) {
  TFieldValues<Record> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = Record::Fields[i].Value(record.Bytes);
  return values;
}

template <class Record>
constexpr Record PackFields(const TFieldValues<Record>& values, const Record& original) {
  Record record = original;
  for (std::size_t i = 0; i < values.size(); ++i) Record::Fields[i].SetValue(record.Bytes, values[i]);
  return record;
}
