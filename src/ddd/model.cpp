#include "ddd/model.hpp"

namespace ddd {

std::string ToJSON(const Card&, JSONStyle) { return "{}"; }
std::string ToJSON(const std::vector<ActivityChange>&) { return "[]"; }

}  // namespace ddd
