/*
 * Gives the record enumerations the fixed texts that ddd/convert.cpp copies into the card model.
 * The views point to string literals, so they never dangle.
 */
#include "ddd/card/records.hpp"

namespace card {

std::string_view String(AuthenticationStatus s) {
  switch (s) {
    case AuthenticationStatus::NotAuthenticated:
      return "not_authenticated";
    case AuthenticationStatus::Authenticated:
      return "authenticated";
    default:
      return "unknown";
  }
}

std::string_view String(LoadType t) {
  switch (t) {
    case LoadType::Undefined:
      return "undefined";
    case LoadType::Goods:
      return "goods";
    case LoadType::Passengers:
      return "passengers";
    default:
      return "unknown";
  }
}

std::string_view String(OperationType t) {
  // Load starts at 1, so a zero value falls through to "unknown", whereas LoadType has a name for
  // 0.
  switch (t) {
    case OperationType::Load:
      return "load";
    case OperationType::Unload:
      return "unload";
    case OperationType::Simultaneous:
      return "simultaneous";
    default:
      return "unknown";
  }
}

}  // namespace card
