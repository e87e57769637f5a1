/*
 * Builds error chains and tests them by identity: copies of an Error share one node, and a wrapped
 * cause keeps its own.
 */
#include "base/error.hpp"

namespace base {

Error::Error(std::string text) : node_(std::make_shared<Node>()) {
  // The node was just created non-const and has no other holder yet, so this write is legal.
  const_cast<Node&>(*node_).text = std::move(text);
}

Error Error::WithCause(std::string text, const Error& cause) {
  Error e(std::move(text));
  const_cast<Node&>(*e.node_).cause = std::make_shared<const Error>(cause);
  return e;
}

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    // Compares nodes, not texts: two errors built separately with equal text do not match.
    if (e->node_ == target.node_) return true;
  }
  return false;
}

Error Wrap(std::string_view prefix, const Error& cause) {
  std::string text;
  text.reserve(prefix.size() + 2 + cause.What().size());
  text.append(prefix).append(": ").append(cause.What());
  return Error::WithCause(std::move(text), cause);
}

}  // namespace base
