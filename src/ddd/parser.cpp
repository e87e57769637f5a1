#include "ddd/parser.hpp"

namespace ddd {

const base::Error& ErrEmptyInput() {
  static const base::Error err = base::Error::Sentinel("ddd: empty input");
  return err;
}

base::Result<Card> ParseCard(std::span<const std::uint8_t> data) {
  if (data.empty()) return ErrEmptyInput();
  return Card{};
}

}  // namespace ddd
