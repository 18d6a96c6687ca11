// bank/codec.cpp: the helpers every codec shares.
#include "bank/codec.h"

#include <algorithm>

void AddLoss(TLosses& losses, std::string_view what, std::string_view noun, std::vector<int> slots) {
  if (slots.empty()) return;
  losses.push_back(TLoss{std::string(what), std::string(noun), std::move(slots)});
}

bool HasUnread(const TLosses& losses) {
  return std::any_of(losses.begin(), losses.end(), [](const TLoss& loss) { return loss.Unread; });
}

std::vector<std::string> LossLines(const TLosses& losses, int slot) {
  std::vector<std::string> lines;
  for (const TLoss& loss : losses) {
    if (loss.Slots.empty()) {
      if (slot < 0) lines.push_back(loss.What);
      continue;
    }
    if (slot >= 0 && std::find(loss.Slots.begin(), loss.Slots.end(), slot) == loss.Slots.end()) continue;
    const std::size_t count = slot >= 0 ? 1 : loss.Slots.size();
    std::string noun = loss.Noun;
    if (count != 1) noun = noun.ends_with('y') ? noun.substr(0, noun.size() - 1) + "ies" : noun + "s";
    lines.push_back(loss.What + " (" + std::to_string(count) + " " + noun + ")");
  }
  return lines;
}

bool HasSignature(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view signature) {
  return bytes.size() >= at + signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin() + std::ptrdiff_t(at),
                    [](char s, std::uint8_t b) { return std::uint8_t(s) == b; });
}

Expected<void> CheckSignatureAndSize(std::span<const std::uint8_t> bytes, std::size_t at,
                                     std::string_view signature, std::size_t minimum,
                                     std::size_t size, std::string_view unit) {
  if (!HasSignature(bytes, at, signature)) return MakeUnexpected(-1, "wrong signature");
  if (bytes.size() < minimum) {
    return MakeUnexpected(-1, "too short: " + std::to_string(bytes.size()) + " of " +
                                  std::to_string(size) + " " + std::string(unit));
  }
  return {};
}

std::string FieldText(std::span<const std::uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t(0));
  return std::string(field.begin(), end);
}

bool HasReservedBytes(const TTimbre& timbre) {
  const auto reserved = std::span(timbre.Bytes).subspan(TTimbre::Reserved);
  return std::any_of(reserved.begin(), reserved.end(), [](std::uint8_t b) { return b != 0; });
}
