// bank/bank_image.cpp: a new image, and the names of its slots as text.
#include "bank/bank_image.h"

#include <cassert>

#include "util/text.h"

TBankImage TBankImage::New() {
  TBankImage image;
  image.Signature = BankSignature;
  image.Timbres.fill(DefaultTimbre);
  for (auto& name : image.Names) name.fill('\0');
  return image;
}

std::string TBankImage::Name(int n) const {
  assert(n >= 0 && n < BankTimbreCount);
  return CopyFromZ(Names[std::size_t(n)]);
}

void TBankImage::SetName(int n, std::string_view name) {
  assert(n >= 0 && n < BankTimbreCount);
  auto& entry = Names[std::size_t(n)];
  entry.fill('\0');
  CopyToZ(name, entry);
}
